// The benchmarks' inputs, made from fixed seeds (see workloads.h).
#include "workloads.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>

namespace bench {
namespace {

// One seed per workload, so adding a workload never changes another.
constexpr std::uint64_t kScriptSeed = 0x5C819701;
constexpr std::uint64_t kSeventeenDigitSeed = 0x17D1617;
constexpr std::uint64_t kLengthSeed = 0x1E6A7;
constexpr std::uint64_t kBitPatternSeed = 0xB175;
constexpr std::uint64_t kDecadeSeed = 0xDECADE;

// A number in [0, bound) from one raw word (bound far below 2^32, so the
// bias of the multiply-shift is far below anything a benchmark sees).
std::uint32_t Below(std::mt19937_64& random, std::uint32_t bound) {
  return static_cast<std::uint32_t>(((random() >> 32) * bound) >> 32);
}

// A finite binary64 value from the raw words, uniform over bit patterns.
double FiniteFromBits(std::mt19937_64& random) {
  for (;;) {
    double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) return value;
  }
}

}  // namespace

void TextSet::Add(const std::string& text) {
  offsets_.push_back(storage_.size());
  lengths_.push_back(text.size());
  storage_.insert(storage_.end(), text.begin(), text.end());
  storage_.push_back('\0');
}

std::vector<const char*> TextSet::Pointers() const {
  std::vector<const char*> pointers;
  pointers.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) pointers.push_back(text(i));
  return pointers;
}

TextSet ScriptTexts() {
  TextSet texts;
  for (const char* example : {"10", "3.5", "-0.25", "1e3", "123.456"}) texts.Add(example);
  std::mt19937_64 random(kScriptSeed);
  char text[32];
  while (texts.size() < kWorkloadSize) {
    switch (Below(random, 5)) {
      case 0:  // a counter or a size: "10", "250"
        std::snprintf(text, sizeof text, "%u", Below(random, 1000));
        break;
      case 1:  // a small amount with one or two decimals: "3.5", "12.75"
        std::snprintf(text, sizeof text, "%u.%u", Below(random, 100), 1 + Below(random, 99));
        break;
      case 2:  // a negative fraction: "-0.25"
        std::snprintf(text, sizeof text, "-0.%u", 1 + Below(random, 99));
        break;
      case 3: {  // a power of ten or a short scientific form: "1e3", "2.5e-4"
        unsigned lead = 1 + Below(random, 9);
        unsigned tenths = Below(random, 10);
        int exponent = static_cast<int>(Below(random, 19)) - 9;
        if (tenths == 0) {
          std::snprintf(text, sizeof text, "%ue%d", lead, exponent);
        } else {
          std::snprintf(text, sizeof text, "%u.%ue%d", lead, tenths, exponent);
        }
        break;
      }
      default:  // three decimals: "123.456"
        std::snprintf(text, sizeof text, "%u.%03u", Below(random, 1000), Below(random, 1000));
        break;
    }
    texts.Add(text);
  }
  return texts;
}

TextSet SeventeenDigitTexts() {
  TextSet texts;
  std::mt19937_64 random(kSeventeenDigitSeed);
  char text[40];
  while (texts.size() < kWorkloadSize) {
    std::snprintf(text, sizeof text, "%.16e", FiniteFromBits(random));
    texts.Add(text);
  }
  return texts;
}

TextSet TextsOfLength(std::size_t length) {
  TextSet texts;
  std::mt19937_64 random(kLengthSeed + length);
  while (texts.size() < kWorkloadSize) {
    std::string text(1, static_cast<char>('1' + Below(random, 9)));
    text += '.';
    while (text.size() < length) text += static_cast<char>('0' + Below(random, 10));
    texts.Add(text);
  }
  return texts;
}

std::vector<double> RandomBitPatternValues() {
  std::mt19937_64 random(kBitPatternSeed);
  std::vector<double> values;
  values.reserve(kWorkloadSize);
  while (values.size() < kWorkloadSize) values.push_back(FiniteFromBits(random));
  return values;
}

std::vector<double> DecadeValues() {
  constexpr double kDecadeBase[] = {0.1, 1.0, 10.0, 100.0, 1e3, 1e4, 1e5};
  constexpr std::uint32_t kDecades = sizeof kDecadeBase / sizeof kDecadeBase[0];
  std::mt19937_64 random(kDecadeSeed);
  std::vector<double> values;
  values.reserve(kWorkloadSize);
  while (values.size() < kWorkloadSize) {
    // 53 random bits give a fraction in [0, 1), so the significand lies in [1, 10).
    double fraction = std::ldexp(static_cast<double>(random() >> 11), -53);
    double value = (1.0 + 9.0 * fraction) * kDecadeBase[Below(random, kDecades)];
    if (value >= 0.1 && value < 1e6) values.push_back(value);
  }
  return values;
}

}  // namespace bench
