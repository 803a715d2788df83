// A binary64 value as a sign, a decimal point position and 17 significant
// digits: the first step of writing a result text.
//
// For a finite non-zero value the digits are the exact decimal value rounded
// half up at the 17th significant digit (halfway points go up), then cut of
// their trailing zeros. Zero of either sign, infinities and NaNs have fixed
// expansions:
//   +0, -0              negative false, pointPosition 0, "0"
//   +inf, -inf          sign bit,       pointPosition 1, "1#INF"
//   bits 0xFFF8000000000000 (the default NaN)
//                       negative true,  pointPosition 1, "1#IND"
//   any other NaN       sign bit,       pointPosition 1, "1#QNAN"
// (a signalling NaN is quieted first, so it is never the default NaN).
//
// ExpandDecimal (expand_decimal_fast.h) computes it, ExpandDecimalExact
// (expand_decimal_exact.h) too, by another method. Neither allocates, fails,
// or uses floating-point arithmetic: the value is read through its bits and
// every step is integer arithmetic in fixed local storage, so the calling
// thread's floating-point settings do not matter.
#pragma once

#include <cstdint>

namespace numtext {

inline constexpr std::int32_t kExpansionDigits = 17;
// The 17-digit integers, [10^16, 10^17): the rounded digits of a finite
// non-zero value before they are written as text.
inline constexpr std::uint64_t kSmallest17Digits = 10000000000000000ull;
inline constexpr std::uint64_t kPast17Digits = 100000000000000000ull;

struct DecimalExpansion {
  bool negative;                         // sign bit set; false for both zeros
  std::int32_t pointPosition;            // value = 0.D * 10^pointPosition, D = digitText
  std::int32_t digitCount;               // characters in digitText: 1 to 17, or 5/6
  char digitText[kExpansionDigits + 1];  // NUL-terminated; first digit not
                                         // "0" and no trailing "0" (but "0")
};

// True for the expansions of infinities and NaNs.
constexpr bool IsNonFinite(const DecimalExpansion& expansion) {
  return expansion.digitCount >= 2 && expansion.digitText[1] == '#';
}

}  // namespace numtext
