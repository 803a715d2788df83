// ParseReal: the scan of a text's common short shape, then its exact
// integers, the one-product fast path and, for what that declines, the
// extended scaling; texts the scan hands over are read on in
// parse_real_fallback.cpp. Built for speed.
#include <cassert>
#include <cstdint>

#include "numtext/character_classes.h"
#include "numtext/core/binary64.h"
#include "numtext/parse/decimal_integers.h"
#include "numtext/parse/extended_value.h"
#include "numtext/parse/fast_scale_and_round.h"
#include "numtext/parse.h"
#include "numtext/parse/parse_real_fallback.h"
#include "numtext/parse/round_to_binary64.h"
#include "numtext/parse/scan_decimal.h"

namespace numtext {
namespace {

// Exact integers: N = D x 10^e below 2^64, with D = leadingDigits (at most
// 19 kept digits, so nothing is cut or raised) and e >= 0 the exponent
// before trailing zeros are removed. Every step of the extended scaling
// is then exact, and the result is N rounded once:
// - Removing z trailing zeros leaves D' = D / 10^z and e10 = e + z, with
//   D' x 10^e10 = N. For e10 = 0, D' is rounded once.
// - Otherwise the cut to 64 bits loses nothing (D' < 2^64) and every factor
//   used, 10^n with n <= e10 <= 19, is exact: 5^n at the top of its
//   significand. Before each product the value is D' x 10^m exactly, its
//   significand D' x 5^m at the top. With bx and bf the bit lengths of
//   D' x 5^m and 5^n, bx + bf <= 1 + bitlength(D' x 5^(m+n)) <= 65, as
//   D' x 5^(m+n) <= N < 2^64. A limb a of the value can be non-zero only
//   where 16a + 15 >= 80 - bx, a limb b of the factor only where
//   16b + 15 >= 80 - bf; so 16(a + b) >= 130 - 65 and a + b >= 5: every
//   limb product that MultiplyExtended leaves out (a + b <= 3) is zero, and
//   T, the sum of those it keeps, is the exact product / 2^64. Its at most
//   64 significant bits lie above the 16 guard bits, which are zero: the
//   product is exact, and far inside the exponent range.
// So the value reaching RoundToBinary64 is N.
struct ExactIntegerLimits {
  std::uint64_t powerOfTen[20];     // 10^e
  std::uint64_t largestDigits[20];  // the largest D with D x 10^e < 2^64
};

constexpr ExactIntegerLimits MakeExactIntegerLimits() {
  ExactIntegerLimits limits{};
  for (int e = 0; e < 20; ++e) {
    limits.powerOfTen[e] = PowerOfTen(e);
    limits.largestDigits[e] = ~std::uint64_t{0} / limits.powerOfTen[e];
  }
  return limits;
}

inline constexpr ExactIntegerLimits kExactIntegerLimits = MakeExactIntegerLimits();
static_assert(kExactIntegerLimits.largestDigits[19] == 1, "10^19 < 2^64 < 2 x 10^19");

// Exact integers of at most 19 kept digits (see ExactIntegerLimits).
inline bool IsExactInteger(std::uint64_t digits, std::int32_t integerExponent) {
  return static_cast<std::uint32_t>(integerExponent) < 20 &&
         digits <= kExactIntegerLimits.largestDigits[integerExponent];
}

inline double ExactInteger(std::uint64_t sign, std::uint64_t digits, std::int32_t integerExponent) {
  assert(IsExactInteger(digits, integerExponent));
  return binary64::FromBits(sign | RoundIntegerToBinary64(digits * kExactIntegerLimits.powerOfTen[integerExponent]));
}

// What FastScaleAndRound declines: the trailing zeros removed, then the
// extended scaling.
inline double ScaleAndRoundShort(std::uint64_t sign, std::uint64_t digits, std::int32_t e10) {
  digits = RemoveTrailingZeros(digits, e10);
  return ScaleAndRound(sign, ExtendedFromInteger(0, digits), e10);
}

// At most 19 significant digits: nothing is cut or raised. Exact integers
// are rounded once, nearly all other values decided by one 64 x 128-bit
// product, and the rest by the extended scaling.
inline double ParseShortDecimal(const ShortDecimal& number) {
  const std::uint64_t sign = number.negative ? binary64::kSignBit : 0;
  if (number.digits == 0) return binary64::FromBits(sign);
  if (IsExactInteger(number.digits, number.exponent)) return ExactInteger(sign, number.digits, number.exponent);
  std::uint64_t bits;
  if (FastScaleAndRound(number.digits, number.exponent, bits)) return binary64::FromBits(sign | bits);
  return ScaleAndRoundShort(sign, number.digits, number.exponent);
}

}  // namespace

double ParseReal(const char* text) {
  ShortDecimal number;
  PartialScan partial;
  if (!ScanShortDecimal(SkipBlanks(text), number, partial)) {
    const HandedOverResult handedOver = ParseHandedOver(partial);
    if (!handedOver.isShort) return handedOver.result;
    number = handedOver.number;
  }
  return ParseShortDecimal(number);
}

}  // namespace numtext
