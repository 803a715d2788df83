// Pieces shared by the fast and the exact decimal expansion: splitting the
// bits of a binary64 value, the fixed expansions of zero, infinities and
// NaNs, and writing 17 digits as text. Internal to numtext.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "numtext/decimal_expansion.h"

namespace numtext::expand_detail {

inline constexpr std::uint64_t kSignBit = 0x8000000000000000ull;
inline constexpr std::uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
inline constexpr std::uint64_t kDefaultNan = 0xFFF8000000000000ull;
inline constexpr std::uint32_t kExponentAllOnes = 0x7FF;

// Range of 17-digit integers: [10^16, 10^17).
inline constexpr std::uint64_t kSmallest17Digits = 10000000000000000ull;
inline constexpr std::uint64_t kPast17Digits = 100000000000000000ull;

// A finite non-zero value as significand * 2^binaryExponent, significand > 0.
struct FiniteParts {
  std::uint64_t significand;
  std::int32_t binaryExponent;
};

inline void SetText(DecimalExpansion& expansion, const char* text, std::int32_t count) {
  std::memcpy(expansion.digitText, text, static_cast<std::size_t>(count) + 1);
  expansion.digitCount = count;
}

// Zero, infinities and NaNs: writes their fixed expansion and returns true.
// A signalling NaN counts as quieted (quiet bit set), which keeps it apart
// from the default NaN, whose fraction has the quiet bit alone.
inline bool ExpandSpecial(std::uint64_t bits, DecimalExpansion& expansion) {
  const std::uint32_t biasedExponent = static_cast<std::uint32_t>(bits >> 52) & kExponentAllOnes;
  const std::uint64_t fraction = bits & kFractionMask;
  if (biasedExponent == kExponentAllOnes) {
    expansion.negative = (bits & kSignBit) != 0;
    expansion.pointPosition = 1;
    if (fraction == 0) {
      SetText(expansion, "1#INF", 5);
    } else if (bits == kDefaultNan) {
      SetText(expansion, "1#IND", 5);
    } else {
      SetText(expansion, "1#QNAN", 6);
    }
    return true;
  }
  if (biasedExponent == 0 && fraction == 0) {
    expansion.negative = false;
    expansion.pointPosition = 0;
    SetText(expansion, "0", 1);
    return true;
  }
  return false;
}

// A finite non-zero value (ExpandSpecial gave false) split into its parts.
inline FiniteParts SplitFinite(std::uint64_t bits) {
  const std::uint32_t biasedExponent = static_cast<std::uint32_t>(bits >> 52) & kExponentAllOnes;
  const std::uint64_t fraction = bits & kFractionMask;
  if (biasedExponent == 0) return FiniteParts{fraction, -1074};
  return FiniteParts{fraction | (kFractionMask + 1), static_cast<std::int32_t>(biasedExponent) - 1075};
}

// "00" "01" ... "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int value = 0; value < 100; ++value) {
    pairs[2 * value] = static_cast<char>('0' + value / 10);
    pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
  }
  return pairs;
}();

// Eight digits of value (< 10^8), leading zeros included.
inline void WriteEightDigits(std::uint32_t value, char* out) {
  const std::uint32_t upper = value / 10000;
  const std::uint32_t lower = value % 10000;
  std::memcpy(out, &kDigitPairs[2 * (upper / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (upper % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (lower / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (lower % 100)], 2);
}

// The expansion of a finite non-zero value from its 17 rounded digits
// (10^16 <= digits < 10^17) and the position of its decimal point.
inline DecimalExpansion ExpansionFromDigits(bool negative, std::uint64_t digits, std::int32_t pointPosition) {
  DecimalExpansion expansion;
  expansion.negative = negative;
  expansion.pointPosition = pointPosition;

  // Digit text: 1 + 8 + 8 digits.
  const std::uint64_t upperNine = digits / 100000000u;
  const std::uint32_t lowerEight = static_cast<std::uint32_t>(digits - upperNine * 100000000u);
  const std::uint32_t leading = static_cast<std::uint32_t>(upperNine / 100000000u);
  expansion.digitText[0] = static_cast<char>('0' + leading);
  WriteEightDigits(static_cast<std::uint32_t>(upperNine) - leading * 100000000u, expansion.digitText + 1);
  WriteEightDigits(lowerEight, expansion.digitText + 9);

  // Trailing zeros dropped.
  std::int32_t count = kExpansionDigits;
  while (expansion.digitText[count - 1] == '0') --count;
  expansion.digitText[count] = '\0';
  expansion.digitCount = count;
  return expansion;
}

}  // namespace numtext::expand_detail
