// RoundToBinary64: an ExtendedValue rounded to the nearest binary64 value,
// exact halves toward zero.
//
// Returns the bit pattern of the positive binary64 result (sign bit clear;
// the caller applies the sign). Normal results keep significand bits 79 to
// 27; below 2^-1022 the value is rounded to a whole multiple of 2^-1074
// (gradual underflow, 2^-1075 and less giving zero, the largest values
// giving 2^-1022); whatever rounds to 2^1024 or beyond gives infinity.
//
// Accepts: value finite, non-zero, normalised. Integer arithmetic only.
#pragma once

#include <cstdint>

#include "numtext/extended_value.h"

namespace numtext {

inline constexpr std::uint64_t kBinary64InfinityBits = 0x7FF0000000000000;
inline constexpr std::uint64_t kBinary64SignBit = 0x8000000000000000;

std::uint64_t RoundToBinary64(const ExtendedValue& value);

}  // namespace numtext
