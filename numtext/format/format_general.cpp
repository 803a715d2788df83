// FormatGeneral: the 17-digit expansion of a value, the notation chosen
// from it, the digits rounded to the precision and laid out, and the zeros
// that end the fraction removed. Built for speed.
#include "numtext/format.h"

#include <cassert>
#include <cstdint>

#include "numtext/format/decimal_expansion.h"
#include "numtext/format/expand_decimal_fast.h"
#include "numtext/format/text_layout.h"

namespace numtext {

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
  assert(layout.length <= digits + kFormatExtraCharacters);
  RemoveFractionZeros(buffer, layout);
  return buffer;
}

}  // namespace numtext
