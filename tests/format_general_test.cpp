// FormatGeneral: the documented texts, the precision clamp, infinities and
// NaNs at every precision, and the notation chosen before rounding.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "numtext/format.h"

namespace {

// Builds the string from the returned pointer, so every text check here also relies on
// FormatGeneral returning the buffer it filled.
std::string Format(double value, std::int32_t digits) {
  char buffer[numtext::kFormatBufferSize];
  return numtext::FormatGeneral(value, digits, buffer);
}

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// One row of a table: the input, the exact text it must give, and a reason shown only on failure.
struct FormatCase {
  double value;
  std::int32_t digits;
  const char* text;
  const char* reason;
};

// Goes on after a failing row, so one run reports all of them. The bits are printed because a
// stream's default six digits would show 0.09999999999999999 as 0.1.
void ExpectTexts(const FormatCase* cases, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    const FormatCase& row = cases[index];
    EXPECT_EQ(Format(row.value, row.digits), row.text)
        << "value bits 0x" << std::hex << std::bit_cast<std::uint64_t>(row.value) << std::dec << " (" << row.reason
        << "), digits " << row.digits;
  }
}

TEST(FormatGeneral, DocumentedTexts) {
  // The value is first turned into 17 digits, and those are rounded half up to the asked
  // precision. So 1.45, stored slightly low, becomes 1.4500000000000000 and then 1.5, while 0.15
  // becomes 14999999999999999 and is cut to 0.1. Fixed notation needs a magnitude of at least 0.1
  // and no more integer digits than the precision: 100000 at 6 qualifies, 1000000 does not.
  const FormatCase cases[] = {
      {3, 6, "3.", "fraction zeros removed, point kept"},
      {123.456, 6, "123.456", "fixed notation"},
      {12345, 6, "12345.", "one fraction place, a zero, removed"},
      {100000, 6, "100000", "point position equal to digits: fixed, no point"},
      {1000000, 6, "1.e+006", "point position one above digits: exponent notation"},
      {1234567, 6, "1.23457e+006", "rounding in exponent notation"},
      {999999.5, 6, "1000000", "notation chosen before rounding: seven digits"},
      {99999.97, 6, "100000.", "carry in fixed notation, point kept"},
      {0.1, 6, "0.1", "smallest magnitude in fixed notation"},
      {0.09, 6, "9.e-002", "below 0.1: exponent notation"},
      {0.001, 6, "1.e-003", "small power of ten"},
      {0.099999, 2, "1.e-001", "carry keeps the exponent notation chosen before"},
      {0.96, 1, "1.", "carry into a new digit in fixed notation"},
      {9.96, 2, "10.", "carry into a new digit"},
      {-9.96, 2, "-10.", "carry into a new digit, negative"},
      {9.7, 1, "10", "carry at one digit, no point"},
      {99.5, 2, "100", "carry with no fraction"},
      {0.125, 2, "0.13", "exact halfway case rounds up"},
      {2.5, 1, "3", "halfway case, no point at digits 1"},
      {-1.5, 1, "-2", "halfway cases go away from zero"},
      {1.45, 2, "1.5", "double rounding: the value lies below 1.45"},
      {0.0135, 2, "1.4e-002", "double rounding in exponent notation"},
      {0.15, 1, "0.1", "digit text 14999999999999999"},
      {-273.15, 4, "-273.1", "digit text 27314999999999998"},
      {12345, 1, "1e+004", "digits 1: exponent notation without point"},
      {0.05, 1, "5e-002", "digits 1, negative exponent"},
      {100, 2, "1.e+002", "three integer digits need digits 3"},
      {100, 3, "100", "three integer digits at digits 3"},
      {0.0, 6, "0.", "zero"},
      {-0.0, 6, "0.", "no sign for negative zero"},
      {0.0, 1, "0.", "zero at one digit"},
      {-0.000123456, 3, "-1.23e-004", "negative, negative exponent"},
      {6.02214076e23, 6, "6.02214e+023", "large exponent"},
      {1.7976931348623157e308, 17, "1.7976931348623157e+308", "largest finite value"},
      {FromBits(1), 6, "4.94066e-324", "smallest subnormal, three-digit negative exponent"},
      {0.1, 17, "0.10000000000000001", "all 17 digits"},
      {0.1, 20, "0.10000000000000001", "digits past the 17th are zeros, removed"},
      {0.3333333333333333, 20, "0.33333333333333331", "17 digits, then zeros"},
      {1e20, 20, "1.e+020", "21 integer digits need digits 21 for fixed notation"},
      {1e20, 21, "100000000000000000000", "21 integer digits at digits 21"},
      {1152921504606846976.0, 17, "1.152921504606847e+018", "2^60 at 17 digits"},
      {1152921504606846976.0, 20, "1152921504606847000.", "zeros after the 17th digit stay in the integer part"},
      {1e23, 23, "99999999999999992000000", "the binary64 value is 99999999999999991611392"},
      {FromBits(0x7FF0000000000000), 6, "1.#INF", "positive infinity"},
      {FromBits(0xFFF0000000000000), 5, "-1.#INF", "negative infinity"},
      {FromBits(0xFFF8000000000000), 6, "-1.#IND", "default NaN"},
      {FromBits(0x7FF8000000000000), 6, "1.#QNAN", "sign clear: not the default NaN"},
      {FromBits(0xFFF8000000000001), 7, "-1.#QNAN", "negative quiet NaN, not the default one"},
      {FromBits(0x7FF0000000000001), 6, "1.#QNAN", "signalling NaN, made quiet first"},
      {1e-10, 6, "1.e-010", "always three exponent digits"},
      {1000000000000000.25, 17, "1000000000000000.3", "exact halfway point at the 17th digit goes up"},
      {FromBits(0x3E60000000000000), 17, "2.9802322387695313e-008", "2^-25 is a halfway point: up"},
      {FromBits(0x3E60000000000000), 16, "2.980232238769531e-008", "2^-25: 17 digits 29802322387695313 cut"},
  };
  ExpectTexts(cases, std::size(cases));
}

// The largest finite value has 309 integer digits: 17 real ones and 292 zeros. At 309 digits they
// just fit, so no point is written; 310 leaves one fraction place, whose zero is removed while the
// point stays; 308 is too few and gives exponent notation.
TEST(FormatGeneral, LargestFiniteAtFixedNotationLimit) {
  const std::string digits17 = "17976931348623157";
  EXPECT_EQ(Format(1.7976931348623157e308, 309), digits17 + std::string(292, '0'));
  EXPECT_EQ(Format(1.7976931348623157e308, 310), digits17 + std::string(292, '0') + ".");
  EXPECT_EQ(Format(1.7976931348623157e308, 308), "1.7976931348623157e+308");
}

// Texts too long to write literally in a table.
TEST(FormatGeneral, WidestTexts) {
  // A huge precision adds no padding: zeros in the fraction are removed, so the text stays short.
  EXPECT_EQ(Format(-FromBits(1), 1016), "-4.9406564584124654e-324");
  EXPECT_EQ(Format(0.1, 1016), "0.10000000000000001");
  EXPECT_EQ(Format(-0.96, 1016), "-0.95999999999999996");
  // Zeros of the integer part do stay: 1e300 has 301 integer digits, the 17 of its digit text and
  // 284 zeros. The digit text ends in 1 because the nearest binary64 value lies a little above
  // 1e300.
  EXPECT_EQ(Format(1e300, 1016), "10000000000000001" + std::string(284, '0') + ".");
}

TEST(FormatGeneral, PrecisionBelowOneCountsAsOne) {
  // The values cover fixed and exponent notation, both signs, zero and infinity, so the clamp is
  // seen on each kind of result.
  const double values[] = {5.0, 3.0, -3.0, 0.05, 0.7, -0.3, 0.0, 12345.0, 1e-300, FromBits(0x7FF0000000000000)};
  const std::int32_t precisions[] = {0, -1, -2, -1016, -1017, INT32_MIN};
  for (const double value : values) {
    // The text at precision 1 is the reference, so this loop shows only that the precisions agree
    // with each other.
    const std::string atOne = Format(value, 1);
    for (const std::int32_t digits : precisions) {
      EXPECT_EQ(Format(value, digits), atOne) << "value " << value << ", digits " << digits;
    }
  }
  // Literal texts tie the loop's reference to known results; without them a wrong text at
  // precision 1 would pass unnoticed.
  EXPECT_EQ(Format(5.0, 0), "5");
  EXPECT_EQ(Format(-0.3, 0), "-0.3");
  EXPECT_EQ(Format(0.0, -5), "0.");
}

TEST(FormatGeneral, PrecisionAboveLimitCountsAsLimit) {
  // The first two need exponent notation or the full integer width, and 1.0 / 3.0 has a fraction
  // that never ends, so precision matters to how each is written.
  const double values[] = {1.7976931348623157e308, -FromBits(1), 1.0 / 3.0, -1e300, 0.0, 12345.678};
  const std::int32_t precisions[] = {1017, 1024, 5000, INT32_MAX};
  for (const double value : values) {
    // The reference is the text at the limit itself. Larger precisions must match it exactly,
    // which also keeps them within the fixed-size buffer.
    const std::string atLimit = Format(value, numtext::kMaxFormatDigits);
    for (const std::int32_t digits : precisions) {
      EXPECT_EQ(Format(value, digits), atLimit) << "value " << value << ", digits " << digits;
    }
  }
}

TEST(FormatGeneral, NonFiniteWholeAtEveryPrecision) {
  struct NonFiniteCase {
    // Held as an integer and turned into a double only for the call, because moving a signalling
    // NaN through floating-point registers can set its quiet bit.
    std::uint64_t bits;
    const char* text;
    const char* reason;
  };
  // Only 0xFFF8000000000000 reads as -1.#IND. Quieting 0xFFF0000000000001 sets the top fraction
  // bit and gives 0xFFF8000000000001, which keeps its low bit and so remains a plain QNAN.
  const NonFiniteCase cases[] = {
      {0x7FF0000000000000, "1.#INF", "positive infinity"},
      {0xFFF0000000000000, "-1.#INF", "negative infinity"},
      {0xFFF8000000000000, "-1.#IND", "the default NaN, and only it"},
      {0x7FF8000000000000, "1.#QNAN", "positive quiet NaN with the default's fraction"},
      {0xFFF8000000000001, "-1.#QNAN", "negative quiet NaN, another fraction"},
      {0xFFFFFFFFFFFFFFFF, "-1.#QNAN", "all bits set"},
      {0x7FF0000000000001, "1.#QNAN", "signalling NaN, lowest fraction bit"},
      {0xFFF0000000000001, "-1.#QNAN", "negative signalling NaN: quieted, still not the default NaN"},
      {0xFFF4000000000000, "-1.#QNAN", "negative signalling NaN, highest signalling bit"},
      {0x7FF7FFFFFFFFFFFF, "1.#QNAN", "signalling NaN, all fraction bits but the quiet one"},
  };
  // Precisions 1 to 7 matter most: they are shorter than "-1.#QNAN", which has eight characters,
  // and must neither cut nor round it.
  const std::int32_t precisions[] = {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 17, 309, 1016, 1017, INT32_MAX};
  for (const NonFiniteCase& row : cases) {
    for (const std::int32_t digits : precisions) {
      EXPECT_EQ(Format(FromBits(row.bits), digits), row.text)
          << "bits 0x" << std::hex << row.bits << std::dec << " (" << row.reason << "), digits " << digits;
    }
  }
}

// The notation follows the unrounded point position: a carry into a new
// digit never switches it.
TEST(FormatGeneral, NotationChosenBeforeRounding) {
  // Rows come in pairs around a limit. 0.95 has the digit text 94999999999999996, so one digit is
  // 9 with no carry, while the slightly larger 0.9500000000000001 carries to "1.". In exponent
  // notation a carry raises the exponent instead of adding a digit: 9.5e-5 at one digit becomes
  // 1e-004.
  const FormatCase cases[] = {
      {999999.5, 6, "1000000", "fixed at 6 digits; the carry makes seven"},
      {9999999999.6, 10, "10000000000", "fixed at 10 digits; the carry makes eleven"},
      {9.5, 1, "10", "fixed at 1 digit; the carry makes two"},
      {-9.5, 1, "-10", "negative, fixed at 1 digit; the carry makes two"},
      {0.099999, 2, "1.e-001", "below 0.1: exponent notation, carry to 0.1"},
      {0.09999999999999999, 15, "1.e-001", "below 0.1 at 15 digits, digit text 99999999999999999"},
      {0.95, 1, "0.9", "digit text 94999999999999996: no carry"},
      {0.9500000000000001, 1, "1.", "fixed, carry from point position 0"},
      {99999999999999999999.0, 20, "1.e+020", "the value is 1e20: 21 digits, exponent"},
      {9.9999999999999999e22, 23, "99999999999999992000000", "1e23 at 23 digits stays fixed"},
      {9.999999999999999e22, 22, "9.9999999999999992e+022",
       "23 integer digits at 22 digits: exponent, 17 digits kept"},
      {9.5e-5, 1, "1e-004", "exponent notation carry raises the exponent"},
      {-9.96e100, 2, "-1.e+101", "exponent notation carry, negative"},
  };
  ExpectTexts(cases, std::size(cases));
}

TEST(FormatGeneral, ReturnsTheBuffer) {
  char buffer[numtext::kFormatBufferSize];
  // Checked for a finite value and again for infinity, so both kinds of result must hand back the
  // caller's buffer.
  EXPECT_EQ(numtext::FormatGeneral(1.0, 6, buffer), buffer);
  EXPECT_EQ(numtext::FormatGeneral(FromBits(0x7FF0000000000000), 1, buffer), buffer);
}

}  // namespace
