// ScaleByPowerOfTen: an ExtendedValue times 10^e10, as the working
// arithmetic defines it.
//
// e10 = 0 returns the value unchanged, all 80 bits. Otherwise the
// significand is first cut to its 64 leading bits (toward zero), then
// multiplied by one factor of PowerOfTenTable for each non-zero octal digit
// of |e10|, lowest digit first: at most five MultiplyExtended calls. An
// Infinite or Zero product ends the scaling as the result.
//
// Accepts: value finite, non-zero, normalised; |e10| <= 5200.
#pragma once

#include <cstdint>

#include "numtext/extended_value.h"
#include "numtext/multiply_extended.h"
#include "numtext/power_of_ten_table.h"

namespace numtext {

inline constexpr std::int32_t kScaleExponentLimit = 5200;

inline ExtendedResult ScaleByPowerOfTen(ExtendedValue value, std::int32_t e10);

// ---------------------------------------------------------------------------
// Implementation (inline: one caller, on the hot path).

static_assert(kScaleExponentLimit < 8 * 8 * 8 * 8 * 8 && kScaleExponentLimit / 4096 == 1,
              "five octal digits, the fifth at most 1: the table covers every exponent");

inline ExtendedResult ScaleByPowerOfTen(ExtendedValue value, std::int32_t e10) {
  ExtendedResult result;
  result.value = value;
  if (e10 == 0) return result;

  // Cut the significand to its 64 leading bits.
  result.value.significandLow = 0;

  // One factor per non-zero octal digit of |e10|, from the lowest digit up.
  const ExtendedValue* factors = e10 < 0 ? kPowerOfTenTable.negative : kPowerOfTenTable.positive;
  std::uint32_t remaining = static_cast<std::uint32_t>(e10 < 0 ? -e10 : e10);
  for (int octalPlace = 0; remaining != 0; ++octalPlace, remaining >>= 3) {
    const int octalDigit = static_cast<int>(remaining & 7);
    if (octalDigit == 0) continue;
    result = MultiplyExtended(result.value, factors[FactorIndex(octalPlace, octalDigit)]);
    if (result.outcome != ExtendedOutcome::Finite) break;
  }
  return result;
}

}  // namespace numtext
