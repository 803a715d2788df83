// ScaleByPowerOfTen: an ExtendedValue times 10^e10, as the working
// arithmetic defines it.
//
// e10 = 0 returns the value unchanged, all 80 bits. Otherwise the
// significand is first cut to its 64 leading bits (toward zero), then
// multiplied by one factor of ExtendedFactorTable for each non-zero octal digit
// of |e10|, lowest digit first: at most five products as MultiplyExtended
// forms them. An Infinite or Zero product ends the scaling as the result.
//
// Accepts: value finite, non-zero, normalised; |e10| <= kExponentLimit.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "numtext/parse/exponent_limit.h"
#include "numtext/parse/extended_value.h"
#include "numtext/parse/multiply_extended.h"
#include "numtext/parse/extended_factors.h"

namespace numtext {

inline ExtendedResult ScaleByPowerOfTen(ExtendedValue value, std::int32_t e10);

// ---------------------------------------------------------------------------
// Implementation (inline: one caller, ScaleAndRound in parse_real_fallback.cpp).

static_assert(kExponentLimit < 8 * 8 * 8 * 8 * 8 && kExponentLimit / 4096 == 1,
              "five octal digits, the fifth at most 1: the table covers every exponent");

inline ExtendedResult ScaleByPowerOfTen(ExtendedValue value, std::int32_t e10) {
  assert((value.significandHigh >> 63) != 0 && e10 >= -kExponentLimit && e10 <= kExponentLimit);
  if (e10 == 0) return ExtendedResult{value, ExtendedOutcome::Finite};

  // One factor per non-zero octal digit of |e10|, from the lowest digit up;
  // zero digits are skipped together. The first product takes the value
  // with its significand cut to the 64 leading bits (limb 0 zero).
  //
  // The products are chained unchecked and the range checked once at the
  // end. That gives the outcome of checking each product: all factors lie
  // on one side of 1, 10^n >= 10 raising the biased exponent by at least 3
  // (exponent sum less 16382, less 1 for the normalising shift) and
  // 10^-n <= 0.1 lowering it by at least 2 (the rounding carry adds at most
  // 1), so the exponent moves one way only: once above the range, or at or
  // below 0, it stays there, and the value is no longer needed.
  const ExtendedValue* factors = e10 < 0 ? kExtendedFactors.negative : kExtendedFactors.positive;
  std::uint32_t remaining = static_cast<std::uint32_t>(e10 < 0 ? -e10 : e10);
  int octalPlace = std::countr_zero(remaining) / 3;
  remaining >>= 3 * octalPlace;
  UncheckedProduct product = MultiplyUnchecked(UncheckedProduct{value.significandHigh, 0, value.biasedExponent},
                                               factors[FactorIndex(octalPlace, static_cast<int>(remaining & 7))]);
  remaining >>= 3;
  ++octalPlace;
  while (remaining != 0) {
    const int zeroDigits = std::countr_zero(remaining) / 3;
    octalPlace += zeroDigits;
    remaining >>= 3 * zeroDigits;
    product = MultiplyUnchecked(product, factors[FactorIndex(octalPlace, static_cast<int>(remaining & 7))]);
    remaining >>= 3;
    ++octalPlace;
  }
  return CheckRange(product);
}

}  // namespace numtext
