#include <cstring>

#include "numtext/decimal_expansion.h"
#include "numtext/format.h"
#include "numtext/format_steps.h"

namespace numtext {
namespace {

// Characters [from, to) of a rounded digit text.
inline char* WriteDigitRange(const RoundedDigits& digits, std::int32_t from, std::int32_t to, char* out) {
  const std::int32_t explicitEnd = to < digits.leadingCount ? to : digits.leadingCount;
  if (from < explicitEnd) {
    std::memcpy(out, digits.leading + from, static_cast<std::size_t>(explicitEnd - from));
    out += explicitEnd - from;
    from = explicitEnd;
  }
  if (from < to) {
    std::memset(out, '0', static_cast<std::size_t>(to - from));
    out += to - from;
  }
  return out;
}

inline std::int32_t Offset(const char* buffer, const char* position) {
  return static_cast<std::int32_t>(position - buffer);
}

}  // namespace

RoundedDigits RoundDigits(DecimalExpansion& expansion, std::int32_t count) {
  RoundedDigits rounded;
  rounded.length = count;

  // Short texts are only padded.
  if (expansion.digitCount <= count) {
    std::memcpy(rounded.leading, expansion.digitText, static_cast<std::size_t>(expansion.digitCount));
    rounded.leadingCount = expansion.digitCount;
    return rounded;
  }

  // Cut, then carry on character count + 1 of "5" or more.
  std::memcpy(rounded.leading, expansion.digitText, static_cast<std::size_t>(count));
  rounded.leadingCount = count;
  if (expansion.digitText[count] >= '5') {
    std::int32_t position = count - 1;
    while (position >= 0 && rounded.leading[position] == '9') --position;
    if (position < 0) {
      rounded.leading[0] = '1';
      rounded.leadingCount = 1;
      rounded.length = count + 1;
      ++expansion.pointPosition;
    } else {
      ++rounded.leading[position];
      rounded.leadingCount = position + 1;
    }
  }
  return rounded;
}

TextLayout FormatFixed(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer) {
  const RoundedDigits rounded = RoundDigits(expansion, expansion.pointPosition + fractionDigits);
  char* out = buffer;
  if (expansion.negative) *out++ = '-';

  // Integer part, from the point position the rounding left.
  const std::int32_t integerDigits = expansion.pointPosition;
  if (integerDigits == 0) {
    *out++ = '0';
  } else {
    out = WriteDigitRange(rounded, 0, integerDigits, out);
  }

  // Point and fraction.
  TextLayout layout{-1, 0, 0};
  if (fractionDigits > 0) {
    layout.pointIndex = Offset(buffer, out);
    *out++ = '.';
    out = WriteDigitRange(rounded, integerDigits, integerDigits + fractionDigits, out);
  }
  layout.fractionEnd = Offset(buffer, out);
  layout.length = layout.fractionEnd;
  *out = '\0';
  return layout;
}

TextLayout FormatExponent(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer) {
  const RoundedDigits rounded = RoundDigits(expansion, fractionDigits + 1);
  char* out = buffer;
  if (expansion.negative) *out++ = '-';

  // Digits: one, then the point and the fraction (a carry's extra zero is
  // not written).
  TextLayout layout{-1, 0, 0};
  out = WriteDigitRange(rounded, 0, 1, out);
  if (fractionDigits > 0) {
    layout.pointIndex = Offset(buffer, out);
    *out++ = '.';
    out = WriteDigitRange(rounded, 1, fractionDigits + 1, out);
  }
  layout.fractionEnd = Offset(buffer, out);

  // Exponent field: "e", sign, three digits.
  const std::int32_t exponent = expansion.pointPosition - 1;
  const std::int32_t magnitude = exponent < 0 ? -exponent : exponent;
  out[0] = 'e';
  out[1] = exponent < 0 ? '-' : '+';
  out[2] = static_cast<char>('0' + magnitude / 100);
  out[3] = static_cast<char>('0' + magnitude / 10 % 10);
  out[4] = static_cast<char>('0' + magnitude % 10);
  out[5] = '\0';
  layout.length = layout.fractionEnd + 5;
  return layout;
}

void RemoveFractionZeros(char* buffer, const TextLayout& layout) {
  if (layout.pointIndex < 0) return;
  std::int32_t cut = layout.fractionEnd;
  while (cut - 1 > layout.pointIndex && buffer[cut - 1] == '0') --cut;
  if (cut == layout.fractionEnd) return;
  // The exponent field (if any) and the terminator move up.
  std::memmove(buffer + cut, buffer + layout.fractionEnd,
               static_cast<std::size_t>(layout.length - layout.fractionEnd + 1));
}

char* FormatGeneral(double value, std::int32_t digits, char* buffer) {
  // Precision: below 1 counts as 1, above kMaxFormatDigits as kMaxFormatDigits.
  if (digits < 1) digits = 1;
  if (digits > kMaxFormatDigits) digits = kMaxFormatDigits;

  DecimalExpansion expansion = ExpandDecimal(value);
  // Infinities and NaNs come out whole at every precision.
  if (IsNonFinite(expansion) && digits < expansion.digitCount) digits = expansion.digitCount;

  // Notation, chosen before any rounding to `digits`.
  TextLayout layout;
  if (expansion.pointPosition >= 0 && expansion.pointPosition <= digits) {
    layout = FormatFixed(expansion, digits - expansion.pointPosition, buffer);
  } else {
    layout = FormatExponent(expansion, digits - 1, buffer);
  }
  RemoveFractionZeros(buffer, layout);
  return buffer;
}

}  // namespace numtext
