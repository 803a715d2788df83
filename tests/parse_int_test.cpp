// ParseInt on named texts: blanks, one sign, digits modulo 2^32, and where
// the number ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "numtext/parse.h"

namespace {

struct IntCase {
  // Reaches ParseInt through c_str(), so a row with an embedded zero byte would test only the part
  // before it.
  std::string text;
  // The value modulo 2^32 read as signed, with the sign applied: 4294967297 leaves 1, so its
  // negative gives -1.
  std::int32_t expected;
  const char* reason;
};

// 99999999999 is 23 x 2^32 + 1215752191, hence that row's result. The 0xA0 text is split into two
// literals because a hexadecimal escape takes every hex digit after it and would swallow the 5.
const IntCase kIntCases[] = {
    {"", 0, "no digit"},
    {"abc", 0, "no digit"},
    {"-", 0, "a lone sign"},
    {"+ 5", 0, "a blank after the sign ends the number"},
    {"--5", 0, "only one sign is read"},
    {"0x10", 0, "no hexadecimal prefix"},
    {"\xA0"
     "5",
     0, "0xA0 is no blank"},
    {"\v5", 5, "vertical tab is a blank"},
    {" \t\n\v\f\r42", 42, "all six blank bytes"},
    {" -7", -7, "blank then sign"},
    {"+3", 3, "plus sign"},
    {"007", 7, "leading zeros"},
    {"-0", 0, "negative zero is zero"},
    {"3.9", 3, "the point ends the number"},
    {"-3.9", -3, "no rounding"},
    {"1e3", 1, "no exponent"},
    {"12abc", 12, "letters end the number"},
    {"5\x80", 5, "a high byte ends the number"},
    {"2147483647", 2147483647, "the largest 32-bit value"},
    {"2147483648", INT32_MIN, "wraps around"},
    {"-2147483648", INT32_MIN, "the smallest 32-bit value"},
    {"-2147483649", 2147483647, "wraps around"},
    {"4294967295", -1, "2^32 - 1"},
    {"4294967296", 0, "2^32"},
    {"-4294967297", -1, "-(2^32 + 1)"},
    {"99999999999", 1215752191, "99999999999 mod 2^32"},
    {"18446744073709551616", 0, "2^64: more digits than 64 bits hold"},
    {"00000000000000000000000000000000000012", 12, "the count of digits has no limit"},
};

TEST(ParseInt, NamedTexts) {
  for (const IntCase& c : kIntCases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(numtext::ParseInt(c.text.c_str()), c.expected) << '"' << c.text << "\": " << c.reason;
  }
}

}  // namespace
