// The extended scaling of ParseReal, stage by stage:
// - MultiplyExtended against its definition evaluated on exact integers,
//   and against the exact 160-bit product, on all-ones, single-bit,
//   table-factor and random significands, at the edges of the exponent range;
// - RoundToBinary64 against glibc's correctly rounded hexadecimal strtod at
//   every exponent where binary64 changes regime.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "numtext/parse/extended_value.h"
#include "numtext/parse/multiply_extended.h"
#include "numtext/parse/extended_factors.h"
#include "numtext/parse/round_to_binary64.h"
#include "parse_reference.h"

namespace {

using numtext::ExtendedOutcome;
using numtext::ExtendedResult;
using numtext::ExtendedValue;
using numtext::kExtendedBias;
using parse_reference::Natural;

ExtendedValue MakeExtended(std::uint64_t high, std::uint16_t low, int biasedExponent) {
  ExtendedValue value;
  value.significandHigh = high;
  value.significandLow = low;
  value.biasedExponent = static_cast<std::uint16_t>(biasedExponent);
  return value;
}

Natural SignificandOf(const ExtendedValue& value) {
  return Natural(value.significandHigh).ShiftedLeft(16) + Natural(value.significandLow);
}

std::string Describe(const ExtendedValue& value) {
  char text[64];
  std::snprintf(text, sizeof text, "%016" PRIx64 ":%04x e%d", value.significandHigh, value.significandLow,
                value.biasedExponent);
  return text;
}

std::string Describe(const ExtendedResult& result) {
  switch (result.outcome) {
    case ExtendedOutcome::Infinite: return "infinite";
    case ExtendedOutcome::Zero: return "zero";
    case ExtendedOutcome::Finite: break;
  }
  return Describe(result.value);
}

// ---------------------------------------------------------------------------
// MultiplyExtended

// The definition, limb by limb, on exact integers: the products of limbs a
// and b with a + b >= 4, at weight 2^(16(a + b - 4)).
Natural KeptLimbProducts(const Natural& x, const Natural& y) {
  Natural sum;
  for (int a = 0; a < 5; ++a) {
    for (int b = 4 - a; b < 5; ++b) {
      sum = sum + Natural(x.BitsAt(16 * a, 16) * y.BitsAt(16 * b, 16)).ShiftedLeft(16 * (a + b - 4));
    }
  }
  return sum;
}

ExtendedResult ReferenceMultiply(const ExtendedValue& x, const ExtendedValue& y) {
  Natural product = KeptLimbProducts(SignificandOf(x), SignificandOf(y));
  int exponent = x.biasedExponent + y.biasedExponent - 16382;
  if (!product.Bit(95)) {
    product = product.ShiftedLeft(1);
    --exponent;
  }
  const std::uint64_t guard = product.BitsAt(0, 16);
  Natural rounded = product.ShiftedRight(16);
  if (guard > 0x8000 || (guard == 0x8000 && rounded.Bit(0))) rounded = rounded + Natural(1);
  if (rounded.BitLength() == 81) {
    rounded = Natural::PowerOfTwo(79);
    ++exponent;
  }
  ExtendedResult result;
  if (exponent >= 32767) {
    result.outcome = ExtendedOutcome::Infinite;
  } else if (exponent <= 0) {
    result.outcome = ExtendedOutcome::Zero;
  } else {
    result.value = MakeExtended(rounded.BitsAt(16, 64), static_cast<std::uint16_t>(rounded.BitsAt(0, 16)), exponent);
  }
  return result;
}

std::vector<ExtendedValue> SpecialSignificands() {
  std::vector<ExtendedValue> values;
  const std::uint64_t top = std::uint64_t{1} << 63;
  values.push_back(MakeExtended(~std::uint64_t{0}, 0xFFFF, kExtendedBias));  // all ones
  values.push_back(MakeExtended(top, 0, kExtendedBias));                     // single bit
  for (int bit = 0; bit < 79; ++bit) {                                       // one more bit
    values.push_back(bit < 16 ? MakeExtended(top, static_cast<std::uint16_t>(1u << bit), kExtendedBias)
                              : MakeExtended(top | (std::uint64_t{1} << (bit - 16)), 0, kExtendedBias));
  }
  for (int limb = 0; limb < 5; ++limb) {  // one limb all ones, the rest of the top bit alone
    values.push_back(limb == 0 ? MakeExtended(top, 0xFFFF, kExtendedBias)
                               : MakeExtended(top | (std::uint64_t{0xFFFF} << (16 * (limb - 1))), 0, kExtendedBias));
  }
  for (int i = 0; i < numtext::kFactorCount; ++i) {
    values.push_back(numtext::kExtendedFactors.positive[i]);
    values.push_back(numtext::kExtendedFactors.negative[i]);
  }
  return values;
}

// Biased exponent pairs whose sum less 16382 lies at or next to the edges
// of the working range (0 and 32767), and in its middle.
constexpr int kExponentPairs[][2] = {
    {16383, 16383}, {1, 16382},     {1, 16381}, {2, 16382},     {16383, 32765},
    {16383, 32766}, {16382, 32766}, {1, 1},     {32766, 32766},
};

void CheckMultiply(const ExtendedValue& x, const ExtendedValue& y, int& failures) {
  const Natural exact = SignificandOf(x) * SignificandOf(y);
  const Natural kept = KeptLimbProducts(SignificandOf(x), SignificandOf(y));
  const Natural exactShifted = exact.ShiftedRight(64);
  // The kept products are the exact product / 2^64 less what the ten
  // left-out products (each below 2^32, at weights up to 2^48) contribute.
  if (exactShifted < kept || exactShifted - kept > Natural(1u << 19)) {
    ADD_FAILURE() << "kept limb products stray from the exact product: " << Describe(x) << " x " << Describe(y);
    ++failures;
  }
  for (const auto& pair : kExponentPairs) {
    ExtendedValue left = x, right = y;
    left.biasedExponent = static_cast<std::uint16_t>(pair[0]);
    right.biasedExponent = static_cast<std::uint16_t>(pair[1]);
    const ExtendedResult expected = ReferenceMultiply(left, right);
    // The form in use, the portable form and (where the host has one) the
    // 128-bit form.
    const ExtendedResult forms[] = {
      numtext::MultiplyExtended(left, right),
      numtext::MultiplyExtendedLimbs(left, right),
#if defined(__SIZEOF_INT128__)
      numtext::MultiplyExtendedWide(left, right),
#endif
    };
    for (const ExtendedResult& actual : forms) {
      if (actual.outcome != expected.outcome ||
          (expected.outcome == ExtendedOutcome::Finite && !(actual.value == expected.value))) {
        ADD_FAILURE() << Describe(left) << " x " << Describe(right) << ": got " << Describe(actual) << ", expected "
                      << Describe(expected) << " (form " << (&actual - forms) << ")";
        ++failures;
      }
    }
  }
}

TEST(MultiplyExtended, MatchesItsDefinitionOnSpecialOperands) {
  const std::vector<ExtendedValue> values = SpecialSignificands();
  int failures = 0;
  for (const ExtendedValue& x : values) {
    for (const ExtendedValue& y : values) {
      CheckMultiply(x, y, failures);
      ASSERT_LT(failures, 20);
    }
  }
}

TEST(MultiplyExtended, MatchesItsDefinitionOnRandomOperands) {
  std::mt19937_64 random(20240501);
  int failures = 0;
  for (int i = 0; i < 20000; ++i) {
    // Random bits, or long runs of ones and zeros that stress the carries.
    auto significand = [&] {
      std::uint64_t high = random(), low = random();
      if (i % 3 == 1) high |= ~std::uint64_t{0} >> (random() % 64), low |= 0xFFF0;
      if (i % 3 == 2) high &= ~std::uint64_t{0} << (random() % 64);
      return MakeExtended(high | (std::uint64_t{1} << 63), static_cast<std::uint16_t>(low), kExtendedBias);
    };
    CheckMultiply(significand(), significand(), failures);
    ASSERT_LT(failures, 20);
  }
}

#if defined(__SIZEOF_INT128__)
// The 128-bit form against the portable one on many more operands than the
// exact definition can check: random bits, runs of ones and zeros, a limb
// of all ones or zeros.
TEST(MultiplyExtended, WideFormMatchesLimbFormOnManyOperands) {
  std::mt19937_64 random(20260101);
  int failures = 0;
  auto significand = [&](int i) {
    std::uint64_t high = random(), low = random();
    switch (i % 4) {
      case 1: high |= ~std::uint64_t{0} >> (random() % 64), low |= 0xFFFF; break;
      case 2: high &= ~std::uint64_t{0} << (random() % 64), low = 0; break;
      case 3: high ^= std::uint64_t{0xFFFF} << (16 * (random() % 4)); break;
      default: break;
    }
    return MakeExtended(high | (std::uint64_t{1} << 63), static_cast<std::uint16_t>(low),
                        1 + static_cast<int>(random() % 32766));
  };
  for (int i = 0; i < 2000000; ++i) {
    const ExtendedValue x = significand(i), y = significand(i / 4);
    const ExtendedResult wide = numtext::MultiplyExtendedWide(x, y);
    const ExtendedResult limbs = numtext::MultiplyExtendedLimbs(x, y);
    if (wide.outcome != limbs.outcome || (limbs.outcome == ExtendedOutcome::Finite && !(wide.value == limbs.value))) {
      ADD_FAILURE() << Describe(x) << " x " << Describe(y) << ": wide " << Describe(wide) << ", limbs "
                    << Describe(limbs);
      ASSERT_LT(++failures, 20);
    }
  }
}
#endif

// ---------------------------------------------------------------------------
// RoundToBinary64

// Nearest with exact halves toward zero equals correct rounding of a value
// a hair below: (significand - 1 + 1 - 16^-16) x 2^(exponent - 79). glibc
// reads hexadecimal texts correctly rounded.
std::uint64_t ReferenceRound(const ExtendedValue& value) {
  std::uint64_t high = value.significandHigh;
  std::uint16_t low = value.significandLow;
  if (low-- == 0) --high;
  char text[96];
  std::snprintf(text, sizeof text, "0x%016" PRIx64 "%04x.ffffffffffffffffp%d", high, low,
                value.biasedExponent - kExtendedBias - 79);
  return std::bit_cast<std::uint64_t>(std::strtod(text, nullptr));
}

std::vector<std::pair<std::uint64_t, std::uint16_t>> RoundingPatterns() {
  const std::uint64_t top = std::uint64_t{1} << 63;
  std::vector<std::pair<std::uint64_t, std::uint16_t>> patterns = {
      {~std::uint64_t{0}, 0xFFFF}, {top, 0}, {top, 1}, {~std::uint64_t{0}, 0}};
  // For every bit position p: the bit alone (an exact half where p is the
  // first dropped bit), with the lowest bit (just above the half), all
  // bits below p (just below the half), and with bit p + 1 (a half after
  // an odd kept part).
  for (int p = 0; p < 79; ++p) {
    const auto bitAt = [](int position) {
      return position < 16 ? std::pair<std::uint64_t, std::uint16_t>{0, static_cast<std::uint16_t>(1u << position)}
                           : std::pair<std::uint64_t, std::uint16_t>{std::uint64_t{1} << (position - 16), 0};
    };
    const auto [pHigh, pLow] = bitAt(p);
    const auto [nextHigh, nextLow] = bitAt(p + 1 < 79 ? p + 1 : p);
    const std::uint64_t belowHigh = pHigh == 0 ? 0 : pHigh - 1;
    const std::uint16_t belowLow = pHigh == 0 ? static_cast<std::uint16_t>(pLow - 1) : 0xFFFF;
    patterns.push_back({top | pHigh, pLow});
    patterns.push_back({top | pHigh, static_cast<std::uint16_t>(pLow | 1)});
    patterns.push_back({top | belowHigh, belowLow});
    patterns.push_back({top | pHigh | nextHigh, static_cast<std::uint16_t>(pLow | nextLow)});
    patterns.push_back({~std::uint64_t{0} ^ pHigh, static_cast<std::uint16_t>(0xFFFF ^ pLow)});
  }
  return patterns;
}

TEST(RoundToBinary64, MatchesCorrectRoundingWithHalvesDownAtEveryRegimeChange) {
  std::vector<int> exponents;                                   // unbiased: the value lies in [2^e, 2^(e+1))
  for (int e = -1100; e <= -1000; ++e) exponents.push_back(e);  // 2^-1075, 2^-1074, 2^-1022
  for (int e = -3; e <= 3; ++e) exponents.push_back(e);
  for (int e = 1000; e <= 1030; ++e) exponents.push_back(e);  // 2^1023, 2^1024
  exponents.push_back(1 - kExtendedBias);
  exponents.push_back(kExtendedBias);
  int failures = 0;
  for (const int e : exponents) {
    for (const auto& [high, low] : RoundingPatterns()) {
      const ExtendedValue value = MakeExtended(high, low, e + kExtendedBias);
      const std::uint64_t expected = ReferenceRound(value);
      const std::uint64_t actual = numtext::RoundToBinary64(value);
      if (actual != expected) {
        ADD_FAILURE() << Describe(value) << " (2^" << e << "): got 0x" << std::hex << actual << ", expected 0x"
                      << expected;
        ASSERT_LT(++failures, 20);
      }
    }
  }
}

// The regime boundaries by name, with their bits.
struct RoundingCase {
  int exponent;  // unbiased
  std::uint64_t high;
  std::uint16_t low;
  std::uint64_t expected;
  const char* reason;
};

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
constexpr RoundingCase kRoundingCases[] = {
    {-1076, ~std::uint64_t{0}, 0xFFFF, 0x0000000000000000, "just below 2^-1075: zero"},
    {-1075, kTop, 0, 0x0000000000000000, "2^-1075 is half the smallest subnormal: dropped"},
    {-1075, kTop, 1, 0x0000000000000001, "just above 2^-1075: the smallest subnormal"},
    {-1074, kTop, 0, 0x0000000000000001, "2^-1074 exactly"},
    {-1074, kTop | (kTop >> 1), 0, 0x0000000000000001, "1.5 x 2^-1074: exact half dropped, not to even 2"},
    {-1074, kTop | (kTop >> 1), 1, 0x0000000000000002, "just above 1.5 x 2^-1074: rounded up"},
    {-1073, kTop | (kTop >> 2), 0, 0x0000000000000002,
     "2.5 x 2^-1074: exact half dropped (to even would also give 2)"},
    {-1073, kTop | (kTop >> 1) | (kTop >> 2), 0, 0x0000000000000003,
     "3.5 x 2^-1074: exact half dropped, not to even 4"},
    {-1023, ~std::uint64_t{0}, 0xFFFF, 0x0010000000000000, "just below 2^-1022 rounds up to the smallest normal"},
    {-1023, ~std::uint64_t{0} << 12, 0, 0x000FFFFFFFFFFFFF, "the largest subnormal exactly"},
    {-1023, (~std::uint64_t{0} << 12) | (std::uint64_t{1} << 11), 0, 0x000FFFFFFFFFFFFF,
     "largest subnormal + half: dropped"},
    {-1023, (~std::uint64_t{0} << 12) | (std::uint64_t{1} << 11), 1, 0x0010000000000000,
     "largest subnormal + above half: smallest normal"},
    {-1022, kTop, 0, 0x0010000000000000, "2^-1022 exactly"},
    {0, kTop | (std::uint64_t{1} << 10), 0, 0x3FF0000000000000, "1 + half unit: dropped"},
    {0, kTop | (std::uint64_t{1} << 10), 1, 0x3FF0000000000001, "1 + half unit + 2^-79: rounded up"},
    {0, kTop | (std::uint64_t{3} << 10), 0, 0x3FF0000000000001, "odd + half: dropped, not to even"},
    {1023, ~std::uint64_t{0} << 11, 0, 0x7FEFFFFFFFFFFFFF, "the largest finite value"},
    {1023, (~std::uint64_t{0} << 11) | (std::uint64_t{1} << 10), 0, 0x7FEFFFFFFFFFFFFF, "largest + half: dropped"},
    {1023, (~std::uint64_t{0} << 11) | (std::uint64_t{1} << 10), 1, 0x7FF0000000000000,
     "largest + above half: infinity"},
    {1024, kTop, 0, 0x7FF0000000000000, "2^1024: infinity"},
};

TEST(RoundToBinary64, NamedBoundaries) {
  for (const RoundingCase& c : kRoundingCases) {
    const ExtendedValue value = MakeExtended(c.high, c.low, c.exponent + kExtendedBias);
    EXPECT_EQ(numtext::RoundToBinary64(value), c.expected) << c.reason << ": " << Describe(value);
  }
}

}  // namespace
