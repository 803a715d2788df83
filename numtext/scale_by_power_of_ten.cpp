#include "numtext/scale_by_power_of_ten.h"

#include "numtext/multiply_extended.h"
#include "numtext/power_of_ten_table.h"

namespace numtext {

static_assert(kScaleExponentLimit < 8 * 8 * 8 * 8 * 8 && kScaleExponentLimit / 4096 == 1,
              "five octal digits, the fifth at most 1: the table covers every exponent");

ExtendedResult ScaleByPowerOfTen(ExtendedValue value, std::int32_t e10) {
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
