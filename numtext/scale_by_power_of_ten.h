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

namespace numtext {

inline constexpr std::int32_t kScaleExponentLimit = 5200;

ExtendedResult ScaleByPowerOfTen(ExtendedValue value, std::int32_t e10);

}  // namespace numtext
