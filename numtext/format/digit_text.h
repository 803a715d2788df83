// The last step of both the fast and the exact expansion: the 17 rounded
// digits of a finite non-zero value written as the expansion's digit text,
// eight digits at a time, and its trailing zeros dropped. Eight digits are
// split in the lanes of one 64-bit word where registers are 64 bits wide,
// and in the 16-bit lanes of two 32-bit words where they are 32 bits wide;
// the 17 digits are split at the eighth by a 64-bit division, or by one
// 32 x 32-bit product and one correction. Both forms of each are compiled
// in every build (the tests compare them); kWideRegisters picks one.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "numtext/core/register_width.h"
#include "numtext/format/decimal_expansion.h"

namespace numtext::expand_detail {

// Eight decimal digits of value (< 10^8) as the byte values 0..9, first
// digit in the lowest byte (so that a little-endian store writes them in
// order): the 4-digit halves, then 2-digit quarters, then single digits,
// each split done in all lanes of a word at once, by these products:
//   /100 for n < 10^4: (n * 10486) >> 20;  /10 for n < 179: (n * 103) >> 10.
constexpr bool LaneDivisionsAreExact() {
  for (std::uint64_t n = 0; n < 10000; ++n) {
    if ((n * 10486) >> 20 != n / 100) return false;
  }
  for (std::uint64_t n = 0; n < 179; ++n) {
    if ((n * 103) >> 10 != n / 10) return false;
  }
  return true;
}
static_assert(LaneDivisionsAreExact());

inline constexpr std::uint32_t kTenToTheEight = 100000000u;

// Four digits of value (< 10^4), first digit in the lowest byte: the two
// 2-digit quarters in the 16-bit lanes of one 32-bit word, then the digits
// in its bytes.
inline std::uint32_t FourDigitValues(std::uint32_t value) {
  assert(value < 10000);
  const std::uint32_t hundreds = (value * 10486) >> 20;
  const std::uint32_t quarters = hundreds | ((value - 100 * hundreds) << 16);
  const std::uint32_t tens = ((quarters * 103) >> 10) & 0x000F000Fu;
  return tens | ((quarters - 10 * tens) << 8);
}

// Eight digits, 64-bit registers: the halves in the 32-bit lanes of one
// 64-bit word, the quarters in its 16-bit lanes, the digits in its bytes.
inline std::uint64_t EightDigitValuesWide(std::uint32_t value) {
  assert(value < kTenToTheEight);
  const std::uint64_t halves = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  const std::uint64_t quarters = hundreds | ((halves - 100 * hundreds) << 16);
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((quarters - 10 * tens) << 8);
}

// Eight digits, 32-bit registers: each half by FourDigitValues in a 32-bit
// word of its own, which needs no 64-bit product.
inline std::uint64_t EightDigitValuesNarrow(std::uint32_t value) {
  assert(value < kTenToTheEight);
  const std::uint32_t upper = value / 10000;
  return FourDigitValues(upper) | (static_cast<std::uint64_t>(FourDigitValues(value - 10000 * upper)) << 32);
}

inline std::uint64_t EightDigitValues(std::uint32_t value) {
  if constexpr (kWideRegisters) {
    return EightDigitValuesWide(value);
  } else {
    return EightDigitValuesNarrow(value);
  }
}

// digits (< 10^17) as upper x 10^8 + lower, lower < 10^8.

// 64-bit registers: one 64-bit division.
inline void SplitAtEighthDigitWide(std::uint64_t digits, std::uint32_t& upper, std::uint32_t& lower) {
  assert(digits < kPast17Digits);
  upper = static_cast<std::uint32_t>(digits / kTenToTheEight);
  lower = static_cast<std::uint32_t>(digits - static_cast<std::uint64_t>(upper) * kTenToTheEight);
}

// 32-bit registers, where a 64-bit division is a library call: the quotient
// is estimated from the top 31 bits, t = floor(digits / 2^26) < 1.491 x 10^9,
// times the factor floor(2^58 / 10^8), shifted down by 32. The estimate is
// never above the quotient. It lies below digits / 10^8 by less than
// (factor + (t + 1) x f) / 2^32, f < 0.518 being the part of 2^58 / 10^8 that
// the factor cuts off (digits / 2^26 < t + 1): less than 0.851, so the
// estimate is at most 1 below the quotient, the remainder it leaves is below
// 2 x 10^8 < 2^32 (its low 32 bits are all of it), and one step corrects it.
namespace digit_split_detail {
inline constexpr int kDroppedBits = 26;
inline constexpr std::uint64_t kFactor = (1ull << (32 + kDroppedBits)) / kTenToTheEight;
inline constexpr std::uint64_t kFactorCut = (1ull << (32 + kDroppedBits)) % kTenToTheEight;  // f x 10^8
inline constexpr std::uint64_t kLargestTop = (kPast17Digits - 1) >> kDroppedBits;
static_assert(kFactor < (1ull << 32) && kLargestTop < (1ull << 32), "t and the factor fit 32 bits");
// The shortfall's bound times 2^32 x 10^8, against 1 times the same.
static_assert(kFactor * kTenToTheEight + (kLargestTop + 1) * kFactorCut < (1ull << 32) * kTenToTheEight,
              "the estimate is at most 1 below the quotient");
}  // namespace digit_split_detail

inline void SplitAtEighthDigitNarrow(std::uint64_t digits, std::uint32_t& upper, std::uint32_t& lower) {
  using namespace digit_split_detail;
  assert(digits < kPast17Digits);
  std::uint32_t quotient = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(digits >> kDroppedBits)) * kFactor) >> 32);
  std::uint32_t remainder = static_cast<std::uint32_t>(digits) - quotient * kTenToTheEight;
  if (remainder >= kTenToTheEight) {
    ++quotient;
    remainder -= kTenToTheEight;
  }
  upper = quotient;
  lower = remainder;
}

inline void SplitAtEighthDigit(std::uint64_t digits, std::uint32_t& upper, std::uint32_t& lower) {
  if constexpr (kWideRegisters) {
    SplitAtEighthDigitWide(digits, upper, lower);
  } else {
    SplitAtEighthDigitNarrow(digits, upper, lower);
  }
}

inline constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ull;

inline void StoreEightDigits(std::uint64_t digitValues, char* out) {
  const std::uint64_t text = digitValues + kAsciiZeros;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &text, 8);
  } else {
    for (int index = 0; index < 8; ++index) out[index] = static_cast<char>(text >> (8 * index));
  }
}

// A rounding up at the 17th digit carries all nines to 10^17: that is
// 10^16 with the decimal point one place further right. Both expansions
// round, then carry so, then write.
inline void CarryAllNines(std::uint64_t& digits, std::int32_t& pointPosition) {
  assert(digits >= kSmallest17Digits && digits <= kPast17Digits);
  if (digits == kPast17Digits) {
    digits = kSmallest17Digits;
    ++pointPosition;
  }
}

// Writes the expansion of a finite non-zero value from its 17 rounded digits
// (10^16 <= digits < 10^17) and the position of its decimal point.
inline void WriteExpansionDigits(bool negative, std::uint64_t digits, std::int32_t pointPosition,
                                 DecimalExpansion& expansion) {
  assert(digits >= kSmallest17Digits && digits < kPast17Digits);
  expansion.negative = negative;
  expansion.pointPosition = pointPosition;

  // Digit text: 1 + 8 + 8 digits.
  std::uint32_t upperNine, lowerEight;
  SplitAtEighthDigit(digits, upperNine, lowerEight);
  const std::uint32_t leading = upperNine / kTenToTheEight;
  const std::uint64_t middleValues = EightDigitValues(upperNine - leading * kTenToTheEight);
  const std::uint64_t lowerValues = EightDigitValues(lowerEight);
  expansion.digitText[0] = static_cast<char>('0' + leading);
  StoreEightDigits(middleValues, expansion.digitText + 1);
  StoreEightDigits(lowerValues, expansion.digitText + 9);

  // Trailing zeros dropped: zero digit values stand in the highest bytes.
  std::int32_t count = 1;
  if (lowerValues != 0) {
    count = kExpansionDigits - std::countl_zero(lowerValues) / 8;
  } else if (middleValues != 0) {
    count = 9 - std::countl_zero(middleValues) / 8;
  }
  expansion.digitText[count] = '\0';
  expansion.digitCount = count;
}

// Where registers are 32 bits wide the writer is never inlined: the
// compilers copy it into each way the fast expansion rounds (four copies,
// 2.7 KB of 32-bit code, a tenth of the module). With 64-bit registers the
// copies cost 1.3 KB and save about 1 ns per result.
[[gnu::noinline]] inline void WriteExpansionDigitsOutOfLine(bool negative, std::uint64_t digits,
                                                            std::int32_t pointPosition, DecimalExpansion& expansion) {
  WriteExpansionDigits(negative, digits, pointPosition, expansion);
}

inline void SetExpansionFromDigits(bool negative, std::uint64_t digits, std::int32_t pointPosition,
                                   DecimalExpansion& expansion) {
  if constexpr (kWideRegisters) {
    WriteExpansionDigits(negative, digits, pointPosition, expansion);
  } else {
    WriteExpansionDigitsOutOfLine(negative, digits, pointPosition, expansion);
  }
}

}  // namespace numtext::expand_detail
