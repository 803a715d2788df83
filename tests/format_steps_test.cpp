// The steps under FormatGeneral: the digit text's eight-digit lanes,
// RoundDigits, the lengths FormatFixed and FormatExponent write before the
// zeros go, and RemoveFractionZeros.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "numtext/format/decimal_expansion.h"
#include "numtext/format/digit_text.h"
#include "numtext/format.h"
#include "numtext/format/text_layout.h"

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

// Eight digits split in the lanes of one word, against one digit at a time,
// on a sweep through [0, 10^8) and at every power of ten and its neighbours.
TEST(EightDigitValues, MatchesDigitByDigit) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t value = 0; value < 100000000; value += 9973) values.push_back(value);
  for (std::uint32_t power = 1; power <= 100000000; power *= 10) {
    values.push_back(power - 1);
    if (power < 100000000) {
      values.push_back(power);
      values.push_back(power + 1);
    }
  }
  for (const std::uint32_t value : values) {
    const std::uint64_t lanes = numtext::expand_detail::EightDigitValues(value);
    std::uint32_t rest = value;
    for (int position = 7; position >= 0; --position) {
      ASSERT_EQ((lanes >> (8 * position)) & 0xFF, rest % 10) << "value " << value << ", digit " << position;
      rest /= 10;
    }
  }
}

}  // namespace
