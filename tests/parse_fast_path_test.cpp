// The fast path of ParseReal (FastScaleAndRound) against the step-by-step
// extended scaling of parse_reference_pipeline.h: wherever it decides a
// text, it must give the extended scaling's result bit for bit.
//
// The texts: random ones of up to 19 digits at every exponent of the fast
// range and past it; cut expansions of binary64 midpoints; and texts built
// to lie a chosen distance from a midpoint, s x 2^-24 units in the last
// place (s small), on both sides of the window the fast path declines
// (2^-20 units) and of the extended scaling's error bound (below 2^-21),
// and from 2^-34 to 2^-20 units away.
// The window's width is a template parameter: narrowed to nothing, the
// decided results differ from the extended scaling on the built texts
// (the fallback is needed); widened, they still agree.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "numtext/parse.h"
#include "numtext/parse/fast_scale_and_round.h"
#include "parse_reference.h"
#include "parse_reference_pipeline.h"

namespace {

using parse_reference::Natural;

struct FastCase {
  std::uint64_t digits;
  std::int32_t e10;
  int offset = 0;          // s, for built texts
  std::string text;        // digits "e" e10
  std::uint64_t expected;  // the extended scaling's result
};

FastCase MakeCase(std::uint64_t digits, std::int32_t e10, int offset = 0) {
  FastCase c{digits, e10, offset, std::to_string(digits) + "e" + std::to_string(e10), 0};
  c.expected = parse_reference::PipelineParse(c.text.c_str());
  return c;
}

struct Outcome {
  int decided = 0;
  int differing = 0;
  int declined = 0;
};

// Runs FastScaleAndRound<windowBits> on every case. Every case is also
// parsed by ParseReal, which must agree whatever the fast path does.
template <int windowBits>
Outcome RunFastPath(const std::vector<FastCase>& cases, bool reportDifferences) {
  Outcome outcome;
  for (const FastCase& c : cases) {
    std::uint64_t bits = 0;
    if (!numtext::FastScaleAndRound<windowBits>(c.digits, c.e10, bits)) {
      ++outcome.declined;
      continue;
    }
    ++outcome.decided;
    if (bits == c.expected) continue;
    if (++outcome.differing <= 10 && reportDifferences) {
      char message[96];
      std::snprintf(message, sizeof message, "decided 0x%016" PRIx64 ", extended scaling 0x%016" PRIx64, bits,
                    c.expected);
      ADD_FAILURE() << "\"" << c.text << "\" (offset " << c.offset << "): " << message;
    }
  }
  return outcome;
}

void ExpectParseRealAgrees(const std::vector<FastCase>& cases) {
  int failures = 0;
  for (const FastCase& c : cases) {
    const std::uint64_t actual = std::bit_cast<std::uint64_t>(numtext::ParseReal(c.text.c_str()));
    if (actual != c.expected && ++failures <= 10) {
      ADD_FAILURE() << "ParseReal(\"" << c.text << "\") differs from the extended scaling";
    }
  }
  EXPECT_EQ(failures, 0);
}

std::uint64_t RandomDigits(std::mt19937_64& random) {
  const int count = 1 + static_cast<int>(random() % 19);
  std::uint64_t digits = 1 + random() % 9;
  for (int i = 1; i < count; ++i) digits = digits * 10 + random() % 10;
  return digits;
}

std::vector<FastCase> RandomCases() {
  std::mt19937_64 random(71);
  std::vector<FastCase> cases;
  for (int i = 0; i < 400000; ++i) {
    std::uint64_t digits = RandomDigits(random);
    if (i % 8 == 0) digits = 9999999999999999999u / (1 + random() % 1000);  // runs of nines and more
    if (digits == 0 || digits >= 10'000'000'000'000'000'000u) continue;
    std::int32_t e10;
    switch (i % 4) {
      case 0: e10 = static_cast<std::int32_t>(random() % 700) - 345; break;  // the range and past it
      case 1: e10 = static_cast<std::int32_t>(random() % 60) - 30; break;
      case 2: e10 = (random() % 2 ? -325 : 290) + static_cast<std::int32_t>(random() % 30); break;  // edges
      default: e10 = static_cast<std::int32_t>(random() % 640) - 292; break;
    }
    cases.push_back(MakeCase(digits, e10));
  }
  return cases;
}

// 19-digit cuts of the exact expansions of binary64 midpoints, and the
// next 19-digit numbers up and down.
std::vector<FastCase> MidpointCutCases() {
  std::mt19937_64 random(73);
  std::vector<FastCase> cases;
  for (int i = 0; i < 6000; ++i) {
    const std::uint64_t field = 1 + random() % 2046;
    const std::uint64_t fraction = random() & ((std::uint64_t{1} << 52) - 1);
    const parse_reference::BinaryParts parts = parse_reference::PartsOfBits((field << 52) | fraction);
    const std::string exact =
        parse_reference::ExactDecimalText(Natural(2 * parts.significand + 1), parts.exponent - 1);
    const std::size_t mark = exact.find('e');
    const int exponent = std::stoi(exact.substr(mark + 1));
    const std::size_t length = mark;
    const std::size_t kept = length < 19 ? length : 19;
    const std::uint64_t head = std::stoull(exact.substr(0, kept));
    const std::int32_t e10 = exponent + static_cast<std::int32_t>(length - kept);
    for (const std::uint64_t digits : {head, head + 1, head - 1}) {
      if (digits != 0 && digits < 10'000'000'000'000'000'000u) cases.push_back(MakeCase(digits, e10));
    }
  }
  return cases;
}

// a x b mod m, for m < 2^62.
std::uint64_t MultiplyModulo(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
  std::uint64_t result = 0;
  for (a %= m; b != 0; b >>= 1) {
    if ((b & 1) != 0) result = (result + a) % m;
    a = (a + a) % m;
  }
  return result;
}

// n / divisor, where divisor (below 2^62) divides n and the quotient fits
// 64 bits.
std::uint64_t DivideExactly(const Natural& n, std::uint64_t divisor) {
  std::uint64_t quotient = 0, remainder = 0;
  for (int i = n.BitLength() - 1; i >= 0; --i) {
    remainder = 2 * remainder + (n.Bit(i) ? 1 : 0);
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  EXPECT_EQ(remainder, 0u);
  return quotient;
}

// Texts D x 10^q (q <= 21, so that 4 x 5^q < 2^53) that lie exactly
// s x 2^-k units in the last place from a binary64 midpoint
// M = j x 2^(e - 53), j odd in (2^53, 2^54), for values in [2^e, 2^(e+1)).
// With c = e - 52 - k - q >= 0: D x 5^q = 2^c (j x 2^(k-1) + s), a whole
// number when j = -s x 2^-(k-1) mod 5^q; j is then picked at random among
// such odd values, for each e that keeps D within 19 digits.
std::vector<FastCase> OffsetCases(int k, const std::vector<int>& magnitudes, int rounds, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<FastCase> cases;
  std::vector<int> offsets = {0};
  for (const int magnitude : magnitudes) {
    offsets.push_back(magnitude);
    offsets.push_back(-magnitude);
  }
  for (int q = 1; q <= 21; ++q) {
    std::uint64_t five = 1;
    for (int i = 0; i < q; ++i) five *= 5;
    // 2^-1 mod 5^q is (5^q + 1) / 2.
    std::uint64_t inverse = 1;
    for (int i = 0; i < k - 1; ++i) inverse = MultiplyModulo(inverse, (five + 1) / 2, five);
    const Natural limit = Natural(10'000'000'000'000'000'000u) * Natural::PowerOfFive(q).ShiftedLeft(q);
    for (int e = q + 52 + k; !(limit < Natural(1).ShiftedLeft(e + 1)); ++e) {
      for (int round = 0; round < rounds; ++round) {
        for (const int s : offsets) {
          const std::uint64_t unsignedS = static_cast<std::uint64_t>(s < 0 ? -s : s);
          const std::uint64_t residue = MultiplyModulo(unsignedS, inverse, five);
          std::uint64_t j = s > 0 ? (five - residue) % five : residue;  // -s 2^-(k-1) mod 5^q
          if ((j & 1) == 0) j += five;                                  // odd, mod 2 x 5^q
          const std::uint64_t start = (std::uint64_t{1} << 53) + random() % ((std::uint64_t{1} << 53) - 4 * five);
          j += start - start % (2 * five);
          if (j <= (std::uint64_t{1} << 53)) j += 2 * five;
          const Natural shifted = Natural(j).ShiftedLeft(k - 1);
          const Natural scaled = s >= 0 ? shifted + Natural(unsignedS) : shifted - Natural(unsignedS);
          const Natural digits = Natural(DivideExactly(scaled, five)).ShiftedLeft(e - 52 - k - q);
          if (digits.BitLength() > 64) continue;
          const std::uint64_t d = digits.BitsAt(0, 64);
          if (d >= 10'000'000'000'000'000'000u) continue;
          cases.push_back(MakeCase(d, q, s));
        }
      }
    }
  }
  return cases;
}

const std::vector<FastCase>& Random() {
  static const std::vector<FastCase> cases = RandomCases();
  return cases;
}
const std::vector<FastCase>& MidpointCuts() {
  static const std::vector<FastCase> cases = MidpointCutCases();
  return cases;
}
// Offsets in units of 2^-24 units in the last place: on both sides of the
// window's edge (16) and of the error bound (below 8).
const std::vector<FastCase>& WindowEdges() {
  static const std::vector<FastCase> cases =
      OffsetCases(24, {1, 2, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 64, 1000}, 40, 79);
  return cases;
}
// Offsets from 2^-34 to 2^-20 units in the last place: some lie within the
// extended scaling's actual error.
const std::vector<FastCase>& NearMidpoints() {
  static const std::vector<FastCase> cases =
      OffsetCases(34, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 4096, 16384}, 40, 83);
  return cases;
}

TEST(ParseFastPath, DecidesAsTheWorkingArithmetic) {
  for (const auto* cases : {&Random(), &MidpointCuts(), &WindowEdges(), &NearMidpoints()}) {
    const Outcome outcome = RunFastPath<numtext::kWindowBits>(*cases, true);
    EXPECT_EQ(outcome.differing, 0) << "of " << outcome.decided << " decided";
    ExpectParseRealAgrees(*cases);
  }
  // Nearly every random text with a normal result and an exponent in the
  // range is decided: one lands in the window with odds of about 2^-19.
  int eligible = 0, declined = 0;
  for (const FastCase& c : Random()) {
    const std::uint64_t field = (c.expected >> 52) & 0x7FF;
    if (c.e10 < numtext::kMinTablePower || c.e10 > numtext::kMaxScalePower || field < 2 || field > 2045) continue;
    ++eligible;
    std::uint64_t bits = 0;
    if (!numtext::FastScaleAndRound(c.digits, c.e10, bits)) ++declined;
  }
  EXPECT_GT(eligible, 200000);
  EXPECT_LE(declined, eligible / 100);
}

// The built texts: within 2^-20 units of a midpoint (|s| < 16) the fast path
// declines, from just beyond (|s| > 16) it decides; at the edge the cut of
// the product may put a text either side.
TEST(ParseFastPath, DeclinesExactlyInsideTheWindow) {
  int inside = 0, outside = 0;
  for (const FastCase& c : WindowEdges()) {
    std::uint64_t bits = 0;
    const bool decided = numtext::FastScaleAndRound(c.digits, c.e10, bits);
    const int magnitude = c.offset < 0 ? -c.offset : c.offset;
    if (magnitude < 16) {
      ++inside;
      EXPECT_FALSE(decided) << c.text << " (offset " << c.offset << ")";
    } else if (magnitude > 16) {
      ++outside;
      EXPECT_TRUE(decided) << c.text << " (offset " << c.offset << ")";
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

// Without the window the fast path gives the correctly rounded value
// everywhere, and the extended scaling drops the exact halves of the
// built texts at offset 0. With a window of 2^-31 units in the last place,
// below the extended scaling's rounding of 80 bits, it still differs on
// texts that lie nearer to a midpoint than that rounding resolves. Either
// way the fallback is needed.
TEST(ParseFastPath, NarrowedWindowDiffersFromTheWorkingArithmetic) {
  EXPECT_GT(RunFastPath<0>(WindowEdges(), false).differing, 1000);
  EXPECT_GT(RunFastPath<44>(NearMidpoints(), false).differing, 1000);
}

TEST(ParseFastPath, WidenedWindowStillAgrees) {
  for (const auto* cases : {&Random(), &MidpointCuts(), &WindowEdges(), &NearMidpoints()}) {
    EXPECT_EQ(RunFastPath<60>(*cases, true).differing, 0);
    EXPECT_EQ(RunFastPath<70>(*cases, true).differing, 0);
  }
}

// The first product's form for digits that fill only N's upper half (two
// 32 x 32-bit partial products) against the whole 64 x 64-bit product: on
// every estimate of a power it meets, on carry-heavy halves and powers, and
// on random ones.
TEST(ParseFastPath, UpperHalfProductMatchesTheWholeProduct) {
  std::vector<std::uint64_t> uppers = {1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
  std::vector<std::uint64_t> powers = {
      0, 1, 0xFFFFFFFF, 0x100000000, 0x8000000000000000, 0x80000000FFFFFFFF, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFF};
  for (int bit = 0; bit < 32; ++bit) uppers.push_back(std::uint64_t{1} << bit);
  for (std::int32_t q = numtext::kMinTablePower; q <= numtext::kMaxScalePower; ++q) {
    powers.push_back(numtext::ScalePowerHigh(q).high);
  }
  std::mt19937_64 random(79);
  for (int count = 0; count < 300; ++count) uppers.push_back(random() >> 32);
  for (int count = 0; count < 300; ++count) powers.push_back(random());

  const auto check = [](std::uint64_t upper, std::uint64_t power) {
    const numtext::Uint128 halves = numtext::fast_scale_detail::MultiplyUpperHalfDigits(upper << 32, power);
    const numtext::Uint128 whole = numtext::MultiplyWide(upper << 32, power);
    return halves.high == whole.high && halves.low == whole.low;
  };
  for (const std::uint64_t upper : uppers) {
    for (const std::uint64_t power : powers) {
      ASSERT_TRUE(check(upper, power)) << std::hex << "0x" << upper << " x 2^32 times 0x" << power;
    }
  }
  for (int count = 0; count < 4000000; ++count) {
    const std::uint64_t upper = random() >> 32, power = random();
    ASSERT_TRUE(check(upper, power)) << std::hex << "0x" << upper << " x 2^32 times 0x" << power;
  }
}

}  // namespace
