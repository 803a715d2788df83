#include <cstring>

#include "numtext/decimal_expansion.h"
#include "numtext/format.h"
#include "numtext/format_steps.h"

namespace numtext {
namespace {

// Copies of at most 17 bytes as two fixed-size, possibly overlapping moves
// (no byte outside [out, out + count) is written).
inline void CopyShort(char* out, const char* from, std::int32_t count) {
  if (count >= 8) {
    char head[8], tail[8];
    std::memcpy(head, from, 8);
    std::memcpy(tail, from + count - 8, 8);
    if (count > 16) {
      char middle[8];
      std::memcpy(middle, from + 8, 8);
      std::memcpy(out + 8, middle, 8);
    }
    std::memcpy(out, head, 8);
    std::memcpy(out + count - 8, tail, 8);
  } else if (count >= 4) {
    char head[4], tail[4];
    std::memcpy(head, from, 4);
    std::memcpy(tail, from + count - 4, 4);
    std::memcpy(out, head, 4);
    std::memcpy(out + count - 4, tail, 4);
  } else if (count > 0) {
    out[0] = from[0];
    out[count / 2] = from[count / 2];
    out[count - 1] = from[count - 1];
  }
}

inline void FillZeros(char* out, std::int32_t count) {
  static constexpr char kZeros[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
  if (count > 16) {
    std::memset(out, '0', static_cast<std::size_t>(count));
  } else if (count >= 8) {
    std::memcpy(out, kZeros, 8);
    std::memcpy(out + count - 8, kZeros, 8);
  } else if (count >= 4) {
    std::memcpy(out, kZeros, 4);
    std::memcpy(out + count - 4, kZeros, 4);
  } else if (count > 0) {
    out[0] = '0';
    out[count / 2] = '0';
    out[count - 1] = '0';
  }
}

// Characters [from, to) of a rounded digit text; returns the end of what it
// wrote and, in zeroFillStart, where the filled zeros began.
inline char* WriteDigitRange(const RoundedDigits& digits, std::int32_t from, std::int32_t to, char* out,
                             char** zeroFillStart) {
  const std::int32_t explicitEnd = to < digits.leadingCount ? to : digits.leadingCount;
  if (from < explicitEnd) {
    CopyShort(out, digits.leading + from, explicitEnd - from);
    out += explicitEnd - from;
    from = explicitEnd;
  }
  *zeroFillStart = out;
  if (from < to) {
    FillZeros(out, to - from);
    out += to - from;
  }
  return out;
}

inline std::int32_t Offset(const char* buffer, const char* position) {
  return static_cast<std::int32_t>(position - buffer);
}

}  // namespace

RoundedDigits RoundDigits(DecimalExpansion& expansion, std::int32_t count) {
  RoundedDigits rounded{expansion.digitText, expansion.digitCount, count};
  if (expansion.digitCount <= count) return rounded;  // only padded

  // Cut, then carry on character count + 1 of "5" or more.
  rounded.leadingCount = count;
  if (expansion.digitText[count] >= '5') {
    std::int32_t position = count - 1;
    while (position >= 0 && expansion.digitText[position] == '9') --position;
    if (position < 0) {
      expansion.digitText[0] = '1';
      rounded.leadingCount = 1;
      rounded.length = count + 1;
      ++expansion.pointPosition;
    } else {
      ++expansion.digitText[position];
      rounded.leadingCount = position + 1;
    }
  }
  return rounded;
}

TextLayout FormatFixed(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer) {
  const RoundedDigits rounded = RoundDigits(expansion, expansion.pointPosition + fractionDigits);
  char* out = buffer;
  char* zeroFillStart = nullptr;
  if (expansion.negative) *out++ = '-';

  // Integer part, from the point position the rounding left.
  const std::int32_t integerDigits = expansion.pointPosition;
  if (integerDigits == 0) {
    *out++ = '0';
  } else {
    out = WriteDigitRange(rounded, 0, integerDigits, out, &zeroFillStart);
  }

  // Point and fraction.
  TextLayout layout{-1, 0, 0, 0};
  if (fractionDigits > 0) {
    layout.pointIndex = Offset(buffer, out);
    *out++ = '.';
    out = WriteDigitRange(rounded, integerDigits, integerDigits + fractionDigits, out, &zeroFillStart);
  }
  layout.fractionEnd = Offset(buffer, out);
  layout.zeroFillStart = fractionDigits > 0 ? Offset(buffer, zeroFillStart) : layout.fractionEnd;
  layout.length = layout.fractionEnd;
  *out = '\0';
  return layout;
}

TextLayout FormatExponent(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer) {
  const RoundedDigits rounded = RoundDigits(expansion, fractionDigits + 1);
  char* out = buffer;
  char* zeroFillStart = nullptr;
  if (expansion.negative) *out++ = '-';

  // Digits: one, then the point and the fraction (a carry's extra zero is
  // not written).
  TextLayout layout{-1, 0, 0, 0};
  *out++ = rounded.leading[0];
  if (fractionDigits > 0) {
    layout.pointIndex = Offset(buffer, out);
    *out++ = '.';
    out = WriteDigitRange(rounded, 1, fractionDigits + 1, out, &zeroFillStart);
  }
  layout.fractionEnd = Offset(buffer, out);
  layout.zeroFillStart = fractionDigits > 0 ? Offset(buffer, zeroFillStart) : layout.fractionEnd;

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
  // The filled zeros go at once; then the digit text's own zeros, one by one.
  std::int32_t cut = layout.zeroFillStart;
  while (cut - 1 > layout.pointIndex && buffer[cut - 1] == '0') --cut;
  if (cut == layout.fractionEnd) return;
  // The exponent field (if any) and the terminator move up.
  if (layout.length == layout.fractionEnd) {
    buffer[cut] = '\0';
  } else {
    char field[6];
    std::memcpy(field, buffer + layout.fractionEnd, 6);
    std::memcpy(buffer + cut, field, 6);
  }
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
