/*
 * Does exact arithmetic on a natural number in place, one 32-bit limb at a time. Multiplying and
 * shifting left can raise usedLimbs_, while shifting right and subtracting can lower it. That
 * count has to end at a nonzero limb, because Compare ranks two numbers by it before looking at
 * any limb.
 */
#include "numtext/big_unsigned.h"

#include <cassert>

namespace numtext {

BigUnsigned::BigUnsigned(std::uint64_t value) : limbs_{}, usedLimbs_(0) {
  limbs_[0] = static_cast<std::uint32_t>(value);
  limbs_[1] = static_cast<std::uint32_t>(value >> 32);
  usedLimbs_ = limbs_[1] != 0 ? 2 : (limbs_[0] != 0 ? 1 : 0);
}

void BigUnsigned::MultiplyBy(std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::int32_t index = 0; index < usedLimbs_; ++index) {
    // Cannot overflow: (2^32 - 1)^2 plus a carry of at most 2^32 - 1 stays below 2^64.
    const std::uint64_t product = static_cast<std::uint64_t>(limbs_[index]) * factor + carry;
    limbs_[index] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) {
    assert(usedLimbs_ < kCapacityLimbs);
    limbs_[usedLimbs_++] = static_cast<std::uint32_t>(carry);
  }
}

void BigUnsigned::MultiplyByPowerOfFive(std::int32_t exponent) {
  // 5^13 is the largest power of five below 2^32.
  constexpr std::uint32_t kFiveToThe13 = 1220703125u;
  constexpr std::uint32_t kSmallPowersOfFive[13] = {1,      5,       25,       125,       625,       3125,     15625,
                                                    78125,  390625,  1953125,  9765625,   48828125,  244140625};
  // An exponent of 30 takes two passes with 5^13 and one with 5^4 = 625, instead of thirty passes
  // with 5.
  for (; exponent >= 13; exponent -= 13) MultiplyBy(kFiveToThe13);
  if (exponent > 0) MultiplyBy(kSmallPowersOfFive[exponent]);
}

void BigUnsigned::ShiftLeft(std::int32_t bits) {
  // Zero must leave here, or adding limbShift below would count limbs that are all zero.
  if (usedLimbs_ == 0 || bits == 0) return;
  const std::int32_t limbShift = bits / 32;
  const std::int32_t bitShift = bits % 32;

  // Whole limbs, then the bits within a limb, from the top down.
  assert(usedLimbs_ + limbShift + 1 <= kCapacityLimbs);
  std::uint32_t spill = 0;
  // Working downwards lets the shift run in place, since each limb is read before a lower one is
  // moved onto it.
  for (std::int32_t index = usedLimbs_ - 1; index >= 0; --index) {
    const std::uint32_t limb = limbs_[index];
    // Handled apart because 32 - bitShift would be 32, an undefined shift for a 32-bit limb.
    if (bitShift == 0) {
      limbs_[index + limbShift] = limb;
    } else {
      // With a top limb of 0x80000001 and bitShift 4, spill is 8 and the limb becomes 0x10 plus
      // the bits from below.
      if (index == usedLimbs_ - 1) spill = limb >> (32 - bitShift);
      const std::uint32_t below = index > 0 ? limbs_[index - 1] >> (32 - bitShift) : 0;
      limbs_[index + limbShift] = (limb << bitShift) | below;
    }
  }
  for (std::int32_t index = 0; index < limbShift; ++index) limbs_[index] = 0;
  usedLimbs_ += limbShift;
  if (spill != 0) limbs_[usedLimbs_++] = spill;
}

void BigUnsigned::ShiftRightOne() {
  for (std::int32_t index = 0; index < usedLimbs_; ++index) {
    const std::uint32_t above = index + 1 < usedLimbs_ ? limbs_[index + 1] << 31 : 0;
    limbs_[index] = (limbs_[index] >> 1) | above;
  }
  // One step is enough: only a top limb of 1 can become zero, and its bit then sits in the limb
  // below.
  if (usedLimbs_ > 0 && limbs_[usedLimbs_ - 1] == 0) --usedLimbs_;
}

void BigUnsigned::Subtract(const BigUnsigned& subtrahend) {
  assert(Compare(*this, subtrahend) >= 0);
  std::uint32_t borrow = 0;
  for (std::int32_t index = 0; index < usedLimbs_; ++index) {
    // Needs 64 bits: a limb of 0xFFFFFFFF plus a borrow is 2^32, which leaves the limb unchanged
    // and borrows again.
    const std::uint64_t taken =
        static_cast<std::uint64_t>(index < subtrahend.usedLimbs_ ? subtrahend.limbs_[index] : 0) + borrow;
    borrow = limbs_[index] < taken ? 1 : 0;
    limbs_[index] = static_cast<std::uint32_t>(limbs_[index] - taken);
  }
  while (usedLimbs_ > 0 && limbs_[usedLimbs_ - 1] == 0) --usedLimbs_;
}

std::int32_t Compare(const BigUnsigned& left, const BigUnsigned& right) {
  if (left.usedLimbs_ != right.usedLimbs_) return left.usedLimbs_ < right.usedLimbs_ ? -1 : 1;
  for (std::int32_t index = left.usedLimbs_ - 1; index >= 0; --index) {
    if (left.limbs_[index] != right.limbs_[index]) return left.limbs_[index] < right.limbs_[index] ? -1 : 1;
  }
  return 0;
}

}  // namespace numtext
