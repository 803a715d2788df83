// ExpandDecimal: the decimal expansion, fast: one 64 x 128-bit product per
// value, and the exact expansion for the few values it cannot decide.
//
// Method. The significand is normalised, value = M * 2^b with 2^63 <= M < 2^64,
// and k0 = floor(log10 2^(b + 63)) + 1 is the decimal exponent or one below
// it. With q = 17 - k0 and 10^q = (P + d) * 2^p (P the table's 128 bits,
// 0 <= d < 1, d = 0 for 0 <= q <= 55), the scaled value
//   Z = value * 10^q = (M * P + M * d) * 2^-s,   s = -(b + p),
// lies in [10^16, 2 * 10^17), so s lies in [133, 138]. The 192-bit product
// W = M * P is exact; the true Z * 2^s lies in [W, W + M), so the error is
// below M * 2^-s < 2^-69 units of Z's last digit, one-sided, upwards.
//
// Decision. Z below 10^17 (17 digits): round up iff the fraction of Z is at
// least 1/2. Z from 10^17 (18 digits, k = k0 + 1): round Z / 10 up iff Z's
// last integer digit is 5 or more. Either way the boundary is one point (a
// fraction of exactly 1/2, or Z reaching the next integer); the product
// decides unless its fraction lies within M * 2^-s below that point, which
// happens for about one value in 2^70. Then the exact expansion decides.
//
// A computed integer part of 10^16 - 1 means the true Z is at least 10^16
// (k0 is never too high) with a fraction within the error of 1, which the
// rounding lifts to 10^16; a computed 10^17 - 1 rounded up is 10^17, the
// same digits as the true value's 18-digit path.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "numtext/core/binary64.h"
#include "numtext/core/power_logarithms.h"
#include "numtext/core/powers_of_ten_128.h"
#include "numtext/core/wide_product.h"
#include "numtext/format/decimal_expansion.h"
#include "numtext/format/expand_decimal_exact.h"
#include "numtext/format/digit_text.h"
#include "numtext/format/value_parts.h"

namespace numtext {

// The expansion, fast: a 64 x 128-bit product with a power of ten cut off to
// 128 bits decides the 17th digit unless the product lies within its error
// bound (below 2^-69 of a unit of the 17th digit) of a rounding boundary;
// then ExpandDecimalExact decides.
inline DecimalExpansion ExpandDecimal(double value);

// The fast path alone: fills `expansion` and returns true when the product
// decides, returns false (and leaves `expansion` unspecified) when only the
// exact arithmetic can. For tests, `degradeBits` (0 to 63; 0 in
// ExpandDecimal) cuts the power of ten to 128 - degradeBits bits and widens
// the undecided window to match, so that the error reaches the rounding
// boundaries of ordinary values and the window's placement can be checked.
inline bool TryExpandDecimalFast(double value, DecimalExpansion& expansion, std::int32_t degradeBits = 0);

// ---------------------------------------------------------------------------
// Implementation (inline: in the module ExpandDecimal has one caller,
// FormatGeneral, whose hot path it is; TryExpandDecimalFast serves the tests).

namespace expand_decimal_fast_detail {

// True when the low 128 bits of the fraction, plus the error bound
// M * 2^degradeBits, may reach 2^128 (and so carry into the bits above).
inline bool WindowReachesCarry(std::uint64_t middle, std::uint64_t low, std::uint64_t significand,
                               std::int32_t degradeBits) {
  const std::uint64_t windowHigh = degradeBits == 0 ? 0 : significand >> (64 - degradeBits);
  const std::uint64_t windowLow = significand << degradeBits;
  return windowHigh > ~middle || (windowHigh == ~middle && windowLow > ~low);
}

// kDegradable false (ExpandDecimal): degradeBits is 0, and no code for
// other cuts is generated.
template <bool kDegradable>
inline bool ExpandFast(double value, DecimalExpansion& expansion, std::int32_t degradeBits) {
  if constexpr (!kDegradable) degradeBits = 0;
  assert(degradeBits >= 0 && degradeBits <= 63);
  const std::uint64_t bits = binary64::ToBits(value);
  if (expand_detail::ExpandSpecial(bits, expansion)) return true;
  const expand_detail::FiniteParts parts = expand_detail::SplitFinite(bits);

  // Normalise and estimate the decimal exponent.
  const std::int32_t leadingZeros = std::countl_zero(parts.significand);
  const std::uint64_t significand = parts.significand << leadingZeros;
  const std::int32_t binaryExponent = parts.binaryExponent - leadingZeros;
  std::int32_t pointPosition = FloorLog10Pow2(binaryExponent + 63) + 1;
  const std::int32_t scalePower = kExpansionDigits - pointPosition;
  const PowerOfTen128 power = ScalePower(scalePower);
  // (Tests only: the power cut by degradeBits more bits, exact no longer.)
  const std::uint64_t powerLow = power.low & ~((1ull << degradeBits) - 1);
  const bool exactPower = scalePower >= 0 && scalePower <= kLastExactScalePower && powerLow == power.low;

  // W = M * P in three words; Z's integer part and the top of its fraction
  // lie in the top word.
  const std::int32_t fractionBitsInTop = -(binaryExponent + power.binaryExponent) - 128;
  assert(fractionBitsInTop >= 5 && fractionBitsInTop <= 10);
  const std::uint64_t fractionMask = (1ull << fractionBitsInTop) - 1;
  const Uint128 highProduct = MultiplyWide(significand, power.high);
  std::uint64_t top = highProduct.high;
  std::uint64_t middle = highProduct.low;
  std::uint64_t low = 0;
  // M * (P mod 2^64) adds less than M < 2^64 to the two lower words, so at
  // most one to the top word. That moves the rounding only where the top
  // word's fraction bits are half - 1 or all ones, about one value in 16 to
  // 512: elsewhere the integer part and the side of the half stay, and the
  // boundary tests below, which look for a fraction of half - 1 or all ones
  // with the two lower words within M of 2^128, cannot fire (after a carry
  // the middle word is below M - 1). Only there is the low product formed.
  const std::uint64_t fractionOfHigh = top & fractionMask;
  if (kDegradable || fractionOfHigh == (fractionMask >> 1) || fractionOfHigh == fractionMask) {
    const Uint128 lowProduct = MultiplyWide(significand, powerLow);
    low = lowProduct.low;
    middle = lowProduct.high + highProduct.low;
    top += middle < highProduct.low ? 1 : 0;
  }
  const std::uint64_t integerPart = top >> fractionBitsInTop;
  const std::uint64_t fractionTop = top & fractionMask;
  assert(integerPart >= kSmallest17Digits - 1 && integerPart < 2 * kPast17Digits);

  // Half up at the 17th digit.
  std::uint64_t digits;
  if (integerPart < kPast17Digits) {
    const std::uint64_t half = 1ull << (fractionBitsInTop - 1);
    if (fractionTop >= half) {
      digits = integerPart + 1;
    } else if (!exactPower && fractionTop == half - 1 && WindowReachesCarry(middle, low, significand, degradeBits)) {
      return false;
    } else {
      digits = integerPart;
    }
  } else {
    const std::uint64_t upperDigits = integerPart / 10;
    const std::uint64_t lastDigit = integerPart - 10 * upperDigits;
    ++pointPosition;
    if (lastDigit >= 5) {
      digits = upperDigits + 1;
    } else if (!exactPower && lastDigit == 4 && fractionTop == (1ull << fractionBitsInTop) - 1 &&
               WindowReachesCarry(middle, low, significand, degradeBits)) {
      return false;
    } else {
      digits = upperDigits;
    }
  }
  expand_detail::CarryAllNines(digits, pointPosition);
  assert(digits >= kSmallest17Digits && digits < kPast17Digits);
  expand_detail::SetExpansionFromDigits((bits & binary64::kSignBit) != 0, digits, pointPosition, expansion);
  return true;
}

}  // namespace expand_decimal_fast_detail

inline bool TryExpandDecimalFast(double value, DecimalExpansion& expansion, std::int32_t degradeBits) {
  return expand_decimal_fast_detail::ExpandFast<true>(value, expansion, degradeBits);
}

inline DecimalExpansion ExpandDecimal(double value) {
  DecimalExpansion expansion;
  if (!expand_decimal_fast_detail::ExpandFast<false>(value, expansion, 0)) expansion = ExpandDecimalExact(value);
  return expansion;
}

}  // namespace numtext
