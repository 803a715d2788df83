// Decimal integers of ParseReal: powers of ten below 2^64 and the removal of
// trailing zeros by exact division.
#pragma once

#include <cassert>
#include <cstdint>

namespace numtext {

// 10^exponent, for 0 <= exponent <= 19.
constexpr std::uint64_t PowerOfTen(int exponent);

// Removes the zeros that end value (not zero), counting them in scaleAdjust.
inline std::uint64_t RemoveTrailingZeros(std::uint64_t value, std::int32_t& scaleAdjust);

// ---------------------------------------------------------------------------
// Implementation (inline: small; ParseReal and its fallback both use it).

constexpr std::uint64_t PowerOfTen(int exponent) {
  assert(exponent >= 0 && exponent <= 19);
  std::uint64_t power = 1;
  for (; exponent > 0; --exponent) power *= 10;
  return power;
}

// Division by ten of exact multiples, by multiplication: x is a multiple
// of 5 exactly when x x 5^-1 mod 2^64 <= (2^64 - 1) / 5, and that product is
// then x / 5.
inline constexpr std::uint64_t kInverseOfFive = 0xCCCCCCCCCCCCCCCD;
static_assert(kInverseOfFive * 5 == 1, "5 x 5^-1 = 1 mod 2^64");

inline bool DivisibleByTen(std::uint64_t value) {
  return static_cast<bool>(static_cast<unsigned>((value & 1) == 0) &
                           static_cast<unsigned>((value >> 1) * kInverseOfFive <= ~std::uint64_t{0} / 5));
}

inline std::uint64_t RemoveTrailingZeros(std::uint64_t value, std::int32_t& scaleAdjust) {
  assert(value != 0);
  while (DivisibleByTen(value)) {
    value = (value >> 1) * kInverseOfFive;
    ++scaleAdjust;
  }
  return value;
}

}  // namespace numtext
