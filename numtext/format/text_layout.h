// The layout of a result text: FormatFixed and FormatExponent write the
// rounded digits in one notation each, RemoveFractionZeros drops the zeros
// that end the fraction. FormatGeneral runs
//
//   ExpandDecimal -> FormatFixed or FormatExponent (each calls RoundDigits
//   once) -> RemoveFractionZeros.
//
// All work in fixed local storage and integer arithmetic; none allocates or
// fails. The time of each step is linear in the digits written.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "numtext/format/decimal_expansion.h"
#include "numtext/format/round_digits.h"

namespace numtext {

// Where FormatFixed and FormatExponent put the parts of their text.
struct TextLayout {
  std::int32_t pointIndex;     // index of ".", or -1 when there is none
  std::int32_t zeroFillStart;  // from here to fractionEnd the fraction is
                               // only zeros filled in past the digit text
  std::int32_t fractionEnd;    // index just past the last fraction digit
                               // (the "e", or the terminator)
  std::int32_t length;         // index of the terminator
};

// Fixed notation with `fractionDigits` (0 <= fractionDigits, pointPosition +
// fractionDigits >= 1, and pointPosition >= 0) digits after the point, the
// point only when fractionDigits > 0; "0" for an empty integer part. Writes
// at most pointPosition + fractionDigits + 4 bytes, terminator included.
inline TextLayout FormatFixed(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer);

// Exponent notation with one digit before the point and `fractionDigits`
// (>= 0) after it, the point only when fractionDigits > 0, then "e", the
// sign and three digits of the exponent, pointPosition - 1 (at most 999 in
// magnitude). Writes at most fractionDigits + 9 bytes, terminator included.
inline TextLayout FormatExponent(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer);

// Removes the run of "0" just before layout.fractionEnd that follows the
// point (never the point itself, never anything before it) and moves the
// rest of the text up. Nothing happens without a point.
inline void RemoveFractionZeros(char* buffer, const TextLayout& layout);

// ---------------------------------------------------------------------------
// Implementation (inline: each has one caller, FormatGeneral, on the hot
// path).

namespace text_layout_detail {

// Copies of at most 17 bytes as two fixed-size, possibly overlapping moves
// (no byte outside [out, out + count) is written).
inline void CopyShort(char* out, const char* from, std::int32_t count) {
  assert(count >= 0 && count <= kExpansionDigits);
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

}  // namespace text_layout_detail

inline TextLayout FormatFixed(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer) {
  using namespace text_layout_detail;
  assert(fractionDigits >= 0 && expansion.pointPosition >= 0 && expansion.pointPosition + fractionDigits >= 1);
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

inline TextLayout FormatExponent(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer) {
  using namespace text_layout_detail;
  assert(fractionDigits >= 0);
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
  assert(magnitude <= 999);
  out[0] = 'e';
  out[1] = exponent < 0 ? '-' : '+';
  out[2] = static_cast<char>('0' + magnitude / 100);
  out[3] = static_cast<char>('0' + magnitude / 10 % 10);
  out[4] = static_cast<char>('0' + magnitude % 10);
  out[5] = '\0';
  layout.length = layout.fractionEnd + 5;
  return layout;
}

inline void RemoveFractionZeros(char* buffer, const TextLayout& layout) {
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

}  // namespace numtext
