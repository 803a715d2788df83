// Exact arithmetic for the parsing tests: unbounded natural numbers and
// exact comparisons of values of the form n x 2^a x 5^b.
//
// Test-only and deliberately plain (one 32-bit word at a time, heap
// allocated), so that it shares no code or shortcut with the conversion it
// checks.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parse_reference {

// An unsigned integer held as 32-bit words. No zero word may stand at the top, and zero itself is
// the empty vector. IsZero, BitLength and both comparisons rely on this, so an operation that can
// leave zero words at the top must call Trim before it returns.
class Natural {
 public:
  Natural() = default;
  explicit Natural(std::uint64_t value) {
    // Stops once the remaining value is zero, so no empty top word is stored: 0 gives no words and
    // 2^32 gives {0, 1}.
    for (; value != 0; value >>= 32) words_.push_back(static_cast<std::uint32_t>(value));
  }

  // Works from the left, so "305" passes through 3, 30 and 305. The characters must be '0' to '9',
  // as nothing is checked. Leading zeros add no words, and an empty text gives zero.
  static Natural FromDecimal(std::string_view digits) {
    Natural result;
    for (char digit : digits) {
      result.MultiplyAdd(10, static_cast<std::uint32_t>(digit - '0'));
    }
    return result;
  }

  static Natural PowerOfFive(int exponent) {
    Natural result(1);
    for (int i = 0; i < exponent; ++i) result.MultiplyAdd(5, 0);
    return result;
  }

  static Natural PowerOfTwo(int exponent) { return Natural(1).ShiftedLeft(exponent); }

  bool IsZero() const { return words_.empty(); }

  int BitLength() const {
    if (words_.empty()) return 0;
    // Each word below the top counts as 32 full bits. For 2^32 that is 32 for the lower word and 1
    // for the top, 33 in all.
    int length = 32 * static_cast<int>(words_.size() - 1);
    for (std::uint32_t top = words_.back(); top != 0; top >>= 1) ++length;
    return length;
  }

  bool Bit(int position) const {
    const std::size_t word = static_cast<std::size_t>(position) / 32;
    // The test for a negative position comes before the word is read, so positions below zero or
    // past the top give 0 and no access outside the vector.
    return position >= 0 && word < words_.size() && ((words_[word] >> (position % 32)) & 1) != 0;
  }

  // Bits [position, position + count), count <= 64.
  std::uint64_t BitsAt(int position, int count) const {
    std::uint64_t bits = 0;
    // Collects from the highest bit down. For 13 (binary 1101), position 1 and count 3 give 110,
    // which is 6. A negative position fills in zeros below the lowest bit.
    for (int i = count - 1; i >= 0; --i) bits = (bits << 1) | (Bit(position + i) ? 1 : 0);
    return bits;
  }

  // this = this x factor + addend.
  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    // The factor must not be zero, or zero words would remain at the top. A 64-bit carry is
    // enough: the largest product plus the largest carry is (2^32 - 1) x 2^32.
    std::uint64_t carry = addend;
    for (std::uint32_t& word : words_) {
      const std::uint64_t product = std::uint64_t{word} * factor + carry;
      word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words_.push_back(static_cast<std::uint32_t>(carry));
  }

  Natural ShiftedLeft(int bits) const {
    // Without this return, zero would receive the low zero words added below and no longer be
    // empty.
    if (words_.empty()) return *this;
    Natural result;
    result.words_.assign(static_cast<std::size_t>(bits / 32), 0);
    std::uint32_t carry = 0;
    const int shift = bits % 32;
    for (std::uint32_t word : words_) {
      // A shift of 0 is handled apart because moving a 32-bit word by 32 is undefined. For
      // 0x80000001 shifted by 33, one zero word is placed first, then 2 with a carry of 1, giving
      // {0, 2, 1}.
      result.words_.push_back(shift == 0 ? word : (word << shift) | carry);
      carry = shift == 0 ? 0 : word >> (32 - shift);
    }
    if (carry != 0) result.words_.push_back(carry);
    return result;
  }

  Natural ShiftedRight(int bits) const {
    Natural result;
    const std::size_t skipped = static_cast<std::size_t>(bits / 32);
    const int shift = bits % 32;
    for (std::size_t i = skipped; i < words_.size(); ++i) {
      // Joining each word with the one above it in 64 bits lets a shift of 0 through without a
      // special case. Bits moved below position 0 are dropped, so the result is rounded down.
      const std::uint64_t pair = (std::uint64_t{WordAt(i + 1)} << 32) | words_[i];
      result.words_.push_back(static_cast<std::uint32_t>(pair >> shift));
    }
    result.Trim();
    return result;
  }

  friend Natural operator+(const Natural& a, const Natural& b) {
    Natural result;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < std::max(a.words_.size(), b.words_.size()); ++i) {
      carry += std::uint64_t{a.WordAt(i)} + b.WordAt(i);
      result.words_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
    // No Trim is needed: the longer operand's top word is not zero, and if the sum there wraps to
    // zero, this carry becomes the new top.
    if (carry != 0) result.words_.push_back(static_cast<std::uint32_t>(carry));
    return result;
  }

  // a - b for a >= b.
  friend Natural operator-(const Natural& a, const Natural& b) {
    Natural result;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.words_.size(); ++i) {
      // Signed 64-bit arithmetic makes a borrow show as a negative difference. For 2^32 - 1 the
      // low word becomes 0xFFFFFFFF, and the top word becomes 1 - 0 - 1 = 0, which Trim removes.
      std::int64_t difference = std::int64_t{a.words_[i]} - b.WordAt(i) - borrow;
      borrow = difference < 0 ? 1 : 0;
      if (difference < 0) difference += std::int64_t{1} << 32;
      result.words_.push_back(static_cast<std::uint32_t>(difference));
    }
    result.Trim();
    return result;
  }

  friend Natural operator*(const Natural& a, const Natural& b) {
    Natural result;
    result.words_.assign(a.words_.size() + b.words_.size(), 0);
    for (std::size_t i = 0; i < a.words_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.words_.size(); ++j) {
        // The sum just fits: (2^32 - 1)^2 + 2 x (2^32 - 1) = 2^64 - 1.
        const std::uint64_t sum = std::uint64_t{a.words_[i]} * b.words_[j] + result.words_[i + j] + carry;
        result.words_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      // Plain assignment is enough, since no earlier row has reached this word.
      result.words_[i + b.words_.size()] = static_cast<std::uint32_t>(carry);
    }
    result.Trim();
    return result;
  }

  friend std::strong_ordering operator<=>(const Natural& a, const Natural& b) {
    // More words mean a larger number only because top words are never zero.
    if (a.words_.size() != b.words_.size()) return a.words_.size() <=> b.words_.size();
    for (std::size_t i = a.words_.size(); i-- > 0;) {
      if (a.words_[i] != b.words_[i]) return a.words_[i] <=> b.words_[i];
    }
    return std::strong_ordering::equal;
  }
  // Written out because a <=> that is not defaulted does not supply ==.
  friend bool operator==(const Natural& a, const Natural& b) { return a.words_ == b.words_; }

  std::string ToDecimal() const {
    if (words_.empty()) return "0";
    std::vector<std::uint32_t> rest = words_;
    std::string digits;
    // Each pass divides the whole number by 10 and yields its lowest digit, hence the reversal at
    // the end. The remainder stays below 10, so every quotient word fits in 32 bits.
    while (!rest.empty()) {
      std::uint64_t remainder = 0;
      for (std::size_t i = rest.size(); i-- > 0;) {
        const std::uint64_t current = (remainder << 32) | rest[i];
        rest[i] = static_cast<std::uint32_t>(current / 10);
        remainder = current % 10;
      }
      digits.push_back(static_cast<char>('0' + remainder));
      while (!rest.empty() && rest.back() == 0) rest.pop_back();
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

 private:
  std::uint32_t WordAt(std::size_t i) const { return i < words_.size() ? words_[i] : 0; }
  void Trim() {
    while (!words_.empty() && words_.back() == 0) words_.pop_back();
  }

  std::vector<std::uint32_t> words_;  // least significant first
};

// The value mantissa x 2^twos x 5^fives.
struct Scaled {
  Natural mantissa;
  // Both exponents may be negative: a factor of 10^-3 is twos = -3 and fives = -3.
  int twos = 0;
  int fives = 0;
};

// The values multiplied by one common power 2^a x 5^b that makes every one
// of them an integer: order and differences are kept.
template <std::size_t count>
std::array<Natural, count> CommonScale(const std::array<Scaled, count>& values) {
  // Starting at 0 means that only negative exponents are lifted, and positive ones are multiplied
  // out in full.
  int minTwos = 0, minFives = 0;
  for (const Scaled& value : values) {
    minTwos = std::min(minTwos, value.twos);
    minFives = std::min(minFives, value.fives);
  }
  std::array<Natural, count> integers;
  for (std::size_t i = 0; i < count; ++i) {
    // The differences cannot be negative, as PowerOfFive and ShiftedLeft require. For 3 x 2^-1 and
    // 1 x 5^-1 both minimums are -1, and the results are 15 and 2, ten times 1.5 and 0.2.
    integers[i] =
        (values[i].mantissa * Natural::PowerOfFive(values[i].fives - minFives)).ShiftedLeft(values[i].twos - minTwos);
  }
  return integers;
}

// Puts the larger value first because operator- cannot represent a negative result.
inline Natural AbsoluteDifference(const Natural& a, const Natural& b) { return a < b ? b - a : a - b; }

// The significand and binary exponent of a finite binary64 value
// (value = significand x 2^exponent, exponent >= -1074).
struct BinaryParts {
  std::uint64_t significand;
  int exponent;
};

// The sign bit is masked away, and the caller must keep out infinities and NaNs, whose field 0x7FF
// would be read as an ordinary exponent.
inline BinaryParts PartsOfBits(std::uint64_t bits) {
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) return {fraction, -1074};
  // Restores the implied top bit. 1075 is the bias 1023 plus the 52 fraction bits, so field 1 also
  // gives -1074 and joins the subnormals without a gap.
  return {fraction | (std::uint64_t{1} << 52), field - 1075};
}

// The exact decimal text ("<digits>e<exponent>") of significand x 2^exponent.
inline std::string ExactDecimalText(const Natural& significand, int exponent) {
  if (exponent >= 0) return significand.ShiftedLeft(exponent).ToDecimal() + "e0";
  // Uses 2^-k = 5^k x 10^-k, so no division is needed and no digit is lost: 3 x 2^-2 becomes 3 x
  // 25 with exponent -2, "75e-2".
  return (significand * Natural::PowerOfFive(-exponent)).ToDecimal() + "e" + std::to_string(exponent);
}

}  // namespace parse_reference
