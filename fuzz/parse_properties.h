// Properties of ParseReal and ParseInt on any bytes.
//
// The input is the text up to its first NUL (or all of it). Each conversion
// runs on three copies: a NUL-terminated copy of the whole input, a heap
// block of exactly the text and its NUL, and a copy whose NUL is the last
// byte before an inaccessible page. All must agree, none may read past the
// terminator, and the results must match the reference readings below:
// ParseInt exactly, ParseReal within one unit in the last place of the
// correctly rounded value (glibc strtod on the same number written plainly),
// with the text's sign, never a NaN.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "numtext/parse.h"

namespace fuzzcheck {

inline bool IsBlank(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// ParseInt's reading: blanks, one sign, digits accumulated modulo 2^32.
inline std::int32_t ReferenceParseInt(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (IsBlank(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint32_t total = 0;
  for (; IsDigit(*p); ++p) total = total * 10u + static_cast<std::uint32_t>(*p - '0');
  return static_cast<std::int32_t>(negative ? 0u - total : total);
}

// The number at the head of an operand text, rewritten in the plain form
// "[-]I.Fe[-]X" that strtod reads with the same value.
struct PlainDecimal {
  bool sawDigit = false;
  bool negative = false;
  bool exponentSaturated = false;  // more than 5200 in the exponent: ParseReal caps it
  std::string text;
};

inline PlainDecimal RecognisePlainDecimal(const char* input) {
  constexpr std::uint32_t kExponentCap = 5200;
  PlainDecimal result;
  const auto* p = reinterpret_cast<const unsigned char*>(input);
  while (IsBlank(*p)) ++p;
  if (*p == '+' || *p == '-') result.negative = *p++ == '-';

  const unsigned char* integerStart = p;
  while (IsDigit(*p)) ++p;
  std::string integerDigits(integerStart, p);
  std::string fractionDigits;
  if (*p == '.' && (!integerDigits.empty() || IsDigit(p[1]))) {
    const unsigned char* fractionStart = ++p;
    while (IsDigit(*p)) ++p;
    fractionDigits.assign(fractionStart, p);
  }
  result.sawDigit = !integerDigits.empty() || !fractionDigits.empty();
  if (!result.sawDigit) return result;

  std::uint32_t exponent = 0;
  bool exponentNegative = false;
  if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
    const unsigned char* q = p + 1;
    bool signNegative = false;
    if (*q == '+' || *q == '-') signNegative = *q++ == '-';
    if (IsDigit(*q)) {  // a letter and sign without a digit are no exponent
      exponentNegative = signNegative;
      for (; IsDigit(*q); ++q) {
        if (exponent <= kExponentCap) exponent = exponent * 10 + static_cast<std::uint32_t>(*q - '0');
      }
      result.exponentSaturated = exponent > kExponentCap;
    }
  }

  if (integerDigits.empty()) integerDigits.push_back('0');
  if (fractionDigits.empty()) fractionDigits.push_back('0');
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "e%s%u", exponentNegative ? "-" : "", exponent);
  if (result.negative) result.text.push_back('-');
  result.text.append(integerDigits).append(1, '.').append(fractionDigits).append(exponentText);
  return result;
}

inline bool CheckParse(const std::uint8_t* data, std::size_t size, Report& report) {
  // Phase: the three copies of the text.
  std::vector<char> terminated(data, data + size);
  terminated.push_back('\0');
  std::size_t length = std::strlen(terminated.data());
  ExactHeapText exact(terminated.data(), length);
  PageGuardedText guarded(terminated.data(), length);
  const char* copies[] = {terminated.data(), exact.Text(), guarded.Text()};
  Escaped shown(terminated.data(), length);

  // Phase: ParseInt agrees on every copy and with its reference reading.
  std::int32_t expectedInt = ReferenceParseInt(terminated.data());
  for (const char* copy : copies) {
    std::int32_t got = numtext::ParseInt(copy);
    if (got != expectedInt) {
      report.Fail("ParseInt(\"%s\") = %d, expected %d", shown.text, got, expectedInt);
      break;
    }
  }

  // Phase: ParseReal gives the same bits on every copy, never a NaN.
  double value = numtext::ParseReal(copies[0]);
  for (const char* copy : copies) {
    double again = numtext::ParseReal(copy);
    if (BitsOf(again) != BitsOf(value)) {
      report.Fail("ParseReal(\"%s\") gave 0x%016llX and 0x%016llX on two copies", shown.text,
                  static_cast<unsigned long long>(BitsOf(value)), static_cast<unsigned long long>(BitsOf(again)));
    }
  }
  if (std::isnan(value)) {
    report.Fail("ParseReal(\"%s\") is a NaN: 0x%016llX", shown.text, static_cast<unsigned long long>(BitsOf(value)));
    return report.ok;
  }

  // Phase: ParseReal against the correctly rounded reading.
  PlainDecimal plain = RecognisePlainDecimal(terminated.data());
  if (!plain.sawDigit) {
    if (BitsOf(value) != 0) {
      report.Fail("ParseReal(\"%s\") = 0x%016llX, expected +0.0 (no digit)", shown.text,
                  static_cast<unsigned long long>(BitsOf(value)));
    }
    return report.ok;
  }
  if (std::signbit(value) != plain.negative) {
    report.Fail("ParseReal(\"%s\") = 0x%016llX has the wrong sign", shown.text,
                static_cast<unsigned long long>(BitsOf(value)));
  }
  if (!plain.exponentSaturated) {
    double correctlyRounded = std::strtod(plain.text.c_str(), nullptr);
    if (UlpDistance(value, correctlyRounded) > 1) {
      report.Fail(
          "ParseReal(\"%s\") = 0x%016llX, correctly rounded 0x%016llX (read as \"%s\"): more than 1 ulp "
          "apart",
          shown.text, static_cast<unsigned long long>(BitsOf(value)),
          static_cast<unsigned long long>(BitsOf(correctlyRounded)), Escaped(plain.text.c_str()).text);
    }
  }
  return report.ok;
}

}  // namespace fuzzcheck
