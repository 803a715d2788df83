// ParseReal against the step-by-step extended scaling of
// parse_reference_pipeline.h, bit for bit, on generated texts with fixed
// seeds: short script texts, mantissas of 1 to 30 digits at every exponent
// including the edges of the scaling range, exact midpoints between
// binary64 values and their neighbours, the subnormal and overflow edges,
// and texts of random syntax bytes. Any difference is a fault: both sides
// compute the same defined arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>

#include "numtext/parse.h"
#include "parse_reference.h"
#include "parse_reference_pipeline.h"

namespace {

struct Tally {
  long texts = 0;
  int failures = 0;
};

void Check(const std::string& text, Tally& tally) {
  ++tally.texts;
  const std::uint64_t actual = std::bit_cast<std::uint64_t>(numtext::ParseReal(text.c_str()));
  const std::uint64_t expected = parse_reference::PipelineParse(text.c_str());
  if (actual == expected) return;
  if (++tally.failures <= 20) {
    char bits[80];
    std::snprintf(bits, sizeof bits, "got 0x%016" PRIx64 ", expected 0x%016" PRIx64, actual, expected);
    ADD_FAILURE() << "\"" << text << "\": " << bits;
  }
}

std::string RandomDigits(std::mt19937_64& random, int count, bool nonZeroFirst) {
  std::string digits;
  for (int i = 0; i < count; ++i) {
    const unsigned low = i == 0 && nonZeroFirst ? 1 : 0;
    digits.push_back(static_cast<char>('0' + low + random() % (10 - low)));
  }
  return digits;
}

// digits with a point after position point (0 to size; size: none), a sign
// and an exponent.
std::string Compose(const std::string& digits, std::size_t point, const char* sign, long exponent,
                    bool withExponent) {
  std::string text = sign;
  text += digits.substr(0, point);
  if (point < digits.size()) text.append(".").append(digits, point);
  if (withExponent) text.append("e").append(std::to_string(exponent));
  return text;
}

TEST(ParsePipeline, ScriptTexts) {
  std::mt19937_64 random(11);
  Tally tally;
  const char* signs[] = {"", "-", "+"};
  for (int i = 0; i < 600000; ++i) {
    const int length = 1 + static_cast<int>(random() % 7);
    const std::string digits = RandomDigits(random, length, random() % 4 != 0);
    const std::size_t point = random() % 2 ? digits.size() : random() % (digits.size() + 1);
    const bool withExponent = random() % 4 == 0;
    const long exponent = static_cast<long>(random() % 41) - 20;
    Check(Compose(digits, point, signs[random() % 3], exponent, withExponent), tally);
  }
  // Every integer and every two-place fraction up to 99999.
  for (int n = 0; n < 100000; ++n) {
    Check(std::to_string(n), tally);
    std::string fraction = std::to_string(n / 100);
    Check(fraction.append(".").append(std::to_string(n % 100 + 100), 1), tally);
  }
  EXPECT_EQ(tally.failures, 0) << "of " << tally.texts << " texts";
}

TEST(ParsePipeline, LongMantissasAtEveryExponent) {
  std::mt19937_64 random(23);
  Tally tally;
  for (int i = 0; i < 1200000; ++i) {
    const int length = 1 + static_cast<int>(random() % 30);
    std::string digits = RandomDigits(random, length, true);
    if (random() % 4 == 0) {  // runs of nines or zeros that carry or get removed
      const std::size_t from = random() % digits.size();
      for (std::size_t j = from; j < digits.size(); ++j) digits[j] = random() % 2 ? '9' : '0';
      if (digits[0] == '0') digits[0] = '9';
    }
    const std::size_t point = random() % (digits.size() + 1);
    const long scale = static_cast<long>(digits.size() - point);  // fraction digits
    long e10;                                                     // the text means the integer digits x 10^e10
    switch (i % 4) {
      case 0: e10 = static_cast<long>(random() % 10601) - 5300; break;
      case 1: e10 = (random() % 2 ? 5200 : -5200) + static_cast<long>(random() % 61) - 30; break;
      case 2: e10 = static_cast<long>(random() % 701) - 350; break;
      default: e10 = static_cast<long>(random() % 41) - 20; break;
    }
    Check(Compose(digits, point, random() % 2 ? "-" : "", e10 + scale, true), tally);
  }
  EXPECT_EQ(tally.failures, 0) << "of " << tally.texts << " texts";
}

// The exact decimal expansion of a value, cut or rounded to some digits,
// and one unit of the last digit either side.
void CheckAround(const parse_reference::Natural& significand, int exponent, std::mt19937_64& random, Tally& tally) {
  const std::string exact = parse_reference::ExactDecimalText(significand, exponent);
  const std::size_t mark = exact.find('e');
  const std::string digits = exact.substr(0, mark);
  const long power = std::stol(exact.substr(mark + 1));
  auto text = [&](const std::string& kept, long dropped) {
    std::string composed(kept, 0, 1);
    composed.append(".").append(kept, 1).append("e");
    return composed.append(std::to_string(power + dropped + static_cast<long>(kept.size()) - 1));
  };
  Check(text(digits, 0), tally);
  const std::size_t cuts[] = {16, 17, 18, 19, 20, 24, 25, 26, static_cast<std::size_t>(30 + random() % 40)};
  for (std::size_t cut : cuts) {
    if (cut >= digits.size()) continue;
    const long dropped = static_cast<long>(digits.size() - cut);
    const parse_reference::Natural head = parse_reference::Natural::FromDecimal(digits.substr(0, cut));
    Check(text(head.ToDecimal(), dropped), tally);
    Check(text((head + parse_reference::Natural(1)).ToDecimal(), dropped), tally);
    if (!head.IsZero()) {
      const std::string below = (head - parse_reference::Natural(1)).ToDecimal();
      if (below.size() == static_cast<std::size_t>(cut)) Check(text(below, dropped), tally);
    }
  }
}

std::uint64_t RandomBits(std::mt19937_64& random, int fieldFrom, int fieldTo) {
  const std::uint64_t field =
      static_cast<std::uint64_t>(fieldFrom) + random() % static_cast<std::uint64_t>(fieldTo - fieldFrom + 1);
  std::uint64_t fraction = random() & ((std::uint64_t{1} << 52) - 1);
  switch (random() % 4) {
    case 0: fraction = 0; break;
    case 1: fraction = (std::uint64_t{1} << 52) - 1 - (random() % 4); break;
    default: break;
  }
  return (field << 52) | fraction;
}

// Integers D x 10^e with D of at most 19 digits and e >= 0 are rounded
// directly when D x 10^e < 2^64: at that limit and one past it (where the
// full arithmetic runs), in the forms "De", "D0...0", and with a point.
TEST(ParsePipeline, ExactIntegerEdges) {
  std::mt19937_64 random(61);
  Tally tally;
  std::uint64_t power = 1;
  for (int e = 0; e < 20; power *= 10, ++e) {
    const std::uint64_t largest = ~std::uint64_t{0} / power;
    // D x 10^e an exact midpoint between binary64 neighbours (for e <= 10):
    // an odd 54-bit multiple of 5^e, times 2^e.
    std::uint64_t midpoint = 0;
    if (e <= 10) {
      const std::uint64_t fives = power >> e;
      const std::uint64_t odd = (((std::uint64_t{1} << 53) / fives + 1) | 1) * fives;
      midpoint = odd / fives;
    }
    const std::uint64_t candidates[] = {1,
                                        2,
                                        5,
                                        9,
                                        99,
                                        largest,
                                        largest + 1,
                                        largest - 1,
                                        largest / 2,
                                        largest / 2 + 1,
                                        (std::uint64_t{1} << 53) / power + 1,
                                        random() % largest + 1,
                                        (random() % largest) | 1,
                                        midpoint,
                                        midpoint + 1,
                                        midpoint - 1,
                                        3 * midpoint};
    for (std::uint64_t digits : candidates) {
      if (digits == 0 || digits >= 10'000'000'000'000'000'000u) continue;
      const std::string text = std::to_string(digits);
      Check(text + "e" + std::to_string(e), tally);
      Check(text + std::string(static_cast<std::size_t>(e), '0'), tally);
      Check(text.substr(0, 1) + "." + text.substr(1) + "e" + std::to_string(e + static_cast<int>(text.size()) - 1),
            tally);
      Check(text + "0e" + std::to_string(e - 1), tally);
    }
  }
  EXPECT_EQ(tally.failures, 0) << "of " << tally.texts << " texts";
}

TEST(ParsePipeline, MidpointsAndNeighbours) {
  std::mt19937_64 random(37);
  Tally tally;
  for (int i = 0; i < 12000; ++i) {
    // Normal values of moderate size, and the edges: subnormal, the
    // subnormal-normal switch, the largest values.
    std::uint64_t bits;
    switch (i % 4) {
      case 0: bits = RandomBits(random, 900, 1150); break;
      case 1: bits = RandomBits(random, 0, 0); break;
      case 2: bits = RandomBits(random, 1, 3); break;
      default: bits = RandomBits(random, 2044, 2046); break;
    }
    const parse_reference::BinaryParts parts = parse_reference::PartsOfBits(bits);
    // The value itself and the midpoint above it.
    CheckAround(parse_reference::Natural(parts.significand), parts.exponent, random, tally);
    CheckAround(parse_reference::Natural(2 * parts.significand + 1), parts.exponent - 1, random, tally);
  }
  EXPECT_EQ(tally.failures, 0) << "of " << tally.texts << " texts";
}

TEST(ParsePipeline, ShortestTextsOfRandomValues) {
  std::mt19937_64 random(41);
  Tally tally;
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t bits = random() & ~(std::uint64_t{1} << 63);
    if ((bits >> 52) == 0x7FF) continue;
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", 15 + static_cast<int>(i % 3), std::bit_cast<double>(bits));
    Check(text, tally);
  }
  EXPECT_EQ(tally.failures, 0) << "of " << tally.texts << " texts";
}

// The short shape read in one pass (at most 19 mantissa digits, leading
// zeros counted) and the state machine it hands longer mantissas to, in
// the middle of the integer digits, of the leading zeros or of the fraction:
// 17 to 27 digits with a few leading zeros or about 19 of them, the point
// at every place, and exponents that saturate, written with many digits or
// none.
TEST(ParsePipeline, ShortShapeLimits) {
  std::mt19937_64 random(61);
  Tally tally;
  const char* exponents[] = {"",
                             "e",
                             "e+",
                             "E-",
                             "d5201",
                             "D-5201",
                             "e5183",
                             "e-5183",
                             "e0000000000000000000017",
                             "e99999999999",
                             "e-99999999999"};
  for (const int leadingZeros : {0, 1, 2, 3, 15, 18, 19, 20, 23}) {
    for (int length = 17; length <= 27; ++length) {
      if (length <= leadingZeros) continue;
      const std::string digits = std::string(static_cast<std::size_t>(leadingZeros), '0') +
                                 RandomDigits(random, length - leadingZeros, true);
      for (int point = 0; point <= length; ++point) {
        for (const char* exponent : exponents) {
          const std::size_t at = static_cast<std::size_t>(point);
          Check(digits.substr(0, at) + "." + digits.substr(at) + exponent, tally);
          if (at == digits.size()) Check(digits + exponent, tally);
        }
      }
    }
  }
  for (const char* text : {".", "-.", "+.e1", "-e1", "5.", "-.5e1", "0e99999", "-0.0e-7", " +12.5e1x"}) {
    Check(text, tally);
  }
  EXPECT_EQ(tally.failures, 0) << "of " << tally.texts << " texts";
}

TEST(ParsePipeline, RandomSyntax) {
  std::mt19937_64 random(53);
  Tally tally;
  const char alphabet[] = "0123456789000111..++--eEdD x\t5";
  for (int i = 0; i < 400000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 14);
    for (int j = 0; j < length; ++j) text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
    Check(text, tally);
  }
  // Longer texts, mostly digits, so that digit runs pass 19 digits before,
  // after and around the point and the scan is handed over.
  const char digitHeavy[] = "01234567890000099999.eE-+";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const int length = 18 + static_cast<int>(random() % 16);
    for (int j = 0; j < length; ++j) text.push_back(digitHeavy[random() % (sizeof digitHeavy - 1)]);
    Check(text, tally);
  }
  EXPECT_EQ(tally.failures, 0) << "of " << tally.texts << " texts";
}

}  // namespace
