// The steps of FormatGeneral, for the tests and for FormatGeneral itself.
//
//   ExpandDecimal -> FormatFixed or FormatExponent (each calls RoundDigits
//   once) -> RemoveFractionZeros.
//
// All work in fixed local storage and integer arithmetic; none allocates or
// fails. Digits past the 17th are always zeros, so they are never stored:
// RoundedDigits keeps at most 17 explicit digits and a length, and the
// writers fill the rest. The time of each step is linear in the digits
// written.
#pragma once

#include <cstdint>

#include "numtext/decimal_expansion.h"

namespace numtext {

// A digit text of `length` characters: `leading` (leadingCount characters,
// at most 17) followed by length - leadingCount zeros. `leading` points into
// the digit text of the expansion it was rounded from.
struct RoundedDigits {
  const char* leading;
  std::int32_t leadingCount;
  std::int32_t length;
};

// Where FormatFixed and FormatExponent put the parts of their text.
struct TextLayout {
  std::int32_t pointIndex;     // index of ".", or -1 when there is none
  std::int32_t zeroFillStart;  // from here to fractionEnd the fraction is
                               // only zeros filled in past the digit text
  std::int32_t fractionEnd;    // index just past the last fraction digit
                               // (the "e", or the terminator)
  std::int32_t length;         // index of the terminator
};

// The first `count` (>= 1) characters of expansion.digitText, padded with
// zeros, rounded half up on character count + 1. A carry past the first
// character gives "1" and `count` zeros (length count + 1) and adds 1 to
// expansion.pointPosition. Works in place: the digit text is cut and
// carried into where it stands (the expansion serves one text only). For
// infinities and NaNs count must be at least the length of their text
// (FormatGeneral sees to that).
RoundedDigits RoundDigits(DecimalExpansion& expansion, std::int32_t count);

// Fixed notation with `fractionDigits` (0 <= fractionDigits, pointPosition +
// fractionDigits >= 1) digits after the point, the point only when
// fractionDigits > 0; "0" for an empty integer part. Writes at most
// pointPosition + fractionDigits + 4 bytes, terminator included.
TextLayout FormatFixed(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer);

// Exponent notation with one digit before the point and `fractionDigits`
// (>= 0) after it, the point only when fractionDigits > 0, then "e", the
// sign and three exponent digits. Writes at most fractionDigits + 9 bytes,
// terminator included.
TextLayout FormatExponent(DecimalExpansion& expansion, std::int32_t fractionDigits, char* buffer);

// Removes the run of "0" just before layout.fractionEnd that follows the
// point (never the point itself, never anything before it) and moves the
// rest of the text up. Nothing happens without a point.
void RemoveFractionZeros(char* buffer, const TextLayout& layout);

}  // namespace numtext
