// The decimal expansion: the fast path against the exact big-integer one,
// and the exact one against the string-based reference.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "format_reference.h"
#include "format_value_sets.h"
#include "numtext/format/expand_decimal_fast.h"

namespace {

using numtext::DecimalExpansion;
using value_sets::ToBits;

std::string Describe(const DecimalExpansion& e) {
  std::ostringstream text;
  text << (e.negative ? "-" : "+") << "0." << e.digitText << "e" << e.pointPosition << " (" << e.digitCount
       << " digits)";
  return text.str();
}

bool SameExpansion(const DecimalExpansion& left, const DecimalExpansion& right) {
  return left.negative == right.negative && left.pointPosition == right.pointPosition &&
         left.digitCount == right.digitCount && std::string(left.digitText) == right.digitText;
}

::testing::AssertionResult FastMatchesExact(double value) {
  const DecimalExpansion fast = numtext::ExpandDecimal(value);
  const DecimalExpansion exact = numtext::ExpandDecimalExact(value);
  if (SameExpansion(fast, exact)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "bits 0x" << std::hex << ToBits(value) << std::dec << ": fast "
                                       << Describe(fast) << ", exact " << Describe(exact);
}

// All the values the fast path is compared on.
std::vector<double> ComparedValues() {
  std::vector<double> values = value_sets::RandomFinite(300000, 0x5EED0001);
  for (const double value : value_sets::WithNeighbours(value_sets::ExactHalfwayPoints(2000, 0x5EED0002))) {
    values.push_back(value);
  }
  for (const double value : value_sets::PowersOfTwoAndTen()) values.push_back(value);
  for (const double value : value_sets::Extremes()) values.push_back(value);
  return values;
}

TEST(ExpandDecimal, FastMatchesExact) {
  for (const double value : ComparedValues()) ASSERT_TRUE(FastMatchesExact(value));
}

// No generated value reaches the exact fallback: halfway points fall where
// the power of ten is exact, and elsewhere the window is 2^-69 of a unit.
TEST(ExpandDecimal, FastPathDecidesGeneratedValues) {
  for (const double value : ComparedValues()) {
    DecimalExpansion fast;
    ASSERT_TRUE(numtext::TryExpandDecimalFast(value, fast)) << "bits 0x" << std::hex << ToBits(value);
  }
}

// With the power of ten cut to 128 - w bits, the product's error grows to
// M * 2^w and reaches the rounding boundaries of about one value in 2^(69 - w)
// to 2^(74 - w); the window widens to match. Every value the fast path still
// decides must be right: that shows the window covers exactly the side of
// each boundary the one-sided error can cross, in the 17- and the 18-digit
// case alike.
TEST(ExpandDecimal, DegradedProductDecisionsAreRight) {
  const std::int32_t degradations[] = {56, 60, 63};
  for (const std::int32_t degradation : degradations) {
    std::size_t undecided = 0;
    for (const double value : value_sets::RandomFinite(400000, 0x5EED0003 + degradation)) {
      DecimalExpansion fast;
      if (!numtext::TryExpandDecimalFast(value, fast, degradation)) {
        ++undecided;
        continue;
      }
      const DecimalExpansion exact = numtext::ExpandDecimalExact(value);
      ASSERT_TRUE(SameExpansion(fast, exact))
          << "bits 0x" << std::hex << ToBits(value) << std::dec << ", degradation " << degradation << ": fast "
          << Describe(fast) << ", exact " << Describe(exact);
    }
    // The window is reached at all (else this test shows nothing).
    EXPECT_GT(undecided, 0u) << "degradation " << degradation;
  }
}

TEST(ExpandDecimal, ExactMatchesStringReference) {
  std::vector<double> values = value_sets::RandomFinite(3000, 0x5EED0004);
  for (const double value : value_sets::WithNeighbours(value_sets::ExactHalfwayPoints(40, 0x5EED0005))) {
    values.push_back(value);
  }
  for (const double value : value_sets::Extremes()) values.push_back(value);
  for (int exponent = -1074; exponent <= 1023; exponent += 7) values.push_back(std::ldexp(1.0, exponent));
  for (const double value : values) {
    const DecimalExpansion exact = numtext::ExpandDecimalExact(value);
    const reference::Expansion expected = reference::ExpansionOf(value);
    ASSERT_EQ(exact.digitText, expected.digitText) << "bits 0x" << std::hex << ToBits(value);
    ASSERT_EQ(exact.pointPosition, expected.pointPosition) << "bits 0x" << std::hex << ToBits(value);
    ASSERT_EQ(exact.negative, expected.negative) << "bits 0x" << std::hex << ToBits(value);
    ASSERT_EQ(exact.digitCount, static_cast<std::int32_t>(expected.digitText.size()));
  }
}

TEST(ExpandDecimal, DocumentedExpansions) {
  struct ExpansionCase {
    std::uint64_t bits;
    bool negative;
    std::int32_t pointPosition;
    const char* digitText;
    const char* reason;
  };
  const ExpansionCase cases[] = {
      {0x0000000000000000, false, 0, "0", "positive zero"},
      {0x8000000000000000, false, 0, "0", "negative zero has no sign"},
      {0x7FF0000000000000, false, 1, "1#INF", "positive infinity"},
      {0xFFF0000000000000, true, 1, "1#INF", "negative infinity"},
      {0xFFF8000000000000, true, 1, "1#IND", "the default NaN"},
      {0x7FF8000000000000, false, 1, "1#QNAN", "quiet NaN, sign clear"},
      {0xFFF0000000000001, true, 1, "1#QNAN", "signalling NaN: quieted, not the default NaN"},
      {ToBits(0.15), false, 0, "14999999999999999", "0.1499999999999999944..."},
      {ToBits(-273.15), true, 3, "27314999999999998", "-273.149999999999977..."},
      {ToBits(1.45), false, 1, "145", "1.4499999999999999556 rounds up at the 17th digit"},
      {ToBits(1000000000000000.25), false, 16, "10000000000000003", "exact halfway point: up"},
      {0x3E60000000000000, false, -7, "29802322387695313", "2^-25 = 2.98023223876953125e-8: up"},
      {ToBits(0.9999999999999999), false, 0, "99999999999999989", "just below 1"},
      {ToBits(99999999999999999.0), false, 18, "1", "1e17 exactly"},
      {0x0000000000000001, false, -323, "49406564584124654", "smallest subnormal"},
      {0x7FEFFFFFFFFFFFFF, false, 309, "17976931348623157", "largest finite"},
      {ToBits(1e23), false, 23, "99999999999999992", "99999999999999991611392"},
  };
  for (const ExpansionCase& row : cases) {
    const DecimalExpansion fast = numtext::ExpandDecimal(value_sets::FromBits(row.bits));
    const DecimalExpansion exact = numtext::ExpandDecimalExact(value_sets::FromBits(row.bits));
    for (const DecimalExpansion& e : {fast, exact}) {
      EXPECT_EQ(e.negative, row.negative) << row.reason;
      EXPECT_EQ(e.pointPosition, row.pointPosition) << row.reason;
      EXPECT_STREQ(e.digitText, row.digitText) << row.reason;
    }
  }
}

}  // namespace
