// ExtendedValue: the working number of ParseReal.
//
// A positive value with an 80-bit significand and a 15-bit biased exponent:
// significand x 2^(biasedExponent - 16383 - 79). In a non-zero value bit 79
// of the significand is 1, so the value lies in
// [2^(biasedExponent - 16383), 2^(biasedExponent - 16382)). Zero has
// biasedExponent 0 and significand 0. An ExtendedValue never holds an
// infinity; steps that can leave the working range return an
// ExtendedResult instead.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

namespace numtext {

inline constexpr std::int32_t kExtendedBias = 16383;
// Biased exponents at or above this overflow the working range; at or
// below 0 they underflow it.
inline constexpr std::int32_t kExtendedExponentLimit = 32767;

struct ExtendedValue {
  std::uint64_t significandHigh = 0;  // significand bits 79 to 16
  std::uint16_t significandLow = 0;   // significand bits 15 to 0
  std::uint16_t biasedExponent = 0;

  friend constexpr bool operator==(const ExtendedValue&, const ExtendedValue&) = default;
};

enum class ExtendedOutcome : std::uint8_t { Finite, Infinite, Zero };

// value is meaningful only when outcome is Finite.
struct ExtendedResult {
  ExtendedValue value;
  ExtendedOutcome outcome = ExtendedOutcome::Finite;
};

// The integer high x 2^64 + low (below 2^80, not zero), exactly: shifted
// left until its top bit is bit 79.
constexpr ExtendedValue ExtendedFromInteger(std::uint16_t high, std::uint64_t low) {
  assert(high != 0 || low != 0);
  ExtendedValue value;
  if (high == 0) {
    const int shift = std::countl_zero(low);
    value.significandHigh = low << shift;
    value.biasedExponent = static_cast<std::uint16_t>(kExtendedBias + 63 - shift);
    return value;
  }
  const int shift = std::countl_zero(high);  // 0 to 15
  const std::uint64_t top16 = shift == 0 ? high : (std::uint64_t{high} << shift) | (low >> (64 - shift));
  const std::uint64_t shiftedLow = low << shift;
  value.significandHigh = (top16 << 48) | (shiftedLow >> 16);
  value.significandLow = static_cast<std::uint16_t>(shiftedLow);
  value.biasedExponent = static_cast<std::uint16_t>(kExtendedBias + 79 - shift);
  return value;
}

}  // namespace numtext
