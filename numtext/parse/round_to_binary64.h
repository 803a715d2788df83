// RoundToBinary64: an ExtendedValue rounded to the nearest binary64 value,
// exact halves toward zero.
//
// Returns the bit pattern of the positive binary64 result (sign bit clear;
// the caller applies the sign). Normal results keep significand bits 79 to
// 27; below 2^-1022 the value is rounded to a whole multiple of 2^-1074
// (gradual underflow, 2^-1075 and less giving zero, the largest values
// giving 2^-1022); whatever rounds to 2^1024 or beyond gives infinity.
//
// Accepts: value finite, non-zero, normalised. Integer arithmetic only.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "numtext/core/binary64.h"
#include "numtext/parse/extended_value.h"

namespace numtext {

inline std::uint64_t RoundToBinary64(const ExtendedValue& value);

// The integer value (not zero) rounded the same way: nearest, exact halves
// toward zero. Equals RoundToBinary64(ExtendedFromInteger(0, value)).
inline std::uint64_t RoundIntegerToBinary64(std::uint64_t value);

// ---------------------------------------------------------------------------
// Implementation (inline: each has one caller. RoundToBinary64 ends the
// extended scaling, ScaleAndRound in parse_real_fallback.cpp, off the hot
// path; RoundIntegerToBinary64 rounds ParseReal's exact integers on it).

namespace round_to_binary64_detail {

using binary64::kExponentBias;
using binary64::kFractionBits;
using binary64::kMaxExponent;
using binary64::kMinNormalExponent;
// Significand bits below the 53 that a normal result keeps.
inline constexpr int kNormalDroppedBits = 80 - (kFractionBits + 1);
static_assert(kNormalDroppedBits >= 17 && kNormalDroppedBits <= 80, "within what ShiftRightRoundingHalfDown drops");

// The 80-bit significand shifted right by dropped (17 to 80) bits, rounded
// to nearest with exact halves dropped.
inline std::uint64_t ShiftRightRoundingHalfDown(const ExtendedValue& value, int dropped) {
  assert(dropped >= 17 && dropped <= 80);
  // The kept part and the half bit lie in significandHigh.
  const int highDropped = dropped - 16;  // 1 to 64
  const std::uint64_t kept = highDropped == 64 ? 0 : value.significandHigh >> highDropped;
  const int halfBit = highDropped - 1;
  const bool half = ((value.significandHigh >> halfBit) & 1) != 0;
  const std::uint64_t belowHalfMask = (std::uint64_t{1} << halfBit) - 1;
  const bool belowHalf = ((value.significandHigh & belowHalfMask) | value.significandLow) != 0;
  return kept + (static_cast<std::uint64_t>(half) & static_cast<std::uint64_t>(belowHalf));
}

}  // namespace round_to_binary64_detail

inline std::uint64_t RoundToBinary64(const ExtendedValue& value) {
  using namespace round_to_binary64_detail;
  assert((value.significandHigh >> 63) != 0);
  const std::int32_t exponent = std::int32_t{value.biasedExponent} - kExtendedBias;

  // Normal range: 53 bits, a carry out of them moving to the next binade.
  if (exponent >= kMinNormalExponent) {
    std::uint64_t kept = ShiftRightRoundingHalfDown(value, kNormalDroppedBits);
    std::int32_t resultExponent = exponent;
    if ((kept >> (kFractionBits + 1)) != 0) {
      kept >>= 1;
      resultExponent += 1;
    }
    if (resultExponent > kMaxExponent) return binary64::kInfinityBits;
    const std::uint64_t fraction = kept & binary64::kFractionMask;
    return (static_cast<std::uint64_t>(resultExponent + kExponentBias) << kFractionBits) | fraction;
  }

  // Below 2^-1022: a whole multiple of 2^-1074. The value is
  // significand x 2^(exponent - 79), the multiple significand >> dropped.
  // The multiple 2^52 is the smallest normal value, whose bit pattern it is.
  const std::int32_t dropped = binary64::kSubnormalUnitExponent - (exponent - 79);  // at least 28
  if (dropped > 80) return 0;                                                       // below 2^-1075
  return ShiftRightRoundingHalfDown(value, dropped);
}

inline std::uint64_t RoundIntegerToBinary64(std::uint64_t value) {
  using namespace round_to_binary64_detail;
  assert(value != 0);
  // value lies in [2^top, 2^(top + 1)); 53 bits are kept from bit top down.
  const int top = 63 - std::countl_zero(value);
  std::uint64_t kept;
  if (top <= kFractionBits) {
    kept = value << (kFractionBits - top);
  } else {
    const int dropped = top - kFractionBits;  // 1 to 11
    kept = value >> dropped;
    const bool half = ((value >> (dropped - 1)) & 1) != 0;
    const bool belowHalf = (value & ((std::uint64_t{1} << (dropped - 1)) - 1)) != 0;
    kept += static_cast<std::uint64_t>(half) & static_cast<std::uint64_t>(belowHalf);
  }
  // kept lies in [2^52, 2^53]; adding its leading bit into the exponent
  // field moves a carry to 2^53 into the next binade by itself.
  return (static_cast<std::uint64_t>(top + kExponentBias - 1) << kFractionBits) + kept;
}

}  // namespace numtext
