// PowerOfTenTable: the 58 factors by which ParseReal scales.
//
// Each factor is 10^n or 10^-n rounded to the nearest ExtendedValue (80-bit
// significand), for n = d x 8^k (d = 1 to 7, k = 0 to 3) and n = 4096: one
// factor per non-zero octal digit of a decimal exponent up to 5200.
//
// The table is computed here at compile time from exact integer arithmetic
// (5^n as a multi-word integer; 10^-n by long division of a power of two by
// 5^n) and static_asserts check that 10^1 to 10^32 are exact, that no factor
// lies on a tie, and two known factors. A test recomputes every factor with
// an independent exact integer and checks its distance from the true value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "numtext/extended_value.h"

namespace numtext {

inline constexpr int kFactorCount = 29;  // for each sign
inline constexpr int kFactorExponents[kFactorCount] = {
    1,   2,    3,    4,    5,    6,    7,           // d x 8^0
    8,   16,   24,   32,   40,   48,   56,          // d x 8^1
    64,  128,  192,  256,  320,  384,  448,         // d x 8^2
    512, 1024, 1536, 2048, 2560, 3072, 3584,        // d x 8^3
    4096};                                          // 1 x 8^4

// Position in the table of 10^(d x 8^k), for k = 0 to 3 and d = 1 to 7, or
// for k = 4 and d = 1.
constexpr int FactorIndex(int octalPlace, int octalDigit) {
  return octalPlace * 7 + octalDigit - 1;
}

struct PowerOfTenTable {
  ExtendedValue positive[kFactorCount];  // 10^kFactorExponents[i]
  ExtendedValue negative[kFactorCount];  // 10^-kFactorExponents[i]
};

namespace power_of_ten_detail {

// A natural number of up to kWordCapacity 32-bit words, least significant
// first. Only for compile-time use: 5^4096 needs 298 words.
inline constexpr int kWordCapacity = 300;

struct CompileTimeNatural {
  std::uint32_t words[kWordCapacity] = {};
  int wordCount = 0;  // words[wordCount - 1] != 0 unless the value is 0
};

constexpr void MultiplyByWord(CompileTimeNatural& value, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < value.wordCount; ++i) {
    const std::uint64_t product = std::uint64_t{value.words[i]} * factor + carry;
    value.words[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) value.words[value.wordCount++] = static_cast<std::uint32_t>(carry);
}

constexpr CompileTimeNatural PowerOfFive(int exponent) {
  CompileTimeNatural value;
  value.words[0] = 1;
  value.wordCount = 1;
  for (; exponent >= 13; exponent -= 13) MultiplyByWord(value, 1220703125u);  // 5^13
  std::uint32_t rest = 1;
  for (; exponent > 0; --exponent) rest *= 5;
  MultiplyByWord(value, rest);
  return value;
}

constexpr int BitLength(const CompileTimeNatural& value) {
  return 32 * (value.wordCount - 1) + std::bit_width(value.words[value.wordCount - 1]);
}

constexpr bool BitAt(const CompileTimeNatural& value, int position) {
  if (position < 0 || position >= 32 * value.wordCount) return false;
  return ((value.words[position / 32] >> (position % 32)) & 1) != 0;
}

constexpr bool AnyBitBelow(const CompileTimeNatural& value, int position) {
  for (int i = 0; i < position; ++i) {
    if (BitAt(value, i)) return true;
  }
  return false;
}

// Bits [position, position + count) as an integer, count <= 64; bits below
// 0 read as zero.
constexpr std::uint64_t BitsAt(const CompileTimeNatural& value, int position, int count) {
  std::uint64_t bits = 0;
  for (int i = count - 1; i >= 0; --i) bits = (bits << 1) | (BitAt(value, position + i) ? 1 : 0);
  return bits;
}

constexpr void DoubleInPlace(CompileTimeNatural& value) {
  std::uint32_t carry = 0;
  for (int i = 0; i < value.wordCount; ++i) {
    const std::uint32_t word = value.words[i];
    value.words[i] = (word << 1) | carry;
    carry = word >> 31;
  }
  if (carry != 0) value.words[value.wordCount++] = carry;
}

constexpr int Compare(const CompileTimeNatural& a, const CompileTimeNatural& b) {
  if (a.wordCount != b.wordCount) return a.wordCount < b.wordCount ? -1 : 1;
  for (int i = a.wordCount - 1; i >= 0; --i) {
    if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
  }
  return 0;
}

// a -= b, for a >= b.
constexpr void SubtractInPlace(CompileTimeNatural& a, const CompileTimeNatural& b) {
  std::uint32_t borrow = 0;
  for (int i = 0; i < a.wordCount; ++i) {
    const std::uint64_t subtrahend = std::uint64_t{i < b.wordCount ? b.words[i] : 0u} + borrow;
    borrow = a.words[i] < subtrahend ? 1 : 0;
    a.words[i] = static_cast<std::uint32_t>(a.words[i] - subtrahend);
  }
  while (a.wordCount > 0 && a.words[a.wordCount - 1] == 0) --a.wordCount;
}

// An 80-bit significand (top bit set) rounded up by one unit where asked;
// a carry out of 80 bits gives 2^79 and one more in the exponent.
constexpr ExtendedValue PackFactor(std::uint64_t high, std::uint16_t low, bool roundUp,
                                   std::int32_t biasedExponent) {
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
  const CompileTimeNatural five = PowerOfFive(exponent);
  const int length = BitLength(five);  // 2^(length-1) < 5^n < 2^length

  // 10^n = 5^n x 2^n: the top 80 bits of 5^n, rounded to nearest.
  const int cut = length - 80;  // bits of 5^n below the 80 kept
  pair.positiveExact = cut <= 0 || !AnyBitBelow(five, cut);
  const bool halfBit = cut > 0 && BitAt(five, cut - 1);
  const bool belowHalf = cut > 1 && AnyBitBelow(five, cut - 1);
  pair.positiveTie = halfBit && !belowHalf;
  pair.positive = PackFactor(BitsAt(five, cut + 16, 64), static_cast<std::uint16_t>(BitsAt(five, cut, 16)),
                             halfBit && belowHalf, kExtendedBias + exponent + length - 1);

  // 10^-n = 2^-n / 5^n: quotient = floor(2^(length + 79) / 5^n), which lies
  // in [2^79, 2^80), found one bit at a time from remainder 2^(length-1).
  CompileTimeNatural remainder;
  remainder.words[(length - 1) / 32] = std::uint32_t{1} << ((length - 1) % 32);
  remainder.wordCount = (length - 1) / 32 + 1;
  std::uint64_t quotientHigh = 0;
  std::uint16_t quotientLow = 0;
  for (int i = 0; i < 80; ++i) {
    DoubleInPlace(remainder);
    const bool bit = Compare(remainder, five) >= 0;
    if (bit) SubtractInPlace(remainder, five);
    quotientHigh = (quotientHigh << 1) | (quotientLow >> 15);
    quotientLow = static_cast<std::uint16_t>((quotientLow << 1) | (bit ? 1 : 0));
  }
  DoubleInPlace(remainder);  // twice the remainder against the divisor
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
constexpr PowerOfTenTable BuildTable(std::index_sequence<index...>) {
  return PowerOfTenTable{{kFactorPair<kFactorExponents[index]>.positive...},
                         {kFactorPair<kFactorExponents[index]>.negative...}};
}

}  // namespace power_of_ten_detail

inline constexpr PowerOfTenTable kPowerOfTenTable =
    power_of_ten_detail::BuildTable(std::make_index_sequence<kFactorCount>{});

static_assert(power_of_ten_detail::AllFactorPairsSound(std::make_index_sequence<kFactorCount>{}),
              "every factor normalised, 10^1..10^32 exact, the rest inexact, none on a tie");
static_assert(kPowerOfTenTable.positive[0] == ExtendedValue{0xA000000000000000, 0, kExtendedBias + 3},
              "10 = 0.A x 2^4");
static_assert(kPowerOfTenTable.negative[0] == ExtendedValue{0xCCCCCCCCCCCCCCCC, 0xCCCD, kExtendedBias - 4},
              "0.1 = 0xCCCC...CCCD x 2^-83, rounded up");

}  // namespace numtext
