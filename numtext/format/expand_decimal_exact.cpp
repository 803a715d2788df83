// The decimal expansion by exact big-integer arithmetic.
//
// For value = m * 2^e and a scale power q, the scaled value
//   Z = value * 10^q = m * 2^(e + q) * 5^q
// is a fraction numerator / denominator of two naturals, one of them carrying
// the power of five and each the power of two its sign allows. Its integer
// part comes from a long division whose quotient has at most 58 bits, and the
// comparison 2 * remainder >= denominator says whether the dropped fraction
// is at least one half: that is the half-up rounding at the 17th digit when
// 10^16 <= Z < 10^17.
//
// Sizes (q = 17 - k, 10^(k-1) <= value < 10^k, Z < 2 * 10^17 < 2^58): the
// denominator is 5^-q (q >= -292, below 2^679) or 2^-(e + q) (at most 2^751,
// reached just above the smallest normal value), and every number the
// division forms is below 2^58 times it, doubled once for the half
// comparison: all stay below 2^810, well inside ExactNatural's 2^1152.

#include <bit>
#include <cassert>

#include "numtext/core/binary64.h"
#include "numtext/core/fixed_natural.h"
#include "numtext/core/power_logarithms.h"
#include "numtext/core/powers_of_ten_128.h"
#include "numtext/format/decimal_expansion.h"
#include "numtext/format/expand_decimal_exact.h"
#include "numtext/format/digit_text.h"
#include "numtext/format/value_parts.h"

namespace numtext {
namespace {

using expand_detail::FiniteParts;

// Values below 2^1152: 36 limbs.
using ExactNatural = FixedNatural<36>;

struct ScaledValue {
  std::uint64_t integerPart;  // floor(Z)
  bool atLeastHalf;           // Z - floor(Z) >= 1/2
};

// The quotient must stay below 2^kQuotientBits; Z < 2 * 10^17 < 2^58.
constexpr std::int32_t kQuotientBits = 58;
static_assert(2 * kPast17Digits <= std::uint64_t{1} << kQuotientBits);

// scalePower: an estimate's, kMinScalePower to kMaxScalePower, or one below
// it where the estimate was one too low.
ScaledValue ScaleExactly(const FiniteParts& parts, std::int32_t scalePower) {
  assert(scalePower >= kMinScalePower - 1 && scalePower <= kMaxScalePower);
  // Z = numerator / denominator.
  ExactNatural numerator(parts.significand);
  ExactNatural denominator(1);
  const std::int32_t powerOfTwo = parts.binaryExponent + scalePower;
  if (scalePower >= 0) {
    numerator.MultiplyByPowerOfFive(scalePower);
  } else {
    denominator.MultiplyByPowerOfFive(-scalePower);
  }
  if (powerOfTwo >= 0) {
    numerator.ShiftLeft(powerOfTwo);
  } else {
    denominator.ShiftLeft(-powerOfTwo);
  }

  // Long division; numerator becomes the remainder.
  const std::uint64_t quotient = numerator.DivideKeepingRemainder(denominator, kQuotientBits);

  // Half comparison.
  numerator.ShiftLeft(1);
  return ScaledValue{quotient, Compare(numerator, denominator) >= 0};
}

}  // namespace

DecimalExpansion ExpandDecimalExact(double value) {
  const std::uint64_t bits = binary64::ToBits(value);
  DecimalExpansion expansion;
  if (expand_detail::ExpandSpecial(bits, expansion)) return expansion;
  const FiniteParts parts = expand_detail::SplitFinite(bits);

  // Decimal exponent: the estimate from the binary logarithm is never above
  // the true k, and at most one below it.
  const std::int32_t floorLog2 = parts.binaryExponent + 63 - std::countl_zero(parts.significand);
  std::int32_t pointPosition = FloorLog10Pow2(floorLog2) + 1;
  ScaledValue scaled = ScaleExactly(parts, kExpansionDigits - pointPosition);
  if (scaled.integerPart >= kPast17Digits) {
    ++pointPosition;
    scaled = ScaleExactly(parts, kExpansionDigits - pointPosition);
  }
  assert(scaled.integerPart >= kSmallest17Digits && scaled.integerPart < kPast17Digits);

  // Half up at the 17th digit; all nines carry into a new leading digit.
  std::uint64_t digits = scaled.integerPart + (scaled.atLeastHalf ? 1 : 0);
  expand_detail::CarryAllNines(digits, pointPosition);
  expand_detail::SetExpansionFromDigits((bits & binary64::kSignBit) != 0, digits, pointPosition, expansion);
  return expansion;
}

}  // namespace numtext
