// ParseReal the long way, through its extended scaling, step by step and
// slowly, for differential tests: a byte-at-a-time state machine filling a
// digit array, the 25-digit rule, trailing zeros, D as five 16-bit limbs,
// the cut to 64 bits, one factor per octal digit of the exponent, the
// product of the fifteen kept limb products with its normalisation and
// half-even rounding on 16 guard bits, and the final rounding with exact
// halves toward zero, read off bit by bit.
//
// Shares no code with the conversion: even its factors it computes itself,
// each the exact power of ten (parse_reference.h's Natural) rounded to the
// nearest 80-bit significand, and extended_factors_test checks that they
// equal the module's table entry for entry. No shortcut: every text takes
// every step.
#pragma once

#include <bit>
#include <cstdint>

#include "parse_reference.h"

namespace parse_reference {

// A working value: significand limbs (limb[4] the most significant) and
// biased exponent; or an infinite or zero outcome.
struct PipelineValue {
  std::uint32_t limb[5] = {};  // each below 2^16
  int biasedExponent = 0;
  bool infinite = false;
  bool zero = false;

  bool Bit(int position) const { return ((limb[position / 16] >> (position % 16)) & 1) != 0; }

  friend bool operator==(const PipelineValue&, const PipelineValue&) = default;
};

// A value of the module's own form (an ExtendedValue: significandHigh,
// significandLow, biasedExponent), for comparisons with the module.
template <typename Extended>
PipelineValue PipelineFromTable(const Extended& factor) {
  PipelineValue value;
  value.limb[0] = factor.significandLow;
  for (int i = 1; i < 5; ++i)
    value.limb[i] = static_cast<std::uint32_t>(factor.significandHigh >> (16 * (i - 1))) & 0xFFFF;
  value.biasedExponent = factor.biasedExponent;
  return value;
}

// 10^decimalExponent rounded to the nearest value with an 80-bit
// significand. The exact value is numerator / denominator x 2^decimalExponent
// with 5^n above or below the line (n = |decimalExponent|); the significand
// is the quotient of numerator x 2^shift by denominator, for the shift that
// gives it 80 bits, rounded on twice the remainder against the divisor (a
// tie would go up; the table test shows that no factor lies on one).
inline PipelineValue PipelineFactor(int decimalExponent) {
  const Natural five = Natural::PowerOfFive(decimalExponent < 0 ? -decimalExponent : decimalExponent);
  const Natural numerator = decimalExponent < 0 ? Natural(1) : five;
  const Natural denominator = decimalExponent < 0 ? five : Natural(1);
  // With a and b the bit lengths of numerator and denominator, their ratio
  // lies in (2^(a - b - 1), 2^(a - b + 1)): at shift 79 - (a - b) the
  // quotient lies in (2^78, 2^80), and below 2^79 the next shift is taken.
  int shift = 79 - (numerator.BitLength() - denominator.BitLength());
  Natural quotient, remainder, divisor;
  for (;; ++shift) {
    remainder = shift >= 0 ? numerator.ShiftedLeft(shift) : numerator;
    divisor = shift >= 0 ? denominator : denominator.ShiftedLeft(-shift);
    quotient = Natural();
    for (int bit = 79; bit >= 0; --bit) {  // long division, one quotient bit at a time
      const Natural part = divisor.ShiftedLeft(bit);
      quotient = quotient.ShiftedLeft(1);
      if (remainder >= part) {
        remainder = remainder - part;
        quotient = quotient + Natural(1);
      }
    }
    if (quotient.BitLength() == 80) break;
  }
  if (remainder.ShiftedLeft(1) >= divisor) quotient = quotient + Natural(1);
  if (quotient.BitLength() == 81) {  // rounded up to 2^80
    quotient = quotient.ShiftedRight(1);
    --shift;
  }
  PipelineValue value;
  for (int i = 0; i < 5; ++i) value.limb[i] = static_cast<std::uint32_t>(quotient.BitsAt(16 * i, 16));
  value.biasedExponent = 16383 + 79 + decimalExponent - shift;  // value = quotient x 2^(exponent - shift)
  return value;
}

// The factors the scaling multiplies by, computed once: [k][d] holds
// 10^(d x 8^k) or 10^-(d x 8^k) for d = 1 to 7 and k = 0 to 3, and for d = 1
// and k = 4 (an exponent up to 5200 has five octal digits, the first a 1).
struct PipelineFactorTable {
  static constexpr int kOctalPlaces = 5;
  PipelineValue positive[kOctalPlaces][8];
  PipelineValue negative[kOctalPlaces][8];
};

inline const PipelineFactorTable& PipelineFactors() {
  static const PipelineFactorTable table = [] {
    PipelineFactorTable built;
    for (int k = 0, place = 1; k < PipelineFactorTable::kOctalPlaces; ++k, place *= 8) {
      for (int d = 1; d <= (k < 4 ? 7 : 1); ++d) {
        built.positive[k][d] = PipelineFactor(d * place);
        built.negative[k][d] = PipelineFactor(-d * place);
      }
    }
    return built;
  }();
  return table;
}

// The fifteen limb products with a + b >= 4 at weight 2^(16(a + b - 4)),
// normalised, rounded to 80 bits half to even on 16 guard bits.
inline PipelineValue PipelineMultiply(const PipelineValue& x, const PipelineValue& y) {
  std::uint64_t column[7] = {};
  for (int a = 0; a < 5; ++a) {
    for (int b = 0; b < 5; ++b) {
      if (a + b >= 4) column[a + b - 4] += std::uint64_t{x.limb[a]} * y.limb[b];
    }
  }
  std::uint32_t t[6] = {};  // T in 16-bit limbs, T < 2^96
  std::uint64_t carry = 0;
  for (int i = 0; i < 6; ++i) {
    carry += column[i];
    t[i] = static_cast<std::uint32_t>(carry & 0xFFFF);
    carry >>= 16;
  }
  int exponent = x.biasedExponent + y.biasedExponent - 16382;
  if ((t[5] & 0x8000) == 0) {  // shift left one bit
    for (int i = 5; i >= 0; --i) t[i] = ((t[i] << 1) | (i > 0 ? t[i - 1] >> 15 : 0)) & 0xFFFF;
    --exponent;
  }
  const std::uint32_t guard = t[0];
  PipelineValue result;
  for (int i = 0; i < 5; ++i) result.limb[i] = t[i + 1];
  if (guard > 0x8000 || (guard == 0x8000 && (result.limb[0] & 1) != 0)) {
    int i = 0;
    for (; i < 5; ++i) {
      result.limb[i] = (result.limb[i] + 1) & 0xFFFF;
      if (result.limb[i] != 0) break;
    }
    if (i == 5) {  // reached 2^80
      result.limb[4] = 0x8000;
      ++exponent;
    }
  }
  result.biasedExponent = exponent;
  if (exponent >= 32767) result.infinite = true;
  if (exponent <= 0) result.zero = true;
  return result;
}

// Binary64 bits of the positive value, nearest with exact halves toward
// zero, gradual underflow.
inline std::uint64_t PipelineRound(const PipelineValue& value) {
  const int exponent = value.biasedExponent - 16383;
  // Multiples of 2^quantum are kept: 2^(exponent - 52) when normal, else 2^-1074.
  const int quantum = exponent >= -1022 ? exponent - 52 : -1074;
  const int dropped = quantum - (exponent - 79);  // significand bits below the quantum
  if (dropped > 80) return 0;
  std::uint64_t kept = 0;
  for (int bit = 79; bit >= dropped; --bit) kept = (kept << 1) | (value.Bit(bit) ? 1 : 0);
  bool below = false;
  for (int bit = 0; bit < dropped - 1; ++bit) below = below || value.Bit(bit);
  if (value.Bit(dropped - 1) && below) ++kept;
  if (exponent < -1022) return kept;  // 2^52 is the smallest normal's pattern
  int resultExponent = exponent;
  if (kept == (std::uint64_t{1} << 53)) {
    kept >>= 1;
    ++resultExponent;
  }
  if (resultExponent > 1023) return 0x7FF0000000000000;
  return (static_cast<std::uint64_t>(resultExponent + 1023) << 52) | (kept & ((std::uint64_t{1} << 52) - 1));
}

// ParseReal's result, as binary64 bits, computed the long way.
inline std::uint64_t PipelineParse(const char* text) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
  auto isBlank = [](unsigned c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); };
  auto isDigit = [](unsigned c) { return c >= '0' && c <= '9'; };
  auto isLetter = [](unsigned c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; };
  while (isBlank(*cursor)) ++cursor;

  // The scan, one byte per step; "look again" does not advance.
  enum State {
    Start,
    AfterSign,
    LeadingZeros,
    IntegerDigits,
    AfterPoint,
    FractionDigits,
    ExponentMark,
    ExponentSign,
    ExponentZeros,
    ExponentDigits,
    Done
  };
  bool negative = false, sawDigit = false, exponentNegative = false;
  int digits[25] = {};
  int digitCount = 0;
  long long scaleAdjust = 0;
  int exponentValue = 0;
  State state = Start;
  while (state != Done) {
    const unsigned c = *cursor;
    bool consume = true;
    switch (state) {
      case Start:
      case AfterSign:
        if (c >= '1' && c <= '9') {
          state = IntegerDigits;
          consume = false;
        } else if (c == '0') {
          sawDigit = true;
          state = LeadingZeros;
        } else if (c == '.') state = AfterPoint;
        else if (state == Start && (c == '+' || c == '-')) {
          negative = c == '-';
          state = AfterSign;
        } else state = Done;
        break;
      case LeadingZeros:
        if (c == '0') {
        } else if (c >= '1' && c <= '9') {
          state = IntegerDigits;
          consume = false;
        } else if (c == '.') state = FractionDigits;
        else if (isLetter(c)) state = ExponentMark;
        else state = Done;
        break;
      case IntegerDigits:
        if (isDigit(c)) {
          sawDigit = true;
          if (digitCount < 25) digits[digitCount++] = static_cast<int>(c - '0');
          else ++scaleAdjust;
        } else if (c == '.') state = FractionDigits;
        else if (isLetter(c)) state = ExponentMark;
        else state = Done;
        break;
      case AfterPoint:
        if (isDigit(c)) {
          state = FractionDigits;
          consume = false;
        } else state = Done;
        break;
      case FractionDigits:
        if (isDigit(c)) {
          sawDigit = true;
          if (c == '0' && digitCount == 0) --scaleAdjust;
          else if (digitCount < 25) {
            digits[digitCount++] = static_cast<int>(c - '0');
            --scaleAdjust;
          }
        } else if (isLetter(c)) state = ExponentMark;
        else state = Done;
        break;
      case ExponentMark:
      case ExponentSign:
        if (c >= '1' && c <= '9') {
          state = ExponentDigits;
          consume = false;
        } else if (c == '0') state = ExponentZeros;
        else if (state == ExponentMark && (c == '+' || c == '-')) {
          exponentNegative = c == '-';
          state = ExponentSign;
        } else state = Done;
        break;
      case ExponentZeros:
        if (c == '0') {
        } else if (c >= '1' && c <= '9') {
          state = ExponentDigits;
          consume = false;
        } else state = Done;
        break;
      case ExponentDigits:
        if (isDigit(c)) {
          if (exponentValue <= 5200) exponentValue = exponentValue * 10 + static_cast<int>(c - '0');
          if (exponentValue > 5200) exponentValue = 5201;
        } else state = Done;
        break;
      case Done: break;
    }
    if (consume && state != Done) ++cursor;
  }

  const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
  if (!sawDigit) return 0;
  bool raise = false;
  if (digitCount == 25) {
    --digitCount;
    ++scaleAdjust;
    raise = digits[24] >= 5;
  }
  if (!raise) {
    while (digitCount > 0 && digits[digitCount - 1] == 0) {
      --digitCount;
      ++scaleAdjust;
    }
  }
  if (digitCount == 0) return sign;

  // D in 16-bit limbs.
  PipelineValue value;
  for (int i = 0; i < digitCount; ++i) {
    std::uint32_t carry = static_cast<std::uint32_t>(digits[i]) + (raise && i == digitCount - 1 ? 1 : 0);
    for (std::uint32_t& limb : value.limb) {
      carry += limb * 10;
      limb = carry & 0xFFFF;
      carry >>= 16;
    }
  }
  const long long e10 = exponentNegative ? scaleAdjust - exponentValue : scaleAdjust + exponentValue;
  if (e10 > 5200) return sign | 0x7FF0000000000000;
  if (e10 < -5200) return sign;

  // Normalise: bit 79 set.
  int shift = 0;
  while (!value.Bit(79)) {
    for (int i = 4; i >= 0; --i)
      value.limb[i] = ((value.limb[i] << 1) | (i > 0 ? value.limb[i - 1] >> 15 : 0)) & 0xFFFF;
    ++shift;
  }
  value.biasedExponent = 16383 + 79 - shift;

  if (e10 != 0) {
    value.limb[0] = 0;  // the cut to 64 bits
    long long n = e10 < 0 ? -e10 : e10;
    for (int k = 0; n > 0; n /= 8, ++k) {
      const int d = static_cast<int>(n % 8);
      if (d == 0) continue;
      const PipelineValue& factor = e10 < 0 ? PipelineFactors().negative[k][d] : PipelineFactors().positive[k][d];
      value = PipelineMultiply(value, factor);
      if (value.infinite) return sign | 0x7FF0000000000000;
      if (value.zero) return sign;
    }
  }
  return sign | PipelineRound(value);
}

}  // namespace parse_reference
