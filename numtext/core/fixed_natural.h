// FixedNatural: a natural number in fixed storage, for both pipelines.
//
// Up to kLimbCapacity limbs of 32 bits, least significant first. It builds
// the constant tables at compile time (the 80-bit factors of ParseReal's
// extended scaling, from 5^4096 down, and the 128-bit powers of ten that
// the fast expansion and ParseReal's fast path scale by) and does the exact
// decimal expansion at run time. Every operation is constexpr, linear in
// the limbs used (DivideKeepingRemainder: in the limbs times the quotient's
// bits), allocates nothing and uses no floating point. The callers keep
// within the capacity: passing it is a programming error, a compile error
// in a constant expression and caught by assert in builds without NDEBUG.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

namespace numtext {

template <std::int32_t kLimbCapacity>
class FixedNatural {
 public:
  constexpr FixedNatural() = default;
  constexpr explicit FixedNatural(std::uint64_t value) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
    usedLimbs_ = limbs_[1] != 0 ? 2 : (limbs_[0] != 0 ? 1 : 0);
  }

  // 2^exponent, exponent >= 0.
  static constexpr FixedNatural PowerOfTwo(std::int32_t exponent) {
    FixedNatural value;
    assert(exponent >= 0 && exponent / 32 < kLimbCapacity);
    value.limbs_[exponent / 32] = std::uint32_t{1} << (exponent % 32);
    value.usedLimbs_ = exponent / 32 + 1;
    return value;
  }

  // Limb `index`, 0 outside the limbs used (negative indices included).
  constexpr std::uint32_t Limb(std::int32_t index) const {
    return (index >= 0 && index < usedLimbs_) ? limbs_[index] : 0;
  }

  // Bits lowest to lowest + 63 as an integer; bits below 0 read as zero.
  constexpr std::uint64_t Bits64(std::int32_t lowest) const {
    const std::int32_t limb = lowest >= 0 ? lowest / 32 : -((31 - lowest) / 32);
    const std::int32_t offset = lowest - 32 * limb;
    std::uint64_t bits = ((static_cast<std::uint64_t>(Limb(limb + 1)) << 32) | Limb(limb)) >> offset;
    if (offset > 0) bits |= static_cast<std::uint64_t>(Limb(limb + 2)) << (64 - offset);
    return bits;
  }

  // Number of bits up to the highest set one; 0 for zero.
  constexpr std::int32_t BitLength() const {
    if (usedLimbs_ == 0) return 0;
    return 32 * (usedLimbs_ - 1) + std::bit_width(limbs_[usedLimbs_ - 1]);
  }

  // True when a bit below `position` is set.
  constexpr bool AnyBitBelow(std::int32_t position) const {
    for (std::int32_t index = 0; index < usedLimbs_ && 32 * index < position; ++index) {
      const std::int32_t bitsInLimb = position - 32 * index;
      const std::uint32_t mask = bitsInLimb >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << bitsInLimb) - 1;
      if ((limbs_[index] & mask) != 0) return true;
    }
    return false;
  }

  // factor > 0.
  constexpr void MultiplyBy(std::uint32_t factor) {
    assert(factor > 0);
    std::uint64_t carry = 0;
    for (std::int32_t index = 0; index < usedLimbs_; ++index) {
      const std::uint64_t product = static_cast<std::uint64_t>(limbs_[index]) * factor + carry;
      limbs_[index] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      assert(usedLimbs_ < kLimbCapacity);
      limbs_[usedLimbs_++] = static_cast<std::uint32_t>(carry);
    }
  }

  // exponent >= 0.
  constexpr void MultiplyByPowerOfFive(std::int32_t exponent) {
    assert(exponent >= 0);
    // 5^13 is the largest power of five below 2^32.
    constexpr std::uint32_t kFiveToThe13 = 1220703125u;
    for (; exponent >= 13; exponent -= 13) MultiplyBy(kFiveToThe13);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    if (rest != 1) MultiplyBy(rest);
  }

  // *this = floor(*this / divisor), divisor > 0; returns the remainder.
  constexpr std::uint32_t DivideBy(std::uint32_t divisor) {
    assert(divisor > 0);
    std::uint64_t remainder = 0;
    for (std::int32_t index = usedLimbs_ - 1; index >= 0; --index) {
      const std::uint64_t current = (remainder << 32) | limbs_[index];
      limbs_[index] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    Trim();
    return static_cast<std::uint32_t>(remainder);
  }

  // Long division by a FixedNatural: returns floor(*this / divisor) and
  // leaves the remainder in *this. divisor > 0, and the quotient must lie
  // below 2^quotientBits (quotientBits 1 to 64), with divisor *
  // 2^(quotientBits - 1) within the capacity. One quotient bit at a time,
  // from the highest.
  constexpr std::uint64_t DivideKeepingRemainder(const FixedNatural& divisor, std::int32_t quotientBits) {
    assert(divisor.usedLimbs_ > 0 && quotientBits >= 1 && quotientBits <= 64);
    FixedNatural shifted = divisor;
    shifted.ShiftLeft(quotientBits - 1);
    std::uint64_t quotient = 0;
    for (std::int32_t bit = quotientBits - 1; bit >= 0; --bit) {
      if (Compare(*this, shifted) >= 0) {
        Subtract(shifted);
        quotient |= std::uint64_t{1} << bit;
      }
      shifted.ShiftRightOne();
    }
    assert(Compare(*this, divisor) < 0);
    return quotient;
  }

  // bits >= 0.
  constexpr void ShiftLeft(std::int32_t bits) {
    assert(bits >= 0);
    if (usedLimbs_ == 0 || bits == 0) return;
    const std::int32_t limbShift = bits / 32;
    const std::int32_t bitShift = bits % 32;

    // Whole limbs, then the bits within a limb, from the top down.
    const std::uint32_t spill = bitShift == 0 ? 0 : limbs_[usedLimbs_ - 1] >> (32 - bitShift);
    assert(usedLimbs_ + limbShift + (spill != 0 ? 1 : 0) <= kLimbCapacity);
    for (std::int32_t index = usedLimbs_ - 1; index >= 0; --index) {
      const std::uint32_t limb = limbs_[index];
      if (bitShift == 0) {
        limbs_[index + limbShift] = limb;
      } else {
        const std::uint32_t below = index > 0 ? limbs_[index - 1] >> (32 - bitShift) : 0;
        limbs_[index + limbShift] = (limb << bitShift) | below;
      }
    }
    for (std::int32_t index = 0; index < limbShift; ++index) limbs_[index] = 0;
    usedLimbs_ += limbShift;
    if (spill != 0) limbs_[usedLimbs_++] = spill;
  }

  constexpr void ShiftRightOne() {
    for (std::int32_t index = 0; index < usedLimbs_; ++index) {
      const std::uint32_t above = index + 1 < usedLimbs_ ? limbs_[index + 1] << 31 : 0;
      limbs_[index] = (limbs_[index] >> 1) | above;
    }
    Trim();
  }

  // *this -= subtrahend; requires *this >= subtrahend.
  constexpr void Subtract(const FixedNatural& subtrahend) {
    assert(Compare(*this, subtrahend) >= 0);
    std::uint32_t borrow = 0;
    for (std::int32_t index = 0; index < usedLimbs_; ++index) {
      const std::uint64_t taken = static_cast<std::uint64_t>(subtrahend.Limb(index)) + borrow;
      borrow = limbs_[index] < taken ? 1 : 0;
      limbs_[index] = static_cast<std::uint32_t>(limbs_[index] - taken);
    }
    Trim();
  }

  // -1, 0 or 1 as left <, == or > right.
  friend constexpr std::int32_t Compare(const FixedNatural& left, const FixedNatural& right) {
    if (left.usedLimbs_ != right.usedLimbs_) return left.usedLimbs_ < right.usedLimbs_ ? -1 : 1;
    for (std::int32_t index = left.usedLimbs_ - 1; index >= 0; --index) {
      if (left.limbs_[index] != right.limbs_[index]) return left.limbs_[index] < right.limbs_[index] ? -1 : 1;
    }
    return 0;
  }

 private:
  constexpr void Trim() {
    while (usedLimbs_ > 0 && limbs_[usedLimbs_ - 1] == 0) --usedLimbs_;
  }

  std::uint32_t limbs_[kLimbCapacity] = {};
  std::int32_t usedLimbs_ = 0;  // limbs_[usedLimbs_ - 1] != 0, or 0 for zero
};

}  // namespace numtext
