// Generated binary64 values for the differential tests (fixed seeds).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace value_sets {

// splitmix64: a fixed, portable sequence.
class BitSource {
 public:
  explicit BitSource(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

inline double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
inline std::uint64_t ToBits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Finite values from random bit patterns (either sign, every binade).
inline std::vector<double> RandomFinite(std::size_t count, std::uint64_t seed) {
  BitSource source(seed);
  std::vector<double> values;
  while (values.size() < count) {
    const std::uint64_t bits = source.Next();
    if (((bits >> 52) & 0x7FF) != 0x7FF) values.push_back(FromBits(bits));
  }
  return values;
}

// Values whose exact decimal expansion has exactly 18 significant digits,
// the last a 5: halfway between two 17-digit candidates. They are m * 2^-n
// with odd m < 2^53 and 10^17 <= m * 5^n < 10^18, which needs 2 <= n <= 25;
// `perExponent` of them for each n (all of them where there are fewer).
inline std::vector<double> ExactHalfwayPoints(std::size_t perExponent, std::uint64_t seed) {
  BitSource source(seed);
  std::vector<double> values;
  std::uint64_t powerOfFive = 25;
  for (int n = 2; n <= 25; ++n, powerOfFive *= 5) {
    const std::uint64_t lowest = (100000000000000000ull + powerOfFive - 1) / powerOfFive;
    std::uint64_t highest = 999999999999999999ull / powerOfFive;
    if (highest >= (1ull << 53)) highest = (1ull << 53) - 1;
    const std::uint64_t oddCount = (highest + 1) / 2 - lowest / 2;  // odd numbers in [lowest, highest]
    const std::uint64_t firstOdd = lowest | 1;
    for (std::size_t index = 0; index < perExponent && index < oddCount; ++index) {
      const std::uint64_t pick = oddCount <= perExponent ? index : source.Below(oddCount);
      const double value = std::ldexp(static_cast<double>(firstOdd + 2 * pick), -n);
      values.push_back(index % 2 == 0 ? value : -value);
    }
  }
  return values;
}

// Each value with the two binary64 values next to it.
inline std::vector<double> WithNeighbours(const std::vector<double>& values) {
  std::vector<double> result;
  for (const double value : values) {
    const std::uint64_t bits = ToBits(value);
    result.push_back(value);
    if ((bits & 0x7FFFFFFFFFFFFFFFull) != 0) result.push_back(FromBits(bits - 1));
    if ((bits & 0x7FFFFFFFFFFFFFFFull) != 0x7FEFFFFFFFFFFFFFull) result.push_back(FromBits(bits + 1));
  }
  return result;
}

// Every power of two from 2^-1074 to 2^1023, and the binary64 value nearest
// every power of ten from 1e-323 to 1e308 (from its bits' neighbours too).
inline std::vector<double> PowersOfTwoAndTen() {
  std::vector<double> values;
  for (int exponent = -1074; exponent <= 1023; ++exponent) values.push_back(std::ldexp(1.0, exponent));
  for (int exponent = -323; exponent <= 308; ++exponent) {
    values.push_back(std::pow(10.0, exponent));  // within an ulp of 10^exponent
  }
  return WithNeighbours(values);
}

// Values at the edges of the binary64 range and of the 17-digit carries.
inline std::vector<double> Extremes() {
  return WithNeighbours({FromBits(1), FromBits(0x000FFFFFFFFFFFFF), FromBits(0x0010000000000000),
                         FromBits(0x7FEFFFFFFFFFFFFF), 1.0, 0.1, 9.999999999999999e22, 0.9999999999999999,
                         99999999999999999.0, 0.09999999999999999, 9007199254740993.0});
}

}  // namespace value_sets
