// A small, readable reference for the result text, for the tests only.
//
// It works on exact decimal strings: the binary64 value is printed exactly
// (every digit of m * 2^e, by schoolbook arithmetic on a vector of limbs),
// and every rounding is done on those strings with the rules the result
// format states, one step at a time. It shares no code with numtext/.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// A natural number, least significant 32-bit limb first, no leading zero limb.
class Natural {
 public:
  explicit Natural(std::uint64_t value = 0) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }

  static Natural PowerOf(std::uint32_t base, int exponent) {
    Natural result(1);
    for (int step = 0; step < exponent; ++step) result.MultiplyBy(base);
    return result;
  }

  static Natural FromHalves(std::uint64_t high, std::uint64_t low) {
    Natural result(high);
    result.ShiftLeft(64);
    result.Add(Natural(low));
    return result;
  }

  bool IsZero() const { return limbs_.empty(); }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }

  void Multiply(const Natural& other) {
    std::vector<std::uint32_t> product(limbs_.size() + other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
        const std::uint64_t sum = static_cast<std::uint64_t>(limbs_[i]) * other.limbs_[j] + product[i + j] + carry;
        product[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      product[i + other.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    limbs_ = product;
    Trim();
  }

  void Add(const Natural& other) {
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t sum =
          static_cast<std::uint64_t>(limbs_[i]) + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void ShiftLeft(int bits) {
    for (; bits >= 32; bits -= 32) limbs_.insert(limbs_.begin(), 0u);
    if (bits > 0) MultiplyBy(1u << bits);
    Trim();
  }

  // Divides in place and returns the remainder.
  std::uint32_t DivideBy(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    Trim();
    return static_cast<std::uint32_t>(remainder);
  }

  std::string ToDecimal() const {
    if (IsZero()) return "0";
    Natural copy = *this;
    std::string digits;
    while (!copy.IsZero()) digits.push_back(static_cast<char>('0' + copy.DivideBy(10)));
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

  friend int Compare(const Natural& left, const Natural& right) {
    if (left.limbs_.size() != right.limbs_.size()) return left.limbs_.size() < right.limbs_.size() ? -1 : 1;
    for (std::size_t i = left.limbs_.size(); i-- > 0;) {
      if (left.limbs_[i] != right.limbs_[i]) return left.limbs_[i] < right.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// The exact decimal value of a finite non-zero |value|: all its significant
// digits, and the point position p with |value| = 0.digits * 10^p.
struct ExactDecimal {
  bool negative;
  std::string digits;
  int pointPosition;
};

inline ExactDecimal ExactDecimalOf(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t significand = bits & 0xFFFFFFFFFFFFFull;
  int exponent = -1074;
  if (biased != 0) {
    significand |= 1ull << 52;
    exponent = biased - 1075;
  }
  // m * 2^e = m * 5^-e / 10^-e for e < 0.
  Natural scaled(significand);
  int decimalShift = 0;
  if (exponent >= 0) {
    scaled.ShiftLeft(exponent);
  } else {
    scaled.Multiply(Natural::PowerOf(5, -exponent));
    decimalShift = exponent;
  }
  std::string digits = scaled.ToDecimal();
  const int pointPosition = static_cast<int>(digits.size()) + decimalShift;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return ExactDecimal{(bits >> 63) != 0, digits, pointPosition};
}

// Adds one to the last character of a digit string, carrying; returns true
// when the carry passes the first character (the string is then all zeros).
inline bool IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

struct Expansion {
  bool negative;
  int pointPosition;
  std::string digitText;
};

inline bool IsNonFiniteBits(std::uint64_t bits) { return ((bits >> 52) & 0x7FF) == 0x7FF; }

// The 17-digit expansion, as the format describes it: the first 18 digits
// of the exact value, cut off; half up on the 18th; trailing zeros dropped.
inline Expansion ExpansionOf(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  if (IsNonFiniteBits(bits)) {
    const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
    const bool negative = (bits >> 63) != 0;
    if (fraction == 0) return Expansion{negative, 1, "1#INF"};
    if (bits == 0xFFF8000000000000ull) return Expansion{true, 1, "1#IND"};
    return Expansion{negative, 1, "1#QNAN"};
  }
  if ((bits << 1) == 0) return Expansion{false, 0, "0"};
  const ExactDecimal exact = ExactDecimalOf(value);
  std::string eighteen = exact.digits.substr(0, 18);
  eighteen.resize(18, '0');
  std::string seventeen = eighteen.substr(0, 17);
  int pointPosition = exact.pointPosition;
  if (eighteen[17] >= '5' && IncrementDigits(seventeen)) {
    seventeen.assign(1, '1');
    ++pointPosition;
  }
  while (seventeen.size() > 1 && seventeen.back() == '0') seventeen.pop_back();
  return Expansion{exact.negative, pointPosition, seventeen};
}

// The result text of an expansion, step by step on strings.
inline std::string FormatExpansion(Expansion e, std::int64_t requested) {
  const bool nonFinite = e.digitText.size() > 1 && e.digitText[1] == '#';
  long digits = static_cast<long>(std::clamp<std::int64_t>(requested, 1, 1016));
  if (nonFinite) digits = std::max<long>(digits, static_cast<long>(e.digitText.size()));

  // Rounds the digit text to n characters (padding with zeros), half up on
  // character n + 1; a carry past the first gives "1" and n zeros.
  auto roundTo = [&e](long n) {
    std::string text =
        e.digitText.substr(0, static_cast<std::size_t>(std::min<long>(n, static_cast<long>(e.digitText.size()))));
    text.resize(static_cast<std::size_t>(n), '0');
    if (static_cast<long>(e.digitText.size()) > n && e.digitText[static_cast<std::size_t>(n)] >= '5' &&
        IncrementDigits(text)) {
      text.assign(static_cast<std::size_t>(n) + 1, '0');
      text[0] = '1';
      ++e.pointPosition;
    }
    return text;
  };

  std::string text = e.negative ? "-" : "";
  if (e.pointPosition >= 0 && e.pointPosition <= digits) {
    const long fraction = digits - e.pointPosition;
    const std::string rounded = roundTo(e.pointPosition + fraction);
    if (e.pointPosition == 0) {
      text.append("0");
    } else {
      text.append(rounded, 0, static_cast<std::size_t>(e.pointPosition));
    }
    if (fraction > 0) text.append(".").append(rounded, static_cast<std::size_t>(e.pointPosition));
  } else {
    const std::string rounded = roundTo(digits);
    text.append(rounded, 0, 1);
    if (digits > 1) text.append(".").append(rounded, 1, static_cast<std::size_t>(digits - 1));
    const int exponent = e.pointPosition - 1;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text += exponent < 0 ? "e-" : "e+";
    text.push_back(static_cast<char>('0' + magnitude / 100));
    text.push_back(static_cast<char>('0' + magnitude / 10 % 10));
    text.push_back(static_cast<char>('0' + magnitude % 10));
  }

  // The run of zeros before the exponent field (or the end), after the point.
  const std::size_t point = text.find('.');
  if (point != std::string::npos) {
    std::size_t fractionEnd = text.find('e', point);
    if (fractionEnd == std::string::npos) fractionEnd = text.size();
    std::size_t cut = fractionEnd;
    while (cut > point + 1 && text[cut - 1] == '0') --cut;
    text.erase(cut, fractionEnd - cut);
  }
  return text;
}

inline std::string FormatText(double value, std::int64_t requested) {
  return FormatExpansion(ExpansionOf(value), requested);
}

}  // namespace reference
