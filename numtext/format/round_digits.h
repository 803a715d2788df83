// RoundDigits: the 17 digits of an expansion rounded to the precision asked
// for, half up on the digit after the last one kept.
//
// Digits past the 17th are always zeros, so they are never stored:
// RoundedDigits keeps at most 17 explicit digits and a length, and the
// writers (text_layout.h) fill the rest. Works in place, in time linear in
// the digits kept; allocates nothing and never fails.
#pragma once

#include <cassert>
#include <cstdint>

#include "numtext/format/decimal_expansion.h"

namespace numtext {

// A digit text of `length` characters: `leading` (leadingCount characters,
// at most 17) followed by length - leadingCount zeros. `leading` points into
// the digit text of the expansion it was rounded from.
struct RoundedDigits {
  const char* leading;
  std::int32_t leadingCount;
  std::int32_t length;
};

// The first `count` (>= 1) characters of expansion.digitText, padded with
// zeros, rounded half up on character count + 1. A carry past the first
// character gives "1" and `count` zeros (length count + 1) and adds 1 to
// expansion.pointPosition. Works in place: the digit text is cut and
// carried into where it stands (the expansion serves one text only). For
// infinities and NaNs count must be at least the length of their text
// (FormatGeneral sees to that).
inline RoundedDigits RoundDigits(DecimalExpansion& expansion, std::int32_t count);

// ---------------------------------------------------------------------------
// Implementation (inline: two callers on the hot path, FormatFixed and
// FormatExponent, one for each notation).

inline RoundedDigits RoundDigits(DecimalExpansion& expansion, std::int32_t count) {
  const std::int32_t digitCount = expansion.digitCount;
  assert(count >= 1 && digitCount >= 1 && digitCount <= kExpansionDigits);
  RoundedDigits rounded{expansion.digitText, digitCount, count};
  if (digitCount <= count) return rounded;  // only padded
  assert(!IsNonFinite(expansion));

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

}  // namespace numtext
