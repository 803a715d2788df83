// Inputs for the benchmarks, made from fixed seeds before any timing starts.
//
// Every workload is generated from std::mt19937_64 (whose output sequence the
// C++ standard fixes) with our own mapping from raw 64-bit words to values,
// so the same inputs come out with every compiler and standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// How many inputs each workload holds; a power of two so that the timed
// loops can cycle through them with a mask.
inline constexpr std::size_t kWorkloadSize = 4096;

// NUL-terminated texts stored back to back in one block, with their lengths,
// so a timed loop walks memory in order and never touches a std::string.
class TextSet {
 public:
  void Add(const std::string& text);
  std::size_t size() const { return offsets_.size(); }
  const char* text(std::size_t i) const { return storage_.data() + offsets_[i]; }
  std::size_t length(std::size_t i) const { return lengths_[i]; }
  // Pointers into the block; valid once every text is added.
  std::vector<const char*> Pointers() const;

 private:
  std::vector<char> storage_;
  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> lengths_;
};

// (a) Short texts as installer scripts write them: "10", "3.5", "-0.25",
// "1e3", "123.456" and more of the same shapes.
TextSet ScriptTexts();

// (b) Random finite binary64 values written with 17 significant digits in
// exponent form ("-4.9406564584124654e-324").
TextSet SeventeenDigitTexts();

// Texts of exactly `length` bytes (at least 3): a digit from 1 to 9, a point
// and random digits ("1.2345" for 6).
TextSet TextsOfLength(std::size_t length);

// (c) Random finite binary64 values drawn uniformly over the bit patterns:
// both signs, subnormals included, NaNs and infinities left out.
std::vector<double> RandomBitPatternValues();

// (d) Positive values spread evenly over the decades of [0.1, 1e6): each of
// the seven decades equally often, the significand uniform within it.
std::vector<double> DecadeValues();

}  // namespace bench
