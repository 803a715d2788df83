// ExtendedFactorTable against exact integer arithmetic: every factor is 10^n
// or 10^-n rounded to the nearest 80-bit significand, 10^1..10^32 exactly,
// and no factor lies on (or very near) a tie; every entry equals the factor
// that the step-by-step reference computes for itself at the same octal
// place and digit; the octal indexing reaches every exponent up to 5200.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "numtext/parse/extended_factors.h"
#include "numtext/parse/scale_by_power_of_ten.h"
#include "parse_reference.h"
#include "parse_reference_pipeline.h"

namespace {

using numtext::ExtendedValue;
using numtext::kExtendedFactors;
using numtext::kFactorCount;
using numtext::kFactorExponents;
using parse_reference::Natural;
using parse_reference::Scaled;

Natural SignificandOf(const ExtendedValue& value) {
  return Natural(value.significandHigh).ShiftedLeft(16) + Natural(value.significandLow);
}

struct FactorError {
  bool exact;
  bool belowHalfUnit;  // nearest, and not a tie
  int tieMarginBits;   // (half unit - error) >= 2^-tieMarginBits units
};

// The factor against 10^decimalExponent, both exactly.
FactorError MeasureFactor(const ExtendedValue& factor, int decimalExponent) {
  const int unitExponent = factor.biasedExponent - numtext::kExtendedBias - 79;
  const auto integers = parse_reference::CommonScale<4>({{
      {Natural(1), decimalExponent, decimalExponent},  // 10^n
      {SignificandOf(factor), unitExponent, 0},        // the factor
      {Natural(1), unitExponent - 1, 0},               // half a unit
      {Natural(1), unitExponent, 0},                   // one unit
  }});
  const Natural error = parse_reference::AbsoluteDifference(integers[0], integers[1]);
  FactorError result{error.IsZero(), error < integers[2], 0};
  if (result.belowHalfUnit) {
    const Natural margin = integers[2] - error;
    result.tieMarginBits = integers[3].BitLength() - margin.BitLength();
  }
  return result;
}

TEST(ExtendedFactorTable, EveryFactorIsTheNearest80BitValue) {
  int worstMarginBits = 0;
  for (int i = 0; i < kFactorCount; ++i) {
    const int n = kFactorExponents[i];
    for (const bool negative : {false, true}) {
      const ExtendedValue& factor = negative ? kExtendedFactors.negative[i] : kExtendedFactors.positive[i];
      const FactorError error = MeasureFactor(factor, negative ? -n : n);
      SCOPED_TRACE(testing::Message() << "10^" << (negative ? -n : n) << " significand 0x" << std::hex
                                      << factor.significandHigh << ":" << factor.significandLow << std::dec
                                      << " biased exponent " << factor.biasedExponent);
      EXPECT_EQ(factor.significandHigh >> 63, 1u) << "not normalised";
      EXPECT_TRUE(error.belowHalfUnit) << "not the nearest 80-bit value, or a tie";
      EXPECT_EQ(error.exact, !negative && n <= 32) << "exactness: 10^1..10^32 exact, others not";
      if (!error.exact) worstMarginBits = std::max(worstMarginBits, error.tieMarginBits);
    }
  }
  // A factor this close to a tie would need more than 80 + 24 bits of
  // working precision to round; none is.
  EXPECT_LT(worstMarginBits, 24);
  std::printf("closest approach of an inexact factor to a tie: 2^-%d of a unit\n", worstMarginBits);
}

std::string Described(const parse_reference::PipelineValue& value) {
  char text[80];
  std::snprintf(text, sizeof text, "significand 0x%04X%04X%04X%04X:%04X, biased exponent %d",
                static_cast<unsigned>(value.limb[4]), static_cast<unsigned>(value.limb[3]),
                static_cast<unsigned>(value.limb[2]), static_cast<unsigned>(value.limb[1]),
                static_cast<unsigned>(value.limb[0]), value.biasedExponent);
  return text;
}

// The reference finds its factors by octal place k and digit d; the module
// by FactorIndex(k, d). Both must give the same 80-bit values.
TEST(ExtendedFactorTable, EqualsTheReferenceFactorsEntryForEntry) {
  const parse_reference::PipelineFactorTable& reference = parse_reference::PipelineFactors();
  int compared = 0;
  for (int k = 0, place = 1; k < parse_reference::PipelineFactorTable::kOctalPlaces; ++k, place *= 8) {
    for (int d = 1; d <= (k < 4 ? 7 : 1); ++d) {
      const int index = numtext::FactorIndex(k, d);
      ASSERT_LT(index, kFactorCount);
      ASSERT_EQ(kFactorExponents[index], d * place) << "octal place " << k << ", digit " << d;
      for (const bool negative : {false, true}) {
        const parse_reference::PipelineValue module = parse_reference::PipelineFromTable(
            negative ? kExtendedFactors.negative[index] : kExtendedFactors.positive[index]);
        const parse_reference::PipelineValue& expected =
            negative ? reference.negative[k][d] : reference.positive[k][d];
        EXPECT_EQ(module, expected) << "10^" << (negative ? "-" : "") << d * place << ": the module's "
                                    << Described(module) << ", the reference's " << Described(expected);
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 2 * kFactorCount) << "entries of the module's table that the reference has no factor for";
}

TEST(ExtendedFactorTable, OctalDigitsReachEveryExponentUpTo5200) {
  for (int exponent = 1; exponent <= numtext::kExponentLimit; ++exponent) {
    int sum = 0;
    int octalPlace = 0;
    for (int rest = exponent; rest != 0; rest /= 8, ++octalPlace) {
      if (rest % 8 == 0) continue;
      const int index = numtext::FactorIndex(octalPlace, rest % 8);
      ASSERT_GE(index, 0);
      ASSERT_LT(index, kFactorCount) << "exponent " << exponent;
      sum += kFactorExponents[index];
    }
    ASSERT_EQ(sum, exponent) << "factors do not multiply to 10^" << exponent;
  }
}

}  // namespace
