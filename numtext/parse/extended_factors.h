// ExtendedFactorTable: the 58 factors by which ParseReal's extended scaling
// (ScaleByPowerOfTen, 80-bit products) multiplies. They are not the 128-bit
// powers of ten of core/powers_of_ten_128.h, which ParseReal's fast path and
// the result formatting scale by.
//
// Each factor is 10^n or 10^-n rounded to the nearest ExtendedValue (80-bit
// significand), for n = d x 8^k (d = 1 to 7, k = 0 to 3) and n = 4096: one
// factor per non-zero octal digit of a decimal exponent up to 5200.
//
// The table is computed here at compile time from exact integer arithmetic
// (5^n as a FixedNatural; 10^-n by long division of a power of two by
// 5^n) and static_asserts check that 10^1 to 10^32 are exact, that no factor
// lies on a tie, and two known factors. A test recomputes every factor with
// an independent exact integer and checks its distance from the true value.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "numtext/core/fixed_natural.h"
#include "numtext/parse/extended_value.h"

namespace numtext {

inline constexpr int kFactorCount = 29;                                                          // for each sign
inline constexpr int kFactorExponents[kFactorCount] = {1,   2,    3,    4,    5,    6,    7,     // d x 8^0
                                                       8,   16,   24,   32,   40,   48,   56,    // d x 8^1
                                                       64,  128,  192,  256,  320,  384,  448,   // d x 8^2
                                                       512, 1024, 1536, 2048, 2560, 3072, 3584,  // d x 8^3
                                                       4096};                                    // 1 x 8^4

// Position in the table of 10^(d x 8^k), for k = 0 to 3 and d = 1 to 7, or
// for k = 4 and d = 1.
constexpr int FactorIndex(int octalPlace, int octalDigit) {
  assert((octalPlace >= 0 && octalPlace <= 3 && octalDigit >= 1 && octalDigit <= 7) ||
         (octalPlace == 4 && octalDigit == 1));
  return octalPlace * 7 + octalDigit - 1;
}

struct ExtendedFactorTable {
  ExtendedValue positive[kFactorCount];  // 10^kFactorExponents[i]
  ExtendedValue negative[kFactorCount];  // 10^-kFactorExponents[i]
};

namespace extended_factor_detail {

// 5^4096, the largest power of five the table needs, takes 298 limbs.
using FactorNatural = FixedNatural<300>;

constexpr FactorNatural PowerOfFive(int exponent) {
  FactorNatural value(1);
  value.MultiplyByPowerOfFive(exponent);
  return value;
}

constexpr bool BitAt(const FactorNatural& value, int position) { return (value.Bits64(position) & 1) != 0; }

// An 80-bit significand (top bit set) rounded up by one unit where asked;
// a carry out of 80 bits gives 2^79 and one more in the exponent.
constexpr ExtendedValue PackFactor(std::uint64_t high, std::uint16_t low, bool roundUp, std::int32_t biasedExponent) {
  assert((high >> 63) != 0);
  if (roundUp) {
    low = static_cast<std::uint16_t>(low + 1);
    if (low == 0 && ++high == 0) {
      high = std::uint64_t{1} << 63;
      ++biasedExponent;
    }
  }
  ExtendedValue value;
  value.significandHigh = high;
  value.significandLow = low;
  value.biasedExponent = static_cast<std::uint16_t>(biasedExponent);
  return value;
}

struct FactorPair {
  ExtendedValue positive;  // 10^n
  ExtendedValue negative;  // 10^-n
  bool positiveExact = false;
  bool positiveTie = false;
  bool negativeTie = false;
};

constexpr FactorPair ComputeFactorPair(int exponent) {
  FactorPair pair;
  const FactorNatural five = PowerOfFive(exponent);
  const int length = five.BitLength();  // 2^(length-1) < 5^n < 2^length

  // 10^n = 5^n x 2^n: the top 80 bits of 5^n, rounded to nearest.
  const int cut = length - 80;  // bits of 5^n below the 80 kept
  pair.positiveExact = cut <= 0 || !five.AnyBitBelow(cut);
  const bool halfBit = cut > 0 && BitAt(five, cut - 1);
  const bool belowHalf = cut > 1 && five.AnyBitBelow(cut - 1);
  pair.positiveTie = halfBit && !belowHalf;
  pair.positive = PackFactor(five.Bits64(cut + 16), static_cast<std::uint16_t>(five.Bits64(cut)),
                             halfBit && belowHalf, kExtendedBias + exponent + length - 1);

  // 10^-n = 2^-n / 5^n: quotient = floor(2^(length + 79) / 5^n), which lies
  // in [2^79, 2^80), by long division in two steps: its top 64 bits from
  // 2^(length + 63), then the remainder times 2^16 gives the low 16.
  FactorNatural remainder = FactorNatural::PowerOfTwo(length + 63);
  const std::uint64_t quotientHigh = remainder.DivideKeepingRemainder(five, 64);
  remainder.ShiftLeft(16);
  const auto quotientLow = static_cast<std::uint16_t>(remainder.DivideKeepingRemainder(five, 16));
  remainder.ShiftLeft(1);  // twice the remainder against the divisor
  const int half = Compare(remainder, five);
  pair.negativeTie = half == 0;
  pair.negative = PackFactor(quotientHigh, quotientLow, half > 0, kExtendedBias - exponent - length);
  return pair;
}

template <int exponent>
inline constexpr FactorPair kFactorPair = ComputeFactorPair(exponent);

constexpr bool FactorPairSound(int exponent, const FactorPair& pair) {
  return !pair.positiveTie && !pair.negativeTie && pair.positiveExact == (exponent <= 32) &&
         (pair.positive.significandHigh >> 63) == 1 && (pair.negative.significandHigh >> 63) == 1;
}

template <std::size_t... index>
constexpr bool AllFactorPairsSound(std::index_sequence<index...>) {
  return (FactorPairSound(kFactorExponents[index], kFactorPair<kFactorExponents[index]>) && ...);
}

template <std::size_t... index>
constexpr ExtendedFactorTable BuildTable(std::index_sequence<index...>) {
  return ExtendedFactorTable{{kFactorPair<kFactorExponents[index]>.positive...},
                             {kFactorPair<kFactorExponents[index]>.negative...}};
}

}  // namespace extended_factor_detail

inline constexpr ExtendedFactorTable kExtendedFactors =
    extended_factor_detail::BuildTable(std::make_index_sequence<kFactorCount>{});

static_assert(extended_factor_detail::AllFactorPairsSound(std::make_index_sequence<kFactorCount>{}),
              "every factor normalised, 10^1..10^32 exact, the rest inexact, none on a tie");
static_assert(kExtendedFactors.positive[0] == ExtendedValue{0xA000000000000000, 0, kExtendedBias + 3},
              "10 = 0.A x 2^4");
static_assert(kExtendedFactors.negative[0] == ExtendedValue{0xCCCCCCCCCCCCCCCC, 0xCCCD, kExtendedBias - 4},
              "0.1 = 0xCCCC...CCCD x 2^-83, rounded up");

}  // namespace numtext
