// A recogniser of the module's result text, checked against the value the
// text stands for.
//
// Grammar, for a precision P from 1 to 1016:
//   special   "1.#INF" | "-1.#INF" | "-1.#IND" (default NaN) | ["-"] "1.#QNAN"
//   zero      "0."                                  both zeros
//   fixed     ["-"] ("0" | [1-9][0-9]*) ["." [0-9]*]    no trailing fraction zero;
//             a point unless the integer part has P (or, after a carry, P + 1) digits;
//             after "0." the first fraction digit is not "0"
//   exponent  ["-"] [1-9] ["." [0-9]*] "e" ("+"|"-") [0-9]{3}
//             a point exactly when P >= 2; no trailing fraction zero; exponent
//             from -324 to 308, below -0 or at least P
// with at most min(P, 17) significant digits after the trailing zeros go,
// the sign exactly for negative values, and a value that reads back within
// the two roundings (to 17 digits, then to P) of the formatted value.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"

namespace fuzzcheck {

inline constexpr std::uint64_t kDefaultNaNBits = 0xFFF8000000000000ULL;

// The text FormatGeneral gives an infinity or NaN at every precision.
inline const char* SpecialText(double value) {
  std::uint64_t bits = BitsOf(value);
  bool negative = (bits >> 63) != 0;
  if (std::isinf(value)) return negative ? "-1.#INF" : "1.#INF";
  if (bits == kDefaultNaNBits) return "-1.#IND";
  return negative ? "-1.#QNAN" : "1.#QNAN";
}

inline bool IsTextDigit(char c) { return c >= '0' && c <= '9'; }

// Checks `text` as the result text of `value` at precision `digits` (already
// in 1..1016). `context` names the call in the report.
inline bool CheckResultText(const char* text, double value, std::int32_t digits, const char* context,
                            Report& report) {
  Escaped shown(text);
  std::uint64_t bits = BitsOf(value);
  auto fail = [&](const char* why) {
    report.Fail("%s: value 0x%016llX at %d digits gave \"%s\": %s", context, static_cast<unsigned long long>(bits),
                digits, shown.text, why);
    return false;
  };

  // Phase: infinities, NaNs and zeros have one text each.
  if (!std::isfinite(value)) {
    return std::strcmp(text, SpecialText(value)) == 0 ? true : fail("expected the special text");
  }
  if (value == 0) return std::strcmp(text, "0.") == 0 ? true : fail("expected \"0.\"");

  // Phase: split into sign, integer digits, fraction digits and exponent.
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  if (negative != std::signbit(value)) return fail("sign does not match the value");
  const char* integerStart = p;
  while (IsTextDigit(*p)) ++p;
  std::size_t integerLength = static_cast<std::size_t>(p - integerStart);
  bool hasPoint = *p == '.';
  const char* fractionStart = hasPoint ? ++p : p;
  while (IsTextDigit(*p)) ++p;
  std::size_t fractionLength = static_cast<std::size_t>(p - fractionStart);
  bool hasExponent = *p == 'e';
  int exponent = 0;
  if (hasExponent) {
    if ((p[1] != '+' && p[1] != '-') || !IsTextDigit(p[2]) || !IsTextDigit(p[3]) || !IsTextDigit(p[4])) {
      return fail("exponent field is not a sign and three digits");
    }
    exponent = (p[2] - '0') * 100 + (p[3] - '0') * 10 + (p[4] - '0');
    if (p[1] == '-') exponent = -exponent;
    p += 5;
  }
  if (*p != '\0') return fail("unexpected character");
  if (integerLength == 0) return fail("no integer digit");
  if (fractionLength > 0 && fractionStart[fractionLength - 1] == '0') return fail("trailing fraction zero");

  // Phase: the rules of each notation.
  bool carriedInteger = false;
  if (hasExponent) {
    if (integerLength != 1 || *integerStart == '0') return fail("exponent notation needs one digit 1-9 first");
    if (hasPoint != (digits >= 2)) return fail("point present exactly when digits >= 2");
    if (exponent < -324 || exponent > 308) return fail("exponent outside -324..308");
    if (exponent >= 0 && exponent < digits) return fail("exponent notation for a value fixed notation serves");
  } else {
    if (integerLength > 1 && *integerStart == '0') return fail("leading zero in the integer part");
    bool zeroInteger = integerLength == 1 && *integerStart == '0';
    if (zeroInteger && (fractionLength == 0 || *fractionStart == '0')) {
      return fail("fixed notation below 0.1");
    }
    // Without a carry the integer part has pointPosition digits and a point
    // follows when that is below digits; a carry into a new leading digit
    // adds one digit, "1" followed by zeros.
    auto wholeDigits = static_cast<std::int64_t>(integerLength);
    bool oneAndZeros = *integerStart == '1' && std::strspn(integerStart + 1, "0") == integerLength - 1;
    if (hasPoint && !zeroInteger && wholeDigits >= digits && !(wholeDigits == digits && oneAndZeros)) {
      return fail("a point after digits integer digits without a carry");
    }
    if (!hasPoint && wholeDigits != digits && !(wholeDigits == digits + 1 && oneAndZeros)) {
      return fail("no point, but the integer part has neither digits digits nor a carry");
    }
    carriedInteger = !hasPoint && wholeDigits == static_cast<std::int64_t>(digits) + 1;
  }

  // Phase: significant digits, after leading and trailing zeros go.
  char significant[1100];
  std::size_t significantLength = 0;
  for (const char* q = integerStart; q < fractionStart + fractionLength; ++q) {
    if (*q == '.' || (significantLength == 0 && *q == '0')) continue;
    significant[significantLength++] = *q;
  }
  while (significantLength > 0 && significant[significantLength - 1] == '0') --significantLength;
  std::int32_t allowed = digits < 17 ? digits : 17;
  if (static_cast<std::int64_t>(significantLength) > allowed) return fail("more significant digits than allowed");

  // Phase: the text reads back within its two roundings of the value.
  long double magnitude = std::fabs(static_cast<long double>(value));
  long double back = std::fabs(std::strtold(text, nullptr));
  long double relative = 0.5L * std::pow(10.0L, -16);
  if (digits < 17) relative += 0.5L * std::pow(10.0L, 1 - digits);
  // (1e-18 covers the long double readings, 2^-63 relative each.)
  if (std::fabs(back - magnitude) > magnitude * (relative + 1e-18L))
    return fail("text does not read back near the value");
  // The notation follows the 17-digit expansion, which lies within half a
  // unit of its 17th digit (below 1e-16 relative) of the value.
  if (hasExponent && exponent < 0 && magnitude >= 0.1L) return fail("exponent notation at or above 0.1");
  if (hasExponent && exponent >= digits && magnitude < std::pow(10.0L, digits) * (1 - 1e-16L)) {
    return fail("exponent notation below 10^digits");
  }
  if (carriedInteger && magnitude >= std::pow(10.0L, digits)) return fail("fixed notation at or above 10^digits");
  return true;
}

}  // namespace fuzzcheck
