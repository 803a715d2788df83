// ScalePower: powers of ten in a 128-bit fixed-point form, for scaling a
// binary64 value to 17 decimal digits (the fast expansion).
//
// Entry q of kScalePowers holds the 128-bit integer significand and the
// binary exponent of 10^q, for q from kMinScalePower to kMaxScalePower (the
// exponents ExpandDecimal can ask for):
//   significand = floor(10^q / 2^binaryExponent), 2^127 <= significand < 2^128.
// So every entry is 10^q cut off (never rounded up) to 128 bits, and it is
// exact for 0 <= q <= kLastExactScalePower (5^q < 2^128).
//
// The table is computed here at compile time with exact integer arithmetic
// (powers of five by repeated multiplication, reciprocals by repeated exact
// division of 2^832 by five), checked by the static_asserts below, and
// recomputed independently by tests/expand_decimal_table_test.cpp.
#pragma once

#include <array>
#include <cstdint>

#include "numtext/core/fixed_natural.h"
#include "numtext/core/power_logarithms.h"

namespace numtext {

struct PowerOfTen128 {
  std::uint64_t high;  // bits 127..64 of the significand
  std::uint64_t low;   // bits 63..0
  std::int32_t binaryExponent;
};

// Scale powers asked for: 17 - k for every decimal exponent estimate k of a
// finite non-zero binary64 value, whose binary logarithm lies in [-1074, 1023].
inline constexpr std::int32_t kMinScalePower = 17 - (FloorLog10Pow2(1023) + 1);
inline constexpr std::int32_t kMaxScalePower = 17 - (FloorLog10Pow2(-1074) + 1);
inline constexpr std::int32_t kLastExactScalePower = 55;
static_assert(kMinScalePower == -291 && kMaxScalePower == 340);

namespace power_table_detail {

// 2^832, the start of the reciprocals, takes 27 limbs; 5^340 takes 25.
using TableNatural = FixedNatural<28>;

constexpr PowerOfTen128 TopBits(const TableNatural& value, std::int32_t exponentOfValue) {
  const std::int32_t dropped = value.BitLength() - 128;
  return PowerOfTen128{value.Bits64(dropped + 64), value.Bits64(dropped), exponentOfValue + dropped};
}

inline constexpr std::int32_t kReciprocalShift = 832;

constexpr std::array<PowerOfTen128, kMaxScalePower - kMinScalePower + 1> ComputeScalePowers() {
  std::array<PowerOfTen128, kMaxScalePower - kMinScalePower + 1> table{};

  // 10^q = 5^q * 2^q for q >= 0.
  TableNatural powerOfFive(1);
  for (std::int32_t q = 0; q <= kMaxScalePower; ++q) {
    table[q - kMinScalePower] = TopBits(powerOfFive, q);
    powerOfFive.MultiplyBy(5);
  }

  // 10^-n = 2^-n * floor(2^832 / 5^n) * 2^-832, cut off: floor(floor(x) / 5)
  // is floor(x / 5), so dividing by five n times keeps the quotient exact.
  TableNatural reciprocal = TableNatural::PowerOfTwo(kReciprocalShift);
  for (std::int32_t n = 1; n <= -kMinScalePower; ++n) {
    reciprocal.DivideBy(5);
    table[-n - kMinScalePower] = TopBits(reciprocal, -n - kReciprocalShift);
  }
  return table;
}

}  // namespace power_table_detail

inline constexpr std::array<PowerOfTen128, kMaxScalePower - kMinScalePower + 1> kScalePowers =
    power_table_detail::ComputeScalePowers();

constexpr const PowerOfTen128& ScalePower(std::int32_t q) { return kScalePowers[q - kMinScalePower]; }

// Every entry normalized, with the binary exponent floor(log2 10^q) - 127.
constexpr bool ScalePowersAreNormalized() {
  for (std::int32_t q = kMinScalePower; q <= kMaxScalePower; ++q) {
    const PowerOfTen128& entry = ScalePower(q);
    if ((entry.high >> 63) != 1) return false;
    if (entry.binaryExponent != FloorLog2Pow10(q) - 127) return false;
  }
  return true;
}
static_assert(ScalePowersAreNormalized());
static_assert(ScalePower(0).high == (1ull << 63) && ScalePower(0).low == 0);
static_assert(ScalePower(1).high == (10ull << 60) && ScalePower(1).low == 0);
// 10^19 = 0x8AC7230489E80000 fills exactly 64 bits.
static_assert(ScalePower(19).high == 0x8AC7230489E80000ull && ScalePower(19).low == 0 &&
              ScalePower(19).binaryExponent == -64);
// 10^-1 = 0.1999...9 (hex) * 2^-3 cut off: 0xCCCC...CCCC.
static_assert(ScalePower(-1).high == 0xCCCCCCCCCCCCCCCCull && ScalePower(-1).low == 0xCCCCCCCCCCCCCCCCull);
// 5^55 still fits in 128 bits (exact); 5^56 does not, so its last bits are cut.
static_assert((ScalePower(kLastExactScalePower).low & 1) == 1);

}  // namespace numtext
