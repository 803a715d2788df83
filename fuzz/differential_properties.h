// Differential properties: the fast 17-digit expansion against the exact
// one, and the x87 arithmetic against the portable path.
//
// The first byte of the input chooses the record (modulo 4):
// 0 expansion:   u64 value bits, u8 extra window bits (0..63 after masking)
// 2 halfway:     u64 digits, u16 exponent, u8 extra window bits: the double
//                nearest "D5e<X>" (D 17 digits, X from -341 to 310) and its
//                four nearest neighbours, where the 17th digit is hardest
// 1 arithmetic:  u64 a bits, u64 b bits, u8 operation (0 add, 1 subtract,
//                2 divide, 3 multiply)
// 3 tiny result: u64 a bits, u64 b bits, u8 operation (even multiply, odd
//                divide), u8 depth: b's exponent is chosen so that the result
//                lies 0 to 55 binades below 2^-1022, where x87 rounds twice
// For every expansion, ExpandDecimal and every decided TryExpandDecimalFast
// (at the given window widening) equal ExpandDecimalExact, whose digits are
// well formed and lie within half a unit of the 17th digit of the value.
// For every operation, at 53-bit precision and round to nearest, ApplyX87 and
// ApplyPortable give the same bits, and Apply is one of them. Where the
// result is neither a subnormal product or quotient nor a NaN, both equal
// the host's binary64 arithmetic, which rounds once; such a subnormal is
// within one ulp of it.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "numtext/format/expand_decimal_fast.h"
#include "platform/x87_control.h"
#include "plugin/arithmetic.h"

namespace fuzzcheck {

inline bool SameExpansion(const numtext::DecimalExpansion& x, const numtext::DecimalExpansion& y) {
  return x.negative == y.negative && x.pointPosition == y.pointPosition && x.digitCount == y.digitCount &&
         std::strcmp(x.digitText, y.digitText) == 0;
}

struct ExpansionText {
  char text[768];
};

inline ExpansionText DescribeExpansion(const numtext::DecimalExpansion& e) {
  ExpansionText out;
  std::snprintf(out.text, sizeof out.text, "{%s0.%s e%d, %d digits}", e.negative ? "-" : "+",
                Escaped(e.digitText, strnlen(e.digitText, sizeof e.digitText)).text, e.pointPosition, e.digitCount);
  return out;
}

inline bool CheckExpansionOf(double value, std::int32_t extraWindowBits, Report& report) {
  std::uint64_t bits = BitsOf(value);
  numtext::DecimalExpansion exact = numtext::ExpandDecimalExact(value);
  const ExpansionText exactText = DescribeExpansion(exact);

  // Phase: the fast path agrees wherever it decides.
  numtext::DecimalExpansion fast = numtext::ExpandDecimal(value);
  if (!SameExpansion(fast, exact)) {
    report.Fail("value 0x%016llX: ExpandDecimal %s, ExpandDecimalExact %s", static_cast<unsigned long long>(bits),
                DescribeExpansion(fast).text, exactText.text);
  }
  numtext::DecimalExpansion tried{};
  if (numtext::TryExpandDecimalFast(value, tried, extraWindowBits) && !SameExpansion(tried, exact)) {
    report.Fail("value 0x%016llX: TryExpandDecimalFast(window +%d) decided %s, ExpandDecimalExact %s",
                static_cast<unsigned long long>(bits), extraWindowBits, DescribeExpansion(tried).text,
                exactText.text);
  }
  if (!std::isfinite(value) || value == 0) return report.ok;

  // Phase: the exact digits are well formed and near the value.
  std::size_t length = strnlen(exact.digitText, sizeof exact.digitText);
  bool wellFormed = exact.digitCount >= 1 && exact.digitCount <= 17 &&
                    length == static_cast<std::size_t>(exact.digitCount) && exact.digitText[0] != '0' &&
                    exact.digitText[length - 1] != '0' && exact.negative == std::signbit(value) &&
                    std::strspn(exact.digitText, "0123456789") == length;
  if (!wellFormed) {
    report.Fail("value 0x%016llX: malformed exact expansion %s", static_cast<unsigned long long>(bits),
                exactText.text);
    return false;
  }
  char decimal[64];
  std::snprintf(decimal, sizeof decimal, "0.%se%d", exact.digitText, exact.pointPosition);
  long double expanded = std::strtold(decimal, nullptr);
  long double magnitude = std::fabs(static_cast<long double>(value));
  long double halfUnit = 0.5L * std::pow(10.0L, exact.pointPosition - 17);
  if (std::fabs(expanded - magnitude) > halfUnit + magnitude * 1e-18L) {  // long double reading error
    report.Fail("value 0x%016llX: exact expansion %s is more than half a unit of the 17th digit away",
                static_cast<unsigned long long>(bits), exactText.text);
  }
  return report.ok;
}

inline bool CheckExpansion(ByteReader& reader, Report& report) {
  double value = DoubleFromBits(reader.U64());
  return CheckExpansionOf(value, reader.U8() & 63, report);
}

inline bool CheckHalfwayExpansion(ByteReader& reader, Report& report) {
  constexpr std::uint64_t kSeventeenDigits = 100000000000000000ULL;
  std::uint64_t digits = kSeventeenDigits / 10 + reader.U64() % (kSeventeenDigits - kSeventeenDigits / 10);
  int exponent = static_cast<int>(reader.U16() % 652) - 341;
  std::int32_t extraWindowBits = reader.U8() & 63;
  char text[48];
  std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(digits), exponent);
  std::uint64_t nearest = BitsOf(std::strtod(text, nullptr));
  for (std::int64_t delta : {0, 1, -1, 2, -2}) {
    CheckExpansionOf(DoubleFromBits(nearest + static_cast<std::uint64_t>(delta)), extraWindowBits, report);
  }
  return report.ok;
}

inline const char* OperationName(arithmetic::Operation operation) {
  static constexpr const char* kNames[] = {"+", "-", "/", "*"};
  return kNames[static_cast<int>(operation)];
}

// The host's binary64 operation, rounded once (SSE on x86-64).
inline double HostOperation(arithmetic::Operation operation, double a, double b) {
  switch (operation) {
    case arithmetic::Operation::Add: return a + b;
    case arithmetic::Operation::Subtract: return a - b;
    case arithmetic::Operation::Divide: return a / b;
    case arithmetic::Operation::Multiply: return a * b;
  }
  return 0;
}

// Reports that `a op b` gave `x` one way and `y` the other.
inline void ReportOperation(Report& report, double a, arithmetic::Operation operation, double b, const char* xName,
                            double x, const char* yName, double y, const char* note) {
  report.Fail("0x%016llX %s 0x%016llX: %s 0x%016llX, %s 0x%016llX%s", static_cast<unsigned long long>(BitsOf(a)),
              OperationName(operation), static_cast<unsigned long long>(BitsOf(b)), xName,
              static_cast<unsigned long long>(BitsOf(x)), yName, static_cast<unsigned long long>(BitsOf(y)), note);
}

inline bool CheckArithmeticOf(double a, double b, arithmetic::Operation operation, Report& report) {
  double portable = arithmetic::ApplyPortable(operation, a, b);

#if defined(TAMBERLO_HAVE_X87)
  // Phase: x87 at 53-bit precision, nearest, against the portable path.
  std::uint16_t saved = x87::ReadControlWord();
  x87::WriteControlWord(static_cast<std::uint16_t>((saved & ~(x87::kPrecisionMask | x87::kRoundingMask)) |
                                                   x87::kPrecision53 | x87::kRoundNearest));
  double x87Result = arithmetic::ApplyX87(operation, a, b);
  double applied = arithmetic::Apply(operation, a, b);
  x87::WriteControlWord(saved);
  if (BitsOf(x87Result) != BitsOf(portable))
    ReportOperation(report, a, operation, b, "x87", x87Result, "portable", portable, "");
  if (BitsOf(applied) != BitsOf(x87Result))
    ReportOperation(report, a, operation, b, "Apply", applied, "x87", x87Result, "");
#else
  double applied = arithmetic::Apply(operation, a, b);
  if (BitsOf(applied) != BitsOf(portable))
    ReportOperation(report, a, operation, b, "Apply", applied, "portable", portable, "");
#endif

#if FLT_EVAL_METHOD == 0
  // Phase: against the host's binary64 arithmetic, which rounds once.
  double host = HostOperation(operation, a, b);
  if (std::isnan(host) || std::isnan(portable)) {
    if (std::isnan(host) != std::isnan(portable)) {
      ReportOperation(report, a, operation, b, "portable", portable, "host", host, " (NaN on one side only)");
    }
    return report.ok;
  }
  bool doubleRounded = (operation == arithmetic::Operation::Multiply || operation == arithmetic::Operation::Divide) &&
                       std::fabs(host) <= DBL_MIN;
  std::uint64_t allowed = doubleRounded ? 1 : 0;
  if (UlpDistance(portable, host) > allowed || std::signbit(portable) != std::signbit(host)) {
    ReportOperation(report, a, operation, b, "portable", portable, "host", host,
                    doubleRounded ? " (more than 1 ulp apart)" : " (not equal)");
  }
#endif
  return report.ok;
}

inline bool CheckArithmetic(ByteReader& reader, Report& report) {
  double a = DoubleFromBits(reader.U64());
  double b = DoubleFromBits(reader.U64());
  return CheckArithmeticOf(a, b, static_cast<arithmetic::Operation>(reader.U8() & 3), report);
}

inline bool CheckTinyArithmetic(ByteReader& reader, Report& report) {
  constexpr std::uint64_t kExponentField = 0x7FF0000000000000ULL;
  constexpr int kBias = 1023;
  std::uint64_t aBits = reader.U64();
  std::uint64_t bBits = reader.U64();
  bool multiply = (reader.U8() & 1) == 0;
  int target = -kBias - reader.U8() % 56;  // binary exponent of the result
  int aField = static_cast<int>((aBits & kExponentField) >> 52);
  if (aField == 0 || aField == 0x7FF) {  // make a normal and finite
    aField = kBias;
    aBits = (aBits & ~kExponentField) | (static_cast<std::uint64_t>(aField) << 52);
  }
  int bExponent = multiply ? target - (aField - kBias) : (aField - kBias) - target;
  int bField = std::clamp(bExponent + kBias, 1, 0x7FE);
  bBits = (bBits & ~kExponentField) | (static_cast<std::uint64_t>(bField) << 52);
  return CheckArithmeticOf(DoubleFromBits(aBits), DoubleFromBits(bBits),
                           multiply ? arithmetic::Operation::Multiply : arithmetic::Operation::Divide, report);
}

inline bool CheckDifferential(const std::uint8_t* data, std::size_t size, Report& report) {
  ByteReader reader(data, size);
  switch (reader.U8() & 3) {
    case 0: return CheckExpansion(reader, report);
    case 1: return CheckArithmetic(reader, report);
    case 2: return CheckHalfwayExpansion(reader, report);
    default: return CheckTinyArithmetic(reader, report);
  }
}

}  // namespace fuzzcheck
