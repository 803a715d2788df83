// A natural number in fixed storage, for the exact decimal expansion.
//
// Holds values below 2^1152 (36 limbs of 32 bits, least significant first).
// The callers keep within that bound (the exact expansion stays below
// 2^810); operations that would pass it are a programming error,
// caught by assert in debug builds. Nothing here allocates, fails or uses
// floating-point arithmetic, and every operation is linear in the limbs used.
#pragma once

#include <cstdint>

namespace numtext {

class BigUnsigned {
 public:
  static constexpr std::int32_t kCapacityLimbs = 36;

  explicit BigUnsigned(std::uint64_t value);

  void MultiplyBy(std::uint32_t factor);
  void MultiplyByPowerOfFive(std::int32_t exponent);  // exponent >= 0
  void ShiftLeft(std::int32_t bits);                   // bits >= 0
  void ShiftRightOne();
  // *this -= subtrahend; requires *this >= subtrahend.
  void Subtract(const BigUnsigned& subtrahend);

  // -1, 0 or 1 as left <, == or > right.
  friend std::int32_t Compare(const BigUnsigned& left, const BigUnsigned& right);

 private:
  std::uint32_t limbs_[kCapacityLimbs];
  std::int32_t usedLimbs_;  // limbs_[usedLimbs_ - 1] != 0, or 0 for zero
};

std::int32_t Compare(const BigUnsigned& left, const BigUnsigned& right);

}  // namespace numtext
