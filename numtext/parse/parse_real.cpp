#include <bit>
#include <cstdint>

#include "numtext/character_classes.h"
#include "numtext/parse/extended_value.h"
#include "numtext/parse/fast_scale_and_round.h"
#include "numtext/parse.h"
#include "numtext/parse/round_to_binary64.h"
#include "numtext/parse/scale_by_power_of_ten.h"
#include "numtext/parse/scan_decimal.h"

namespace numtext {
namespace {

constexpr std::uint64_t PowerOfTen(int exponent) {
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

// Removes the zeros that end value (not zero), counting them in scaleAdjust.
inline std::uint64_t RemoveTrailingZeros(std::uint64_t value, std::int32_t& scaleAdjust) {
  while (DivisibleByTen(value)) {
    value = (value >> 1) * kInverseOfFive;
    ++scaleAdjust;
  }
  return value;
}

// The kept digits as one integer D (below 2^80) and the power of ten that
// scales it to the mantissa.
struct ScaledInteger {
  std::uint16_t high = 0;  // D div 2^64
  std::uint64_t low = 0;   // D mod 2^64
  std::int32_t scaleAdjust = 0;
};

// multiplicand x multiplier + addend, for a product below 2^80
// (multiplicand < 10^19, multiplier <= 10^5, addend <= 10^5).
inline ScaledInteger MultiplyAdd(std::uint64_t multiplicand, std::uint32_t multiplier,
                                 std::uint32_t addend) {
  const std::uint64_t lowProduct = (multiplicand & 0xFFFFFFFF) * multiplier;
  const std::uint64_t highProduct = (multiplicand >> 32) * multiplier;  // < 2^49
  ScaledInteger result;
  result.low = lowProduct + (highProduct << 32);
  std::uint64_t high = (highProduct >> 32) + (result.low < lowProduct ? 1 : 0);
  result.low += addend;
  high += result.low < addend ? 1 : 0;
  result.high = static_cast<std::uint16_t>(high);
  return result;
}

// Drops the 25th digit, rounding the 24th with it (the increase keeps the
// zeros it makes), or removes the zeros that end the kept digits.
// digitCount > 19.
ScaledInteger KeptDigitsInteger(const DecimalScan& scan) {
  constexpr int kTrailingDigitLimit = kKeptDigitLimit - 1 - kLeadingDigitLimit;  // 5
  std::int32_t scaleAdjust = scan.scaleAdjust;
  if (scan.digitCount == kKeptDigitLimit) {
    scaleAdjust += 1;
    if (scan.roundingDigit >= 5) {
      ScaledInteger raised = MultiplyAdd(scan.leadingDigits, PowerOfTen(kTrailingDigitLimit),
                                         scan.trailingDigits + 1);
      raised.scaleAdjust = scaleAdjust;
      return raised;
    }
  }

  const int keptDigits = scan.digitCount < kKeptDigitLimit ? scan.digitCount : kKeptDigitLimit - 1;
  ScaledInteger result;
  if (scan.trailingDigits == 0) {
    scaleAdjust += keptDigits - kLeadingDigitLimit;
    result.low = RemoveTrailingZeros(scan.leadingDigits, scaleAdjust);
  } else {
    int trailingDigitCount = keptDigits - kLeadingDigitLimit;
    std::uint32_t trailing = scan.trailingDigits;
    for (; trailing % 10 == 0; trailing /= 10, --trailingDigitCount) ++scaleAdjust;
    result = MultiplyAdd(scan.leadingDigits, static_cast<std::uint32_t>(PowerOfTen(trailingDigitCount)),
                         trailing);
  }
  result.scaleAdjust = scaleAdjust;
  return result;
}

inline double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Exact integers: N = D x 10^e below 2^64, with D = leadingDigits (at most
// 19 kept digits, so nothing is cut or raised) and e >= 0 the exponent
// before trailing zeros are removed. Every step of the working arithmetic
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
//   left-out limb product (a + b <= 3) is zero and T is the exact product
//   / 2^64. Its at most 64 significant bits lie above the 16 guard bits,
//   which are zero: the product is exact, and far inside the exponent range.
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

// value x 10^e10: limited to the exponents the table covers, scaled in the
// working format and rounded once to binary64. Off the hot path: the texts
// of more than 19 digits and what FastScaleAndRound declines.
[[gnu::noinline]] double ScaleAndRound(std::uint64_t sign, const ExtendedValue& value, std::int32_t e10) {
  if (e10 > kExponentLimit) return FromBits(sign | kBinary64InfinityBits);
  if (e10 < -kExponentLimit) return FromBits(sign);

  const ExtendedResult scaled = ScaleByPowerOfTen(value, e10);
  switch (scaled.outcome) {
    case ExtendedOutcome::Infinite: return FromBits(sign | kBinary64InfinityBits);
    case ExtendedOutcome::Zero: return FromBits(sign);
    case ExtendedOutcome::Finite: break;
  }
  return FromBits(sign | RoundToBinary64(scaled.value));
}

// Exact integers of at most 19 kept digits (see ExactIntegerLimits).
inline bool IsExactInteger(std::uint64_t digits, std::int32_t integerExponent) {
  return static_cast<std::uint32_t>(integerExponent) < 20 &&
         digits <= kExactIntegerLimits.largestDigits[integerExponent];
}

inline double ExactInteger(std::uint64_t sign, std::uint64_t digits, std::int32_t integerExponent) {
  return FromBits(sign | RoundIntegerToBinary64(digits * kExactIntegerLimits.powerOfTen[integerExponent]));
}

// What FastScaleAndRound declines: the trailing zeros removed, then the
// working arithmetic.
inline double ScaleAndRoundShort(std::uint64_t sign, std::uint64_t digits, std::int32_t e10) {
  digits = RemoveTrailingZeros(digits, e10);
  return ScaleAndRound(sign, ExtendedFromInteger(0, digits), e10);
}

// At most 19 significant digits: nothing is cut or raised. Exact integers
// are rounded once, nearly all other values decided by one 64 x 128-bit
// product, and the rest scaled in the working arithmetic.
inline double ParseShortDecimal(const ShortDecimal& number) {
  const std::uint64_t sign = number.negative ? kBinary64SignBit : 0;
  if (number.digits == 0) return FromBits(sign);
  if (IsExactInteger(number.digits, number.exponent)) return ExactInteger(sign, number.digits, number.exponent);
  std::uint64_t bits;
  if (FastScaleAndRound(number.digits, number.exponent, bits)) return FromBits(sign | bits);
  return ScaleAndRoundShort(sign, number.digits, number.exponent);
}

// More than 19 kept digits: D x 10^e10, D below 2^80.
inline double ParseLongDecimal(const DecimalScan& scan) {
  const ScaledInteger kept = KeptDigitsInteger(scan);
  return ScaleAndRound(scan.negative ? kBinary64SignBit : 0, ExtendedFromInteger(kept.high, kept.low),
                       kept.scaleAdjust + scan.exponent);
}

// A text handed over by ScanShortDecimal, read on: either the number of at
// most 19 kept digits (short) or the parsed result. Off the hot path, so
// that ParseShortDecimal is inlined once; returned by value, so that the
// short path keeps its number in registers.
struct HandedOverResult {
  ShortDecimal number;
  double result;
  bool isShort;
};

[[gnu::noinline]] HandedOverResult ParseHandedOver(const PartialScan& partial) {
  if (partial.state == ScanState::NoDigit) return HandedOverResult{{}, FromBits(0), false};
  const DecimalScan scan = ContinueDecimalScan(partial);
  if (scan.digitCount > kLeadingDigitLimit) return HandedOverResult{{}, ParseLongDecimal(scan), false};
  return HandedOverResult{{scan.leadingDigits, scan.scaleAdjust + scan.exponent, scan.negative}, 0, true};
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
