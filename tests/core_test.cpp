// The core under both pipelines, recomputed exactly: the 128-bit powers of
// ten (full table and derivation), the logarithm shortcuts, the wide
// products and the fixed-storage natural number.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format_reference.h"
#include "format_value_sets.h"
#include "numtext/core/fixed_natural.h"
#include "numtext/core/power_logarithms.h"
#include "numtext/core/powers_of_ten_128.h"
#include "numtext/core/wide_product.h"

namespace {

using reference::Natural;
// The size the exact expansion uses.
using ExactNatural = numtext::FixedNatural<36>;

// 2^exponent * value for exponent >= 0, as a natural.
Natural Shifted(Natural value, int exponent) {
  value.ShiftLeft(exponent);
  return value;
}

// Each entry: significand = floor(10^q / 2^binaryExponent), normalised, and
// exact exactly for 0 <= q <= 55. Checked as integer inequalities:
//   significand * 2^b <= 10^q < (significand + 1) * 2^b.
void ExpectTenToTheQCutOff(const numtext::PowerOfTen128& entry, std::int32_t q) {
  ASSERT_EQ(entry.high >> 63, 1u) << "q " << q << " not normalised";
  const Natural significand = Natural::FromHalves(entry.high, entry.low);
  Natural next = significand;
  next.Add(Natural(1));
  const Natural power = Natural::PowerOf(10, q < 0 ? -q : q);
  const int b = entry.binaryExponent;

  // Bring both sides to integers: multiply through by 2^-b and by 10^-q.
  Natural below, above, exactSide;
  if (q >= 0) {
    // Negative b (q <= 38) multiplies 10^q by 2^-b, positive b the entry by 2^b.
    exactSide = Shifted(power, b < 0 ? -b : 0);
    below = b < 0 ? significand : Shifted(significand, b);
    above = b < 0 ? next : Shifted(next, b);
  } else {
    // 2^b * s <= 10^-n  <=>  s * 10^n <= 2^-b.
    ASSERT_LT(b, 0) << "q " << q;
    below = significand;
    below.Multiply(power);
    above = next;
    above.Multiply(power);
    exactSide = Shifted(Natural(1), -b);
  }
  ASSERT_LE(Compare(below, exactSide), 0) << "q " << q << ": entry above 10^q";
  ASSERT_GT(Compare(above, exactSide), 0) << "q " << q << ": entry more than one unit below 10^q";
  const bool exact = Compare(below, exactSide) == 0;
  EXPECT_EQ(exact, q >= 0 && q <= numtext::kLastExactScalePower) << "q " << q;
}

// The entries the module uses, derived at run time (with the target's wide
// product; the compile-time proof uses the portable one) from the small
// tables.
TEST(ScalePowers, EveryDerivedEntryIsTenToTheQCutOff) {
  // Through a volatile bound, so that the compiler cannot fold the loop.
  volatile std::int32_t last = numtext::kMaxScalePower;
  for (std::int32_t q = numtext::kMinTablePower; q <= last; ++q) {
    const numtext::PowerOfTen128 entry = numtext::ScalePower(q);
    ExpectTenToTheQCutOff(entry, q);
    if (HasFatalFailure()) return;
  }
}

// The full table, which the derivation's base powers and corrections come
// from.
TEST(ScalePowers, EveryFullTableEntryIsTenToTheQCutOff) {
  for (std::int32_t q = numtext::kMinTablePower; q <= numtext::kMaxScalePower; ++q) {
    ExpectTenToTheQCutOff(numtext::kScalePowers[static_cast<std::size_t>(q - numtext::kMinTablePower)], q);
    if (HasFatalFailure()) return;
  }
}

TEST(ScalePowers, CoversEveryScaleTheExpansionAsksFor) {
  // floor(log2 |value|) runs from -1074 (smallest subnormal) to 1023.
  EXPECT_EQ(17 - (numtext::FloorLog10Pow2(-1074) + 1), numtext::kMaxScalePower);
  EXPECT_EQ(17 - (numtext::FloorLog10Pow2(1023) + 1), numtext::kMinScalePower);
}

// floor(log10 2^e) over the whole range its header claims.
TEST(LogarithmShortcuts, FloorLog10Pow2IsExactOnItsRange) {
  std::vector<Natural> powersOfTen{Natural(1)};
  while (powersOfTen.size() < 500) {
    Natural next = powersOfTen.back();
    next.MultiplyBy(10);
    powersOfTen.push_back(next);
  }
  for (int e = -1650; e <= 1650; ++e) {
    const int j = numtext::FloorLog10Pow2(e);
    // 10^j <= 2^e < 10^(j+1); for e < 0 as 10^-(j+1) < 2^-e <= 10^-j.
    const Natural twoPower = Shifted(Natural(1), e < 0 ? -e : e);
    if (e >= 0) {
      ASSERT_LE(Compare(powersOfTen[static_cast<std::size_t>(j)], twoPower), 0) << "e " << e;
      ASSERT_GT(Compare(powersOfTen[static_cast<std::size_t>(j + 1)], twoPower), 0) << "e " << e;
    } else {
      ASSERT_LT(Compare(powersOfTen[static_cast<std::size_t>(-(j + 1))], twoPower), 0) << "e " << e;
      ASSERT_GE(Compare(powersOfTen[static_cast<std::size_t>(-j)], twoPower), 0) << "e " << e;
    }
  }
}

TEST(LogarithmShortcuts, FloorLog2Pow10IsExactOnItsRange) {
  for (int e = -1233; e <= 1233; ++e) {
    const int j = numtext::FloorLog2Pow10(e);
    const Natural tenPower = Natural::PowerOf(10, e < 0 ? -e : e);
    if (e >= 0) {
      // 2^j <= 10^e < 2^(j+1).
      ASSERT_LE(Compare(Shifted(Natural(1), j), tenPower), 0) << "e " << e;
      ASSERT_GT(Compare(Shifted(Natural(1), j + 1), tenPower), 0) << "e " << e;
    } else {
      // 2^j <= 10^e < 2^(j+1)  <=>  2^-(j+1) < 10^-e <= 2^-j.
      ASSERT_LT(Compare(Shifted(Natural(1), -(j + 1)), tenPower), 0) << "e " << e;
      ASSERT_GE(Compare(Shifted(Natural(1), -j), tenPower), 0) << "e " << e;
    }
  }
}

// Carry-heavy operands (all ones, single bits, halves) and random ones.
std::vector<std::uint64_t> WideProductOperands() {
  std::vector<std::uint64_t> operands = {0,
                                         1,
                                         2,
                                         0xFFFFFFFF,
                                         0x100000000,
                                         0xFFFFFFFFFFFFFFFF,
                                         0xFFFFFFFF00000000,
                                         0x00000000FFFFFFFF,
                                         0x8000000000000000,
                                         0x8000000000000001};
  for (int bit = 0; bit < 64; ++bit) operands.push_back(1ull << bit);
  value_sets::BitSource source(0x5EED0010);
  for (int count = 0; count < 200; ++count) operands.push_back(source.Next());
  return operands;
}

TEST(MultiplyWide, PortableMatchesNativeAndExact) {
  const std::vector<std::uint64_t> operands = WideProductOperands();
  for (const std::uint64_t left : operands) {
    for (const std::uint64_t right : operands) {
      const numtext::Uint128 portable = numtext::MultiplyWidePortable(left, right);
      const numtext::Uint128 wide = numtext::MultiplyWide(left, right);
      Natural exact(left);
      exact.Multiply(Natural(right));
      ASSERT_EQ(Compare(Natural::FromHalves(portable.high, portable.low), exact), 0)
          << std::hex << "0x" << left << " * 0x" << right << ": portable 0x" << portable.high << "_" << portable.low;
      ASSERT_TRUE(wide.high == portable.high && wide.low == portable.low)
          << std::hex << "0x" << left << " * 0x" << right << ": wide 0x" << wide.high << "_" << wide.low
          << ", portable 0x" << portable.high << "_" << portable.low;
    }
  }
}

// left x right = top x 2^64 + (left x right.low mod 2^64) exactly: the top
// 128 bits are the product's, with every carry of the dropped word.
TEST(MultiplyTop128, IsTheExactProductWithoutItsLowestWord) {
  const std::vector<std::uint64_t> operands = WideProductOperands();
  const std::uint64_t lowWords[] = {0, 1, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFF, 0xFFFFFFFF00000001};
  for (const std::uint64_t left : operands) {
    for (const std::uint64_t high : operands) {
      for (const std::uint64_t low : lowWords) {
        const numtext::Uint128 top = numtext::MultiplyTop128(left, numtext::Uint128{high, low});
        Natural exact(left);
        exact.Multiply(Natural::FromHalves(high, low));
        Natural rebuilt = Shifted(Natural::FromHalves(top.high, top.low), 64);
        rebuilt.Add(Natural(left * low));
        ASSERT_EQ(Compare(rebuilt, exact), 0)
            << std::hex << "0x" << left << " * 0x" << high << "_" << low << ": top 0x" << top.high << "_" << top.low;
      }
    }
  }
}

// The fixed-storage integer through identities that cross limb boundaries
// and carry or borrow through long runs of ones.
TEST(FixedNatural, ShiftMultiplyDivideSubtractIdentities) {
  const std::uint64_t starts[] = {1, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000, 0x123456789ABCDEF};
  for (const std::uint64_t start : starts) {
    for (int shift = 0; shift <= 700; shift += 13) {
      // (x << a) << b == x << (a + b), and shifting back by ones restores x.
      ExactNatural twoSteps(start);
      twoSteps.ShiftLeft(shift / 2);
      twoSteps.ShiftLeft(shift - shift / 2);
      ExactNatural oneStep(start);
      oneStep.ShiftLeft(shift);
      ASSERT_EQ(Compare(twoSteps, oneStep), 0) << "start " << start << ", shift " << shift;
      for (int step = 0; step < shift; ++step) oneStep.ShiftRightOne();
      ASSERT_EQ(Compare(oneStep, ExactNatural(start)), 0) << "start " << start << ", shift " << shift;

      // x * 5^n by 5^13 steps equals x * 5 * ... * 5.
      ExactNatural byPower(start);
      byPower.ShiftLeft(shift % 64);
      ExactNatural byFives = byPower;
      byPower.MultiplyByPowerOfFive(shift / 2);
      for (int step = 0; step < shift / 2; ++step) byFives.MultiplyBy(5);
      ASSERT_EQ(Compare(byPower, byFives), 0) << "start " << start << ", shift " << shift;

      // (x << 31) - x == x * (2^31 - 1): a borrow through every limb.
      ExactNatural difference = byPower;
      difference.ShiftLeft(31);
      difference.Subtract(byPower);
      ExactNatural product = byPower;
      product.MultiplyBy(0x7FFFFFFF);
      ASSERT_EQ(Compare(difference, product), 0) << "start " << start << ", shift " << shift;
      // Dividing it back leaves x and no remainder; x * 2^31 - 1 divided by
      // 2^31 leaves x - 1 and 2^31 - 1 (a borrow, then a remainder in
      // every step of the division).
      ExactNatural quotient = product;
      ASSERT_EQ(quotient.DivideBy(0x7FFFFFFF), 0u) << "start " << start << ", shift " << shift;
      ASSERT_EQ(Compare(quotient, byPower), 0) << "start " << start << ", shift " << shift;
      const ExactNatural one(1);
      ExactNatural belowShifted = byPower;
      belowShifted.ShiftLeft(31);
      belowShifted.Subtract(one);
      ASSERT_EQ(belowShifted.DivideBy(0x80000000u), 0x7FFFFFFFu) << "start " << start << ", shift " << shift;
      ExactNatural belowStart = byPower;
      belowStart.Subtract(one);
      ASSERT_EQ(Compare(belowShifted, belowStart), 0) << "start " << start << ", shift " << shift;
      // The long division by a FixedNatural: x * (2^31 - 1) by x leaves
      // 2^31 - 1 and nothing; x * 2^31 - 1 by x leaves 2^31 - 1 and x - 1.
      ExactNatural multiple = product;
      ASSERT_EQ(multiple.DivideKeepingRemainder(byPower, 31), 0x7FFFFFFFu)
          << "start " << start << ", shift " << shift;
      ASSERT_EQ(Compare(multiple, ExactNatural()), 0) << "start " << start << ", shift " << shift;
      ExactNatural belowMultiple = byPower;
      belowMultiple.ShiftLeft(31);
      belowMultiple.Subtract(one);
      ASSERT_EQ(belowMultiple.DivideKeepingRemainder(byPower, 32), 0x7FFFFFFFu)
          << "start " << start << ", shift " << shift;
      ASSERT_EQ(Compare(belowMultiple, belowStart), 0) << "start " << start << ", shift " << shift;
      ASSERT_LT(Compare(byPower, difference), 0);
      ASSERT_GT(Compare(difference, byPower), 0);
    }
  }
}

}  // namespace
