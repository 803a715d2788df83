// The steps under FormatGeneral: the digit text's eight-digit lanes and its
// split at the eighth digit, each in both its forms; RoundDigits; the
// lengths FormatFixed and FormatExponent write before the zeros go; and
// RemoveFractionZeros.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "numtext/format/decimal_expansion.h"
#include "numtext/format/digit_text.h"
#include "numtext/format.h"
#include "numtext/format/text_layout.h"
#include "format_value_sets.h"

namespace {

using numtext::DecimalExpansion;

DecimalExpansion MakeExpansion(bool negative, std::int32_t pointPosition, const char* digitText) {
  DecimalExpansion expansion{};
  expansion.negative = negative;
  expansion.pointPosition = pointPosition;
  expansion.digitCount = static_cast<std::int32_t>(std::strlen(digitText));
  std::memcpy(expansion.digitText, digitText, static_cast<std::size_t>(expansion.digitCount) + 1);
  return expansion;
}

std::string Spelled(const numtext::RoundedDigits& rounded) {
  std::string text(rounded.leading, static_cast<std::size_t>(rounded.leadingCount));
  text.append(static_cast<std::size_t>(rounded.length - rounded.leadingCount), '0');
  return text;
}

TEST(RoundDigits, CutsPadsAndCarries) {
  struct RoundCase {
    const char* digitText;
    std::int32_t count;
    const char* rounded;
    std::int32_t pointGrowth;
    const char* reason;
  };
  const RoundCase cases[] = {
      {"145", 2, "15", 0, "only character count + 1 decides"},
      {"144", 2, "14", 0, "below 5: cut"},
      {"125", 2, "13", 0, "exact half goes up"},
      {"1995", 3, "200", 0, "carry through nines into a middle digit"},
      {"96", 1, "10", 1, "carry past the first digit: one more character"},
      {"99999999999999999", 16, "10000000000000000", 1, "seventeen nines at 16"},
      {"99999999999999999", 17, "99999999999999999", 0, "nothing to round at 17"},
      {"14999999999999999", 1, "1", 0, "double rounding: the 17 digits decide, not the value"},
      {"12", 5, "12000", 0, "short text padded with zeros"},
      {"0", 6, "000000", 0, "zero padded"},
      {"1#INF", 5, "1#INF", 0, "infinity at its own length"},
      {"1#QNAN", 9, "1#QNAN000", 0, "NaN padded"},
  };
  for (const RoundCase& row : cases) {
    DecimalExpansion expansion = MakeExpansion(false, 5, row.digitText);
    const numtext::RoundedDigits rounded = numtext::RoundDigits(expansion, row.count);
    EXPECT_EQ(Spelled(rounded), row.rounded) << row.digitText << " at " << row.count << " (" << row.reason << ")";
    EXPECT_EQ(expansion.pointPosition, 5 + row.pointGrowth) << row.digitText << " at " << row.count;
  }
}

// RoundDigits at 1016 characters keeps 17 explicit ones and counts the rest.
TEST(RoundDigits, LongPaddingIsCountedNotStored) {
  DecimalExpansion expansion = MakeExpansion(true, -3, "12345678901234567");
  const numtext::RoundedDigits rounded = numtext::RoundDigits(expansion, 1016);
  EXPECT_EQ(rounded.leadingCount, 17);
  EXPECT_EQ(rounded.length, 1016);
  EXPECT_EQ(Spelled(rounded), std::string("12345678901234567") + std::string(999, '0'));
}

// The text before the zeros are removed: its exact length in exponent
// notation, its bound in fixed notation.
TEST(FormatNotations, UnremovedTextLengths) {
  struct LengthCase {
    bool negative;
    std::int32_t pointPosition;
    const char* digitText;
    std::int32_t digits;
    bool exponent;
    const char* text;
  };
  const LengthCase cases[] = {
      {true, -323, "49406564584124654", 6, true, "-4.94066e-324"},
      {false, 7, "1234567", 6, true, "1.23457e+006"},
      {true, 2, "96", 1, true, "-1e+002"},
      {false, 2, "96", 1, true, "1e+002"},
      {true, 0, "99999", 1, true, "-1e+000"},
      {false, 1, "3", 6, false, "3.00000"},
      {true, 0, "96", 1, false, "-1.0"},
      {false, 2, "995", 2, false, "100"},
      {false, 0, "0", 3, false, "0.000"},
      {true, 6, "9999995", 6, false, "-1000000"},
  };
  for (const LengthCase& row : cases) {
    DecimalExpansion expansion = MakeExpansion(row.negative, row.pointPosition, row.digitText);
    char buffer[numtext::kFormatBufferSize];
    const numtext::TextLayout layout = row.exponent
                                           ? numtext::FormatExponent(expansion, row.digits - 1, buffer)
                                           : numtext::FormatFixed(expansion, row.digits - row.pointPosition, buffer);
    EXPECT_STREQ(buffer, row.text) << row.digitText << " at " << row.digits;
    EXPECT_EQ(layout.length, static_cast<std::int32_t>(std::strlen(buffer)));
    const std::int32_t sign = row.negative ? 1 : 0;
    if (row.exponent) {
      EXPECT_EQ(layout.length, row.digits == 1 ? 6 + sign : row.digits + 6 + sign) << row.text;
    } else {
      EXPECT_LE(layout.length, row.digits + 3) << row.text;
    }
  }
}

TEST(RemoveFractionZeros, OnlyTheRunAfterThePoint) {
  struct RemovalCase {
    const char* before;
    const char* after;
  };
  const RemovalCase cases[] = {
      {"3.00000", "3."},    {"1.00000e+006", "1.e+006"}, {"0.100000", "0.1"},
      {"0.000000", "0."},   {"-10.0", "-10."},           {"100.5000e-003", "100.5e-003"},
      {"100000", "100000"}, {"1e+004", "1e+004"},        {"1152921504606847000.", "1152921504606847000."},
      {"1.05", "1.05"},
  };
  for (const RemovalCase& row : cases) {
    char buffer[64];
    std::strcpy(buffer, row.before);
    // The layout, found by reading the text (no zeros counted as filled).
    const char* point = std::strchr(buffer, '.');
    const char* exponent = std::strchr(buffer, 'e');
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(buffer));
    const std::int32_t fractionEnd = exponent ? static_cast<std::int32_t>(exponent - buffer) : length;
    const numtext::TextLayout layout{point ? static_cast<std::int32_t>(point - buffer) : -1, fractionEnd, fractionEnd,
                                     length};
    numtext::RemoveFractionZeros(buffer, layout);
    EXPECT_STREQ(buffer, row.after) << row.before;
  }
}

// Both forms of the eight-digit split (the lanes of one 64-bit word, and
// the 16-bit lanes of two 32-bit words), on every value of [0, 10^8),
// against the digits counted up one at a time.
TEST(EightDigitValues, BothFormsMatchEveryValue) {
  std::uint64_t counted = 0;  // the digit values of value, first digit in the lowest byte
  for (std::uint32_t value = 0; value < 100000000; ++value) {
    const std::uint64_t wide = numtext::expand_detail::EightDigitValuesWide(value);
    const std::uint64_t narrow = numtext::expand_detail::EightDigitValuesNarrow(value);
    if (wide != counted || narrow != counted) {
      FAIL() << std::hex << "value " << std::dec << value << ": wide 0x" << wide << ", narrow 0x" << narrow
             << ", digits 0x" << counted;
    }
    // The next value's digits: the last digit stands in the highest byte.
    for (int position = 7; position >= 0; --position) {
      const std::uint64_t unit = std::uint64_t{1} << (8 * position);
      counted += unit;
      if (((counted >> (8 * position)) & 0xFF) != 10) break;
      counted -= 10 * unit;
    }
  }
}

// Both forms of the split at the eighth digit (the 64-bit division, and the
// estimate from the top 31 bits with its one correction) on the edges of
// every step of the estimate's two cuts, where it falls furthest short (the
// 26 dropped bits all ones, the largest tops), on both sides of quotient
// boundaries, and on random digits below 10^17.
TEST(SplitAtEighthDigit, BothFormsMatchOnEdgesAndRandomDigits) {
  constexpr std::uint64_t kTenToTheEight = 100000000;
  constexpr std::uint64_t kLimit = 100000000000000000;  // 10^17
  std::vector<std::uint64_t> digits = {0, 1, kTenToTheEight - 1, kTenToTheEight, 10000000000000000, kLimit - 1};
  const std::uint64_t largestTop = (kLimit - 1) >> 26;
  for (std::uint64_t top = largestTop; top > largestTop - 200000; --top) {
    digits.push_back(std::min((top << 26) | 0x3FFFFFF, kLimit - 1));
    digits.push_back(top << 26);
  }
  value_sets::BitSource source(0x5EED0E16);
  for (int count = 0; count < 200000; ++count) {
    const std::uint64_t quotient = 1 + source.Below(kLimit / kTenToTheEight - 1);
    digits.push_back(quotient * kTenToTheEight - 1);
    digits.push_back(quotient * kTenToTheEight);
    digits.push_back(((source.Below(largestTop) + 1) << 26) - 1);
  }
  for (int count = 0; count < 4000000; ++count) digits.push_back(source.Below(kLimit));

  for (const std::uint64_t value : digits) {
    std::uint32_t wideUpper, wideLower, narrowUpper, narrowLower;
    numtext::expand_detail::SplitAtEighthDigitWide(value, wideUpper, wideLower);
    numtext::expand_detail::SplitAtEighthDigitNarrow(value, narrowUpper, narrowLower);
    ASSERT_TRUE(wideLower < kTenToTheEight && wideUpper * kTenToTheEight + wideLower == value) << value;
    ASSERT_TRUE(narrowUpper == wideUpper && narrowLower == wideLower)
        << value << ": narrow " << narrowUpper << " x 10^8 + " << narrowLower << ", wide " << wideUpper
        << " x 10^8 + " << wideLower;
  }
}

}  // namespace
