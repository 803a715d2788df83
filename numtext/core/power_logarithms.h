// The decimal exponent of a power of two and the binary exponent of a power
// of ten, in integer arithmetic: the estimates with which the decimal
// expansion picks its scale power.
#pragma once

#include <cassert>
#include <cstdint>

namespace numtext {

// floor(log10(2^exponent)), for -1650 <= exponent <= 1650 (a test checks
// the range exactly). Relies on >> of a negative value rounding down.
constexpr std::int32_t FloorLog10Pow2(std::int32_t exponent) {
  assert(exponent >= -1650 && exponent <= 1650);
  return (exponent * 315653) >> 20;
}

// floor(log2(10^exponent)), for -1233 <= exponent <= 1233.
constexpr std::int32_t FloorLog2Pow10(std::int32_t exponent) {
  assert(exponent >= -1233 && exponent <= 1233);
  return (exponent * 1741647) >> 19;
}

}  // namespace numtext
