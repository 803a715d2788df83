// FormatGeneral against the string-based reference formatter, over many
// values and precisions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format_reference.h"
#include "format_value_sets.h"
#include "numtext/format.h"

namespace {

using value_sets::FromBits;
using value_sets::ToBits;

// The returned std::string owns its characters, so the text outlives the local buffer.
std::string Format(double value, std::int32_t digits) {
  char buffer[numtext::kFormatBufferSize];
  return numtext::FormatGeneral(value, digits, buffer);
}

// The expansion doesn't depend on the precision, so it is built once per value. FormatExpansion
// takes it by value, which keeps a carry's change to pointPosition out of the next precision. A
// failed ASSERT_EQ returns from this helper at its first mismatch.
void ExpectMatchesReference(const std::vector<double>& values, const std::vector<std::int32_t>& precisions) {
  for (const double value : values) {
    const reference::Expansion expansion = reference::ExpansionOf(value);
    for (const std::int32_t digits : precisions) {
      const std::string expected = reference::FormatExpansion(expansion, digits);
      const std::string actual = Format(value, digits);
      ASSERT_EQ(actual, expected) << "bits 0x" << std::hex << ToBits(value) << std::dec << ", digits " << digits;
    }
  }
}

std::vector<std::int32_t> AllSmallAndEdgePrecisions() {
  std::vector<std::int32_t> precisions;
  for (std::int32_t digits = 1; digits <= 25; ++digits) precisions.push_back(digits);
  // The reference clamps requests to 1 through 1016, so -7 and 0 must give the text of 1, and 1017
  // and 100000 that of 1016. The largest double has point position 309: at 308 digits it takes
  // exponent notation, at 309 fixed.
  for (const std::int32_t digits : {-7, 0, 30, 100, 307, 308, 309, 310, 311, 400, 1015, 1016, 1017, 100000}) {
    precisions.push_back(digits);
  }
  return precisions;
}

TEST(FormatReference, RandomBitPatterns) {
  ExpectMatchesReference(value_sets::RandomFinite(20000, 0x5EED0020), AllSmallAndEdgePrecisions());
}

// The 18th and last digit of each halfway value is a 5, so its 17-digit text is incremented; the
// sign is held apart, so ties grow in magnitude.
TEST(FormatReference, HalfwayPointsAndNeighbours) {
  ExpectMatchesReference(value_sets::WithNeighbours(value_sets::ExactHalfwayPoints(30, 0x5EED0021)),
                         AllSmallAndEdgePrecisions());
}

TEST(FormatReference, PowersAndExtremes) {
  std::vector<double> values = value_sets::Extremes();
  for (int exponent = -1074; exponent <= 1023; exponent += 11) values.push_back(std::ldexp(1.0, exponent));
  for (int exponent = -323; exponent <= 308; exponent += 3) values.push_back(std::pow(10.0, exponent));
  // Extremes() already includes neighbours, so widening again reaches values two steps away.
  ExpectMatchesReference(value_sets::WithNeighbours(values), AllSmallAndEdgePrecisions());
}

// Short decimals n / 10^j in [0.1, 1e6): where the two roundings (17
// digits, then the precision) differ from one rounding of the value.
TEST(FormatReference, ShortDecimals) {
  value_sets::BitSource source(0x5EED0022);
  std::vector<double> values;
  double scale = 1.0;
  for (int places = 0; places <= 6; ++places, scale *= 10.0) {
    for (int count = 0; count < 400; ++count) {
      // Scale is an exact power of ten, so the single division yields the double nearest the
      // decimal. 105 / 1000 is stored as 0.10499999999999999611...: its 17 digits round to 0.105,
      // which gives 0.11 at two digits, where rounding once would give 0.1.
      const double value = static_cast<double>(1 + source.Below(999999)) / scale;
      values.push_back(count % 2 == 0 ? value : -value);
    }
  }
  std::vector<std::int32_t> precisions;
  for (std::int32_t digits = 1; digits <= 18; ++digits) precisions.push_back(digits);
  ExpectMatchesReference(values, precisions);
}

// Only the pattern 0xFFF8000000000000 gives 1#IND; the other NaNs give 1#QNAN. Infinity at one
// digit is raised to its five characters and reads "1.#INF". Both zeros read "0.", with no sign.
TEST(FormatReference, NonFiniteAndZeros) {
  const std::vector<double> values = {FromBits(0x7FF0000000000000),
                                      FromBits(0xFFF0000000000000),
                                      FromBits(0xFFF8000000000000),
                                      FromBits(0x7FF8000000000000),
                                      FromBits(0x7FF0000000000001),
                                      FromBits(0xFFF0000000000001),
                                      FromBits(0xFFFFFFFFFFFFFFFF),
                                      0.0,
                                      -0.0};
  ExpectMatchesReference(values, AllSmallAndEdgePrecisions());
}

}  // namespace
