// The last step of both the fast and the exact expansion: the 17 rounded
// digits of a finite non-zero value written as the expansion's digit text,
// eight digits at a time in the lanes of one 64-bit word, and its trailing
// zeros dropped.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "numtext/format/decimal_expansion.h"

namespace numtext::expand_detail {

// Eight decimal digits of value (< 10^8) as the byte values 0..9, first
// digit in the lowest byte (so that a little-endian store writes them in
// order): the 4-digit halves, then 2-digit quarters, then single digits,
// each split done in all lanes of one 64-bit word at once.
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

// Where registers are 32 bits wide, each 4-digit half takes the same steps
// in the two 16-bit lanes of one 32-bit word, which needs no 64-bit product.
inline constexpr bool kWideRegisters = sizeof(std::uintptr_t) >= 8;

inline std::uint32_t FourDigitValues(std::uint32_t value) {
  const std::uint32_t hundreds = (value * 10486) >> 20;
  const std::uint32_t quarters = hundreds | ((value - 100 * hundreds) << 16);
  const std::uint32_t tens = ((quarters * 103) >> 10) & 0x000F000Fu;
  return tens | ((quarters - 10 * tens) << 8);
}

inline std::uint64_t EightDigitValues(std::uint32_t value) {
  if constexpr (!kWideRegisters) {
    const std::uint32_t upper = value / 10000;
    return FourDigitValues(upper) | (static_cast<std::uint64_t>(FourDigitValues(value - 10000 * upper)) << 32);
  }
  const std::uint64_t halves = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  const std::uint64_t quarters = hundreds | ((halves - 100 * hundreds) << 16);
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((quarters - 10 * tens) << 8);
}

// digits (< 10^17) as upper x 10^8 + lower, lower < 10^8. Where registers
// are 32 bits wide, a 64-bit division is a library call: there the quotient
// is estimated from the top 31 bits, t = floor(digits / 2^26), times
// floor(2^58 / 10^8) = 2882303761, shifted down by 32. The estimate is never
// above the quotient and at most 2 below it (t and the factor each lose
// less than one unit: together less than 2^26 / 10^8 + t / 2^32 < 1.2 of
// the quotient), so the remainder it leaves is below 3 x 10^8 < 2^32 and
// two steps correct it.
inline constexpr std::uint32_t kTenToTheEight = 100000000u;
static_assert((1ull << 58) / kTenToTheEight == 2882303761u);

inline void SplitAtEighthDigit(std::uint64_t digits, std::uint32_t& upper, std::uint32_t& lower) {
  if constexpr (kWideRegisters) {
    upper = static_cast<std::uint32_t>(digits / kTenToTheEight);
    lower = static_cast<std::uint32_t>(digits - static_cast<std::uint64_t>(upper) * kTenToTheEight);
    return;
  }
  std::uint32_t quotient = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(digits >> 26)) * 2882303761u) >> 32);
  std::uint32_t remainder = static_cast<std::uint32_t>(digits) - quotient * kTenToTheEight;
  for (int step = 0; step < 2; ++step) {
    const std::uint32_t over = remainder >= kTenToTheEight ? 1 : 0;
    quotient += over;
    remainder -= over * kTenToTheEight;
  }
  upper = quotient;
  lower = remainder;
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

// Where the target has no 128-bit integer (32-bit x86), SetExpansionFromDigits
// is never inlined: the compilers copy it into each way the fast expansion
// rounds (four copies, 2.7 KB of 32-bit code, a tenth of the module). On
// 64-bit targets the copies cost 1.3 KB and save about 1 ns per result.
#if defined(__SIZEOF_INT128__)
#define NUMTEXT_DIGIT_WRITER_INLINE inline
#else
#define NUMTEXT_DIGIT_WRITER_INLINE [[gnu::noinline]] inline
#endif

// Writes the expansion of a finite non-zero value from its 17 rounded digits
// (10^16 <= digits < 10^17) and the position of its decimal point.
NUMTEXT_DIGIT_WRITER_INLINE void SetExpansionFromDigits(bool negative, std::uint64_t digits,
                                                        std::int32_t pointPosition, DecimalExpansion& expansion) {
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

}  // namespace numtext::expand_detail
