// ExpandDecimalExact: the decimal expansion by exact big-integer arithmetic
// (see expand_decimal_exact.cpp for the method and the sizes).
#pragma once

#include "numtext/format/decimal_expansion.h"

namespace numtext {

// The expansion by big-integer arithmetic alone (fixed storage of 36 32-bit
// limbs): the reference the fast path is tested against, and its fallback.
// A few microseconds per value.
DecimalExpansion ExpandDecimalExact(double value);

}  // namespace numtext
