// Writing a binary64 value as the module's result text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace numtext {

// Size of the buffer FormatGeneral writes into.
inline constexpr std::size_t kFormatBufferSize = 1024;
// Characters a text has beyond its precision, at most: a sign, a point and
// the exponent field ("-1.5e+300" at precision 2).
inline constexpr std::int32_t kFormatExtraCharacters = 7;
// Largest precision: its longest text and the terminator fill
// kFormatBufferSize.
inline constexpr std::int32_t kMaxFormatDigits = 1016;
static_assert(kMaxFormatDigits + kFormatExtraCharacters + 1 == kFormatBufferSize,
              "the longest text of the largest precision, terminator included, fills the buffer");

// Writes `value` with `digits` significant digits into `buffer`
// (kFormatBufferSize bytes), NUL-terminated, and returns `buffer`. The text
// is the module's result text, described in REFERENCE.md, "Result format".
//
// Accepts every bit pattern and every precision: below 1 counts as 1, above
// kMaxFormatDigits as kMaxFormatDigits. Writes at most that precision +
// kFormatExtraCharacters characters and the terminator, so never more than
// kFormatBufferSize bytes. Never allocates, never fails, and uses integer
// arithmetic only: the calling thread's floating-point settings do not
// change the text. Time is linear in the precision.
char* FormatGeneral(double value, std::int32_t digits, char* buffer);

}  // namespace numtext
