// ParseReal's cold paths, built for size: the extended scaling with its
// range limits (ScaleAndRound), the reading of a text that the short scan
// hands over, and the kept digits of a text of more than 19.
#include "numtext/parse/parse_real_fallback.h"

#include <cassert>
#include <cstdint>

#include "numtext/core/binary64.h"
#include "numtext/parse/decimal_integers.h"
#include "numtext/parse/exponent_limit.h"
#include "numtext/parse/round_to_binary64.h"
#include "numtext/parse/scale_by_power_of_ten.h"

namespace numtext {
namespace {

// The kept digits as one integer D (below 2^80) and the power of ten that
// scales it to the mantissa.
struct ScaledInteger {
  std::uint16_t high = 0;  // D div 2^64
  std::uint64_t low = 0;   // D mod 2^64
  std::int32_t scaleAdjust = 0;
};

// multiplicand x multiplier + addend, for a product below 2^80
// (multiplicand < 10^19, multiplier <= 10^5, addend <= 10^5).
inline ScaledInteger MultiplyAdd(std::uint64_t multiplicand, std::uint32_t multiplier, std::uint32_t addend) {
  assert(multiplicand < PowerOfTen(kLeadingDigitLimit) && multiplier <= PowerOfTen(5) && addend <= PowerOfTen(5));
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
  assert(scan.digitCount > kLeadingDigitLimit && scan.digitCount <= kKeptDigitLimit);
  std::int32_t scaleAdjust = scan.scaleAdjust;
  if (scan.digitCount == kKeptDigitLimit) {
    scaleAdjust += 1;
    if (scan.roundingDigit >= 5) {
      ScaledInteger raised =
          MultiplyAdd(scan.leadingDigits, PowerOfTen(kTrailingDigitLimit), scan.trailingDigits + 1);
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
    result = MultiplyAdd(scan.leadingDigits, static_cast<std::uint32_t>(PowerOfTen(trailingDigitCount)), trailing);
  }
  result.scaleAdjust = scaleAdjust;
  return result;
}

}  // namespace

double ScaleAndRound(std::uint64_t sign, const ExtendedValue& value, std::int32_t e10) {
  if (e10 > kExponentLimit) return binary64::FromBits(sign | binary64::kInfinityBits);
  if (e10 < -kExponentLimit) return binary64::FromBits(sign);

  const ExtendedResult scaled = ScaleByPowerOfTen(value, e10);
  switch (scaled.outcome) {
    case ExtendedOutcome::Infinite: return binary64::FromBits(sign | binary64::kInfinityBits);
    case ExtendedOutcome::Zero: return binary64::FromBits(sign);
    case ExtendedOutcome::Finite: break;
  }
  return binary64::FromBits(sign | RoundToBinary64(scaled.value));
}

namespace {

// More than 19 kept digits: D x 10^e10, D below 2^80.
double ParseLongDecimal(const DecimalScan& scan) {
  const ScaledInteger kept = KeptDigitsInteger(scan);
  return ScaleAndRound(scan.negative ? binary64::kSignBit : 0, ExtendedFromInteger(kept.high, kept.low),
                       kept.scaleAdjust + scan.exponent);
}

}  // namespace

HandedOverResult ParseHandedOver(const PartialScan& partial) {
  if (partial.state == ScanState::NoDigit) return HandedOverResult{{}, binary64::FromBits(0), false};
  const DecimalScan scan = ContinueDecimalScan(partial);
  if (scan.digitCount > kLeadingDigitLimit) return HandedOverResult{{}, ParseLongDecimal(scan), false};
  return HandedOverResult{{scan.leadingDigits, scan.scaleAdjust + scan.exponent, scan.negative}, 0, true};
}

}  // namespace numtext
