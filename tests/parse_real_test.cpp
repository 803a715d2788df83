// ParseReal on named texts: the syntax (blanks, signs, points, exponent
// letters, where the scan stops), the 25-digit limit, the deliberate
// departures from correct rounding, and the overflow and underflow edges.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "numtext/parse.h"

namespace {

// One row of the table that NamedTexts walks. The expected result is a bit pattern and not a
// double, so a row can tell -0 from +0 and name a value one unit away from its neighbour without
// relying on the compiler to convert a decimal literal.
struct RealCase {
  // Passed on through c_str(), so a zero byte inside a text would end it there.
  std::string text;
  std::uint64_t expected;  // binary64 bits
  // Printed only when the row fails. It has to say which rule the row pins, and where the result
  // is not the correctly rounded one, it also gives the bits that would be.
  const char* reason;
};

// The two zeros differ in the top bit alone and compare equal as doubles. A text without a digit
// gives the positive one even after a minus sign, while "-0" keeps its sign.
constexpr std::uint64_t kPositiveZero = 0x0000000000000000;
constexpr std::uint64_t kNegativeZero = 0x8000000000000000;
// All eleven exponent bits set with a zero fraction. Any other fraction under this exponent would
// be a NaN.
constexpr std::uint64_t kPositiveInfinity = 0x7FF0000000000000;
constexpr std::uint64_t kNegativeInfinity = 0xFFF0000000000000;
// The exponent field is biased by 1023, so 0x3FF stands for 2^0, and the empty fraction leaves
// 1.0.
constexpr std::uint64_t kOne = 0x3FF0000000000000;
constexpr std::uint64_t kMinusOne = 0xBFF0000000000000;
// Field 0x401 gives 2^2 and the fraction 0x4... adds a quarter: 1.25 x 4 = 5.
constexpr std::uint64_t kFive = 0x4014000000000000;
constexpr std::uint64_t kHalf = 0x3FE0000000000000;
constexpr std::uint64_t kMinusHalf = 0xBFE0000000000000;
constexpr std::uint64_t kOneAndHalf = 0x3FF8000000000000;
constexpr std::uint64_t kTwelve = 0x4028000000000000;
// Field 0x40F gives 2^16, and hexadecimal 1.86A0 moved up by 16 bits is 0x186A0, which is 100000.
constexpr std::uint64_t kHundredThousand = 0x40F86A0000000000;
// From 2^53 on neighbouring values are 2 apart, so each odd integer up to 2^54 is an exact half.
// That is why the halving rows start from here.
constexpr std::uint64_t kTwoTo53 = 0x4340000000000000;          // 9007199254740992
constexpr std::uint64_t kTwoTo53PlusTwo = 0x4340000000000001;   // 9007199254740994
// Above 2^54 the step is 4. The text 18014398509481987 lies 3 above 2^54, three quarters of a
// step, and so goes up to this value.
constexpr std::uint64_t kTwoTo54PlusFour = 0x4350000000000001;  // 18014398509481988

// The expected bits follow the conversion's own defined arithmetic, so they must not be
// regenerated with a correctly rounding routine such as strtod. For 9007199254740995, which is
// 2^53 + 3, the neighbours are 2^53 + 2 and 2^53 + 4. Rounding to even would choose the upper one,
// but the row expects the lower, because exact halves go toward zero. The 0xA0 text is written as
// two literals because a hexadecimal escape takes every hex digit after it and would swallow the
// 5.
const RealCase kRealCases[] = {
    // No digit, blanks, signs.
    {"", kPositiveZero, "no digit"},
    {"\t\v\f5", kFive, "blank bytes are skipped"},
    {" \t\n\v\f\r5", kFive, "all six blank bytes are skipped"},
    {"\xA0"
     "5",
     kPositiveZero, "0xA0 is no blank"},
    {"-", kPositiveZero, "no digit: the zero is positive"},
    {"- 5", kPositiveZero, "a blank after the sign ends the scan"},
    {"+-1", kPositiveZero, "a second sign ends the scan"},
    {"-0", kNegativeZero, "a zero mantissa keeps its sign"},
    {"-0.000", kNegativeZero, "a zero mantissa keeps its sign"},
    {"-x", kPositiveZero, "no digit after the sign"},
    // Points.
    {".", kPositiveZero, "a point needs a digit after it"},
    {"..5", kPositiveZero, "a point needs a digit after it"},
    {"-.", kPositiveZero, "no digit: positive zero"},
    {".5", kHalf, "the point may stand first"},
    {"-.5", kMinusHalf, "the point may stand first"},
    {"5.", kFive, "the point may stand last"},
    // Exponents.
    {"1e5", kHundredThousand, "exponent letter e"},
    {"1E5", kHundredThousand, "exponent letter E"},
    {"1d5", kHundredThousand, "exponent letter d"},
    {"1D5", kHundredThousand, "exponent letter D"},
    {"1e0005", kHundredThousand, "exponent zeros are skipped"},
    {"1e+5", kHundredThousand, "exponent with a plus sign"},
    {"1q5", kOne, "no exponent letter"},
    {"1e", kOne, "the text ends after the letter"},
    {"1e+", kOne, "the text ends after the exponent sign"},
    {"1e-x", kOne, "no exponent digit"},
    {"1e 5", kOne, "a blank after the letter"},
    {"1 e5", kOne, "a blank before the letter"},
    {"1e+-5", kOne, "two exponent signs"},
    // Where the scan stops.
    {"1,5", kOne, "the comma is an ordinary character"},
    {"1.5.3", kOneAndHalf, "a second point ends the scan"},
    {"12abc", kTwelve, "letters end the scan"},
    {"5-3", kFive, "a sign after digits ends the scan"},
    {"1e5.5", kHundredThousand, "a point in the exponent ends the scan"},
    {"0x10", kPositiveZero, "no hexadecimal form"},
    {"inf", kPositiveZero, "no words"},
    {"nan", kPositiveZero, "no words"},
    {"infinity", kPositiveZero, "no words"},
    {"1.#INF", kOne, "an infinity's result text does not read back"},
    {"-1.#IND", kMinusOne, "the default NaN's result text does not read back"},
    // Zeros before the first significant digit are not counted.
    {"000000000000000000000000000001", kOne, "leading zeros are not kept"},
    {"0.000000000000000000000000000001e30", kOne, "zeros after the point before the first digit"},
    // A text of more than 19 mantissa digits is read on from the 19th, and
    // the digits so far are counted, leading zeros not: also where those 19
    // spell a power of ten.
    {"00000000000000000019999999999999999999", 0x43F158E460913D00, "18 zeros, a 1, then 19 digits (2e19)"},
    {"00000000000000000018446744073709551616", 0x43F0000000000000, "18 zeros, then 2^64"},
    {"00000000000000000018446744073709551615", 0x43F0000000000000, "18 zeros, then 2^64 - 1"},
    {"0000000000000000001999999999999999999999", 0x445B1AE4D6E2EF50, "18 zeros, a 1, then 21 digits (2e21)"},
    {"0000000000000000001234567890123456789012345", 0x44F056E0F36A6444, "18 zeros, then 25 digits"},
    {"00000000000000000015", 0x402E000000000000, "18 zeros, then 2 digits"},
    {"00000000000000000105", 0x405A400000000000, "the first 19 spell 10"},
    {"10000000000000000005", 0x43E158E460913D00, "the first 19 spell 10^18 (1e19)"},
    {"1000000000000000000.5", 0x43ABC16D674EC800, "the first 19 spell 10^18, then the point (1e18)"},
    {"1.0000000000000000001", kOne, "the first 19 spell 10^18, across the point"},
    {".00000000000000000012", 0x3C01B578C96DB19B, "the first 19, all after the point, spell 1"},
    // The 25 kept digits.
    {"99999999999999999999999999", 0x4554ADF4B7320335, "the 25th digit rounds the 24th up with a carry (1e26)"},
    {"0.1", 0x3FB999999999999A, "correctly rounded"},
    {"2.675", 0x4005666666666666, "correctly rounded"},
    {"1e23", 0x44B52D02C7E14AF6, "correctly rounded"},
    // Exact halves go toward zero.
    {"9007199254740993", kTwoTo53, "an exact half is dropped"},
    {"9007199254740995", kTwoTo53PlusTwo, "an exact half is dropped, not rounded to even"},
    {"151115727451828697169920", 0x44C0000000000001, "an exact half is dropped"},
    {"151115727451828697169920.5", 0x44C0000000000002, "the 25th digit raises the 24th: above the half"},
    {"1.4e23", 0x44BDA56A4B0835BF, "an exact half is dropped (to even: ...C0)"},
    {"18014398509481987", kTwoTo54PlusFour, "three quarters of a unit: rounded up"},
    {"9007199254740993.000000000000001", kTwoTo53, "the first 25 digits spell an exact half"},
    // The cut to 64 bits before scaling.
    {"9007199254740993.0001", kTwoTo53, "20 digits: the cut leaves an exact half"},
    {"1.0000000000000001110224", kOne, "23 digits cut to 64 bits (correctly rounded: ...001)"},
    {"8.1633640226452373893e37", 0x47CEB5089A9AAD2D, "20 digits cut, then scaled (correctly rounded: ...2E)"},
    // Overflow.
    {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFF, "the largest finite value"},
    {"1.7976931348623159e308", kPositiveInfinity, "rounds to 2^1024"},
    {"1e309", kPositiveInfinity, "beyond the range"},
    {"-1e400", kNegativeInfinity, "beyond the range, negative"},
    {"1e99999999999", kPositiveInfinity, "exponent digits beyond 5200 are passed over"},
    {"1e5200", kPositiveInfinity, "the largest exponent read: the product overflows"},
    {"1e5201", kPositiveInfinity, "e10 above 5200"},
    // Underflow.
    {"1e-400", kPositiveZero, "below the range"},
    {"-1e-400", kNegativeZero, "below the range, negative"},
    {"0e12345", kPositiveZero, "a zero mantissa with a large exponent"},
    {"-0e99999999999999999999", kNegativeZero, "a zero mantissa with an exponent beyond any integer"},
    {"1e-5200", kPositiveZero, "the smallest exponent read: the product underflows"},
    {"1e-99999", kPositiveZero, "e10 below -5200"},
    {"2.2250738585072014e-308", 0x0010000000000000, "the smallest normal value"},
    {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFF, "the largest subnormal value"},
    {"4.9e-324", 0x0000000000000001, "rounded to the smallest subnormal"},
    {"2.5e-324", 0x0000000000000001, "just above half the smallest subnormal"},
    {"4.9406564584124654e-324", 0x0000000000000001, "the smallest subnormal"},
    {"2.4e-324", kPositiveZero, "below half the smallest subnormal"},
    {"2.4703282292062327e-324", kPositiveZero, "half the smallest subnormal or less"},
};

// EXPECT and not ASSERT, so one failing row does not hide the rows after it. A changed rule
// usually breaks several related rows, and seeing them together shows which rule it was.
TEST(ParseReal, NamedTexts) {
  for (const RealCase& c : kRealCases) {
    // Comparing bits is what makes the rows for signed zeros count: with == on doubles, a lost
    // minus sign in "-0" would pass unnoticed.
    const std::uint64_t actual = std::bit_cast<std::uint64_t>(numtext::ParseReal(c.text.c_str()));
    // std::hex comes after the text and the reason and stays in force for both values. They are
    // printed without leading zeros, so the smallest subnormal shows as 0x1.
    EXPECT_EQ(actual, c.expected) << '"' << c.text << "\": " << c.reason << std::hex << "\n  got 0x" << actual
                                  << ", expected 0x" << c.expected;
  }
}

// Texts that must read exactly as another, simpler text: the counting of
// digits and exponents.
struct EquivalentCase {
  // The long or unusual spelling under test. Several are built from kManyZeros and run to more
  // than 5000 characters.
  std::string text;
  // Read by the same ParseReal, so a row proves only that both spellings agree. The absolute
  // values are pinned by kRealCases, and a new rule usually needs a row in each table.
  std::string equivalent;
  const char* reason;
};

// Must stay above kEquivalentCases: both are initialized at run time in the order of their
// definition, and the table copies this string. The length brings the digit count close to the
// exponent limit of 5200, so the two can cancel or add up. Changing it changes the exponents
// expected in the first six rows.
const std::string kManyZeros(5000, '0');

// The first row shows the saturation. The 1 stands 5001 places after the point, so the plain sum
// for e5300 would be 5300 - 5001 = 299, but the exponent is held at 5201 and the result is 1e200.
// In the digit rows, 25 digits ending in 45 become 24 digits ending in 5 with e1 to make up for
// the dropped place. A text of 28 digits loses four places and gets e4. Rows such as 1e5000 and
// 1e-5001 lie outside the binary64 range, so there both sides meet as infinity or as zero.
const EquivalentCase kEquivalentCases[] = {
    {"0." + kManyZeros + "1e5300", "1e200", "the exponent saturates at 5201: 5201 - 5001"},
    {"0." + kManyZeros + "1e5200", "1e199", "5200 - 5001"},
    {"1" + kManyZeros + "e-5000", "1", "integer digits beyond the 25th still scale"},
    {"1" + kManyZeros + "e-5200", "1e-200", "a long integer part against an exponent near -5200"},
    {"1" + kManyZeros, "1e5000", "a long integer part"},
    {"0." + kManyZeros + "1", "1e-5001", "a long run of fraction zeros"},
    {"1234567890123456789012345", "123456789012345678901235e1", "the 25th digit 5 raises the 24th"},
    {"1234567890123456789012344999", "123456789012345678901234e4", "the 25th digit 4 is dropped; later ones unread"},
    {"1000000000000000000000009", "100000000000000000000001e1", "the raise keeps the zeros before it"},
    {"1.234567890123456789012345678901", "1234567890123456789012346e-24",
     "fraction digits after the 25th are unread"},
    {"0.0000000000000000000000000001234567890123456789012349", "1.234567890123456789012349e-28",
     "fraction zeros before the first digit are not counted"},
    {"123.456e-10", "123456e-13", "point and exponent combine"},
    {"5.0001", "50001e-4", "zeros after a kept digit are kept"},
    {"12300000", "123e5", "trailing zeros of an integer are removed"},
    {"1.50000", "15e-1", "trailing zeros of a fraction are removed"},
    {"1.5D3", "1500", "the letter D"},
    {"1e-0", "1", "a negative zero exponent"},
    {"1.e5", "1e5", "a point before the exponent letter"},
    {"0.e5", "0", "a zero mantissa with an exponent after the point"},
};

// Needs no hand-computed bits, which makes it the cheaper place to add a case about counting
// digits or combining exponents.
TEST(ParseReal, EquivalentTexts) {
  for (const EquivalentCase& c : kEquivalentCases) {
    const std::uint64_t actual = std::bit_cast<std::uint64_t>(numtext::ParseReal(c.text.c_str()));
    // Taken as bits like the actual value, so the sign of a zero has to match as well.
    const std::uint64_t expected = std::bit_cast<std::uint64_t>(numtext::ParseReal(c.equivalent.c_str()));
    // The text is cut to 60 characters in the message, since the rows with thousands of zeros
    // would bury the reason and the two values.
    EXPECT_EQ(actual, expected) << '"' << c.text.substr(0, 60) << (c.text.size() > 60 ? "..." : "") << "\" against \""
                                << c.equivalent << "\": " << c.reason << std::hex << "\n  got 0x" << actual
                                << ", expected 0x" << expected;
  }
}

}  // namespace
