// ParseReal against glibc's strtod, which rounds every text correctly, on
// generated texts with fixed seeds. The two must agree, except that
// ParseReal may be one unit in the last place away where the text's exact
// value lies at or next to the midpoint between the two results. "Next to"
// is decided exactly, with integer arithmetic, from the error the working
// arithmetic can make: 2^-18 of a unit for texts of up to 19 significant
// digits, 2^-9 of a unit for longer ones (cut to 64 bits before scaling).
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "numtext/parse.h"
#include "parse_reference.h"

namespace {

using parse_reference::Natural;
using parse_reference::Scaled;

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// The exact value of a generated text, "[-]digits[.digits][e[+-]digits]".
struct TextValue {
  Natural digits;    // every mantissa digit, point removed
  int exponent = 0;  // value = digits x 10^exponent
  int significantDigits = 0;
};

TextValue ValueOfText(const std::string& text) {
  TextValue value;
  std::string digits;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      value.exponent = 0;
      for (std::size_t j = i + 1; j < text.size() && text[j] != 'e'; ++j) --value.exponent;
    } else {
      digits.push_back(text[i]);
    }
  }
  if (i < text.size()) value.exponent += std::atoi(text.c_str() + i + 1);
  const std::size_t first = digits.find_first_not_of('0');
  const std::size_t last = digits.find_last_not_of('0');
  value.significantDigits = first == std::string::npos ? 0 : static_cast<int>(last - first + 1);
  value.digits = Natural::FromDecimal(digits);
  return value;
}

// Whether the text's value lies within 2^-toleranceBits units of the
// midpoint between the adjacent finite-or-infinite magnitudes lower and
// lower + 1 (as bit patterns).
bool NextToMidpoint(const TextValue& value, std::uint64_t lowerBits, int toleranceBits) {
  const parse_reference::BinaryParts lower = parse_reference::PartsOfBits(lowerBits);
  const auto integers = parse_reference::CommonScale<3>({{
      {value.digits, value.exponent, value.exponent},
      {Natural(2 * lower.significand + 1), lower.exponent - 1, 0},
      {Natural(1), lower.exponent - toleranceBits, 0},
  }});
  return !(integers[2] < parse_reference::AbsoluteDifference(integers[0], integers[1]));
}

struct Tally {
  int texts = 0;
  int allowedDifferences = 0;
  int failures = 0;
};

void Check(const std::string& text, Tally& tally) {
  ++tally.texts;
  const std::uint64_t actual = std::bit_cast<std::uint64_t>(numtext::ParseReal(text.c_str()));
  const std::uint64_t expected = std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr));
  if (actual == expected) return;
  const TextValue value = ValueOfText(text);
  const std::uint64_t actualMagnitude = actual & ~kSignBit, expectedMagnitude = expected & ~kSignBit;
  const bool oneUnit = (actual & kSignBit) == (expected & kSignBit) &&
                       (actualMagnitude - expectedMagnitude == 1 || expectedMagnitude - actualMagnitude == 1);
  const int toleranceBits = value.significantDigits > 19 ? 9 : 18;
  if (oneUnit && NextToMidpoint(value, std::min(actualMagnitude, expectedMagnitude), toleranceBits)) {
    ++tally.allowedDifferences;
    return;
  }
  ++tally.failures;
  ADD_FAILURE() << '"' << text << "\"\n  ParseReal 0x" << std::hex << actual << ", strtod 0x" << expected
                << (oneUnit ? " (one unit, but not next to a midpoint)" : "");
}

void RunGenerator(const char* name, int count, std::uint64_t seed,
                  const std::function<std::string(std::mt19937_64&)>& generate, Tally& tally) {
  std::mt19937_64 random(seed);
  for (int i = 0; i < count && tally.failures < 20; ++i) Check(generate(random), tally);
  std::printf("%-34s %7d texts, %5d allowed differences\n", name, tally.texts, tally.allowedDifferences);
}

std::string Format(const char* format, int precision, double value) {
  char text[128];
  std::snprintf(text, sizeof text, format, precision, value);
  return text;
}

double RandomFinite(std::mt19937_64& random) {
  for (;;) {
    const std::uint64_t bits = random();
    if (((bits >> 52) & 0x7FF) != 0x7FF) return std::bit_cast<double>(bits);
  }
}

std::string RandomDigits(std::mt19937_64& random, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + random() % 10));
  if (digits[0] == '0') digits[0] = static_cast<char>('1' + random() % 9);
  return digits;
}

int Uniform(std::mt19937_64& random, int low, int high) {
  return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
}

TEST(ParseRealDifferential, RandomValuesWith17Digits) {
  Tally tally;
  RunGenerator(
      "17 digits", 200000, 1, [](std::mt19937_64& random) { return Format("%.*e", 16, RandomFinite(random)); },
      tally);
  EXPECT_EQ(tally.failures, 0);
}

TEST(ParseRealDifferential, RandomValuesWith25To40Digits) {
  Tally tally;
  RunGenerator(
      "25 to 40 digits", 100000, 2,
      [](std::mt19937_64& random) { return Format("%.*e", Uniform(random, 24, 39), RandomFinite(random)); }, tally);
  EXPECT_EQ(tally.failures, 0);
}

TEST(ParseRealDifferential, ShortDecimals) {
  Tally tally;
  RunGenerator(
      "short decimals", 200000, 3,
      [](std::mt19937_64& random) {
    const std::string digits = RandomDigits(random, Uniform(random, 1, 8));
    const std::size_t point = static_cast<std::size_t>(Uniform(random, 0, static_cast<int>(digits.size())));
    std::string text = random() % 4 == 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i == point) text.push_back('.');
      text.push_back(digits[i]);
    }
    if (random() % 2 == 0) text += 'e' + std::to_string(Uniform(random, -25, 25));
    return text;
      },
      tally);
  EXPECT_EQ(tally.failures, 0);
}

TEST(ParseRealDifferential, ExponentsNearTheBinary64Limits) {
  Tally tally;
  RunGenerator(
      "near 1e308, 1e-308, 1e-324", 150000, 4,
      [](std::mt19937_64& random) {
    const std::string digits = RandomDigits(random, Uniform(random, 1, 30));
    static constexpr int kCentres[] = {308, -308, -324};
    const int exponent = kCentres[random() % 3] + Uniform(random, -6, 6);
    return digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
      },
      tally);
  EXPECT_EQ(tally.failures, 0);
}

// Exponents near the limit of 5200 that the digits' position offsets back
// into the binary64 range: "0.000...0ddd e+5190" and "ddd000...0 e-5190".
TEST(ParseRealDifferential, ExponentsNear5200) {
  Tally tally;
  RunGenerator(
      "exponents near +-5200", 3000, 5,
      [](std::mt19937_64& random) {
    const int exponent = Uniform(random, 5100, 5200);
    const int offset = Uniform(random, -320, 300);
    const std::string digits = RandomDigits(random, Uniform(random, 1, 22));
    if (random() % 2 == 0) {
      return "0." + std::string(static_cast<std::size_t>(exponent + offset), '0') + digits + "e+" +
             std::to_string(exponent);
    }
    return digits + std::string(static_cast<std::size_t>(exponent + offset), '0') + "e-" + std::to_string(exponent);
      },
      tally);
  EXPECT_EQ(tally.failures, 0);
}

// Midpoints between adjacent binary64 values, written exactly, cut short,
// and nudged by one digit far below: here the two parsers may part.
TEST(ParseRealDifferential, MidpointsAndTheirNeighbours) {
  Tally tally;
  std::vector<std::string> pending;
  RunGenerator(
      "midpoints and neighbours", 60000, 6,
      [&pending](std::mt19937_64& random) {
    if (pending.empty()) {
      std::uint64_t significand;
      int exponent;
      switch (random() % 4) {
        case 0:
          significand = random() >> 12;
          exponent = -1074;
          break;  // subnormal
        case 1:
          significand = (std::uint64_t{1} << 53) - 1;
          exponent = 971;
          break;  // below 2^1024
        default:
          significand = (random() >> 11) | (std::uint64_t{1} << 52);
          exponent = Uniform(random, -1074, 971);
          if (random() % 2 == 0) exponent = Uniform(random, -60, 60);  // short exact midpoints
      }
      const std::string exact = parse_reference::ExactDecimalText(Natural(2 * significand + 1), exponent - 1);
      const std::size_t mark = exact.find('e');
      const std::string digits = exact.substr(0, mark);
      const int power = std::atoi(exact.c_str() + mark + 1);
      const auto write = [](const std::string& mantissa, int tenPower) {
        return mantissa + "e" + std::to_string(tenPower);
      };
      pending.push_back(write(digits, power));
      pending.push_back(write(digits + "000000001", power - 9));
      std::string below = digits;
      std::size_t last = below.size() - 1;
      while (below[last] == '0') below[last--] = '9';
      below[last] -= 1;
      pending.push_back(write(below + "9999", power - 4));
      for (const std::size_t kept : {17, 20, 24, 25, 26, 30}) {
        if (digits.size() > kept) {
          pending.push_back(write(digits.substr(0, kept), power + static_cast<int>(digits.size() - kept)));
        }
      }
    }
    std::string text = pending.back();
    pending.pop_back();
    return text;
      },
      tally);
  EXPECT_EQ(tally.failures, 0);
  // Exact halves go toward zero and strtod's to even: half of those differ.
  EXPECT_GT(tally.allowedDifferences, 1000);
}

}  // namespace
