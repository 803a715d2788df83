// Writing a binary64 value as the module's result text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace numtext {

// Size of the buffer FormatGeneral writes into.
inline constexpr std::size_t kFormatBufferSize = 1024;
// Largest precision whose longest text still fits kFormatBufferSize.
inline constexpr std::int32_t kMaxFormatDigits = 1016;

// Writes `value` with `digits` significant digits into `buffer`
// (kFormatBufferSize bytes) and returns `buffer`. See the README for the
// text form.
//
// Accepts every bit pattern and every precision: below 1 counts as 1, above
// kMaxFormatDigits as kMaxFormatDigits. Writes at most digits + 8 bytes
// (that precision), terminator included, so never more than
// kFormatBufferSize. Never allocates, never fails, and uses integer
// arithmetic only: the calling thread's floating-point settings do not
// change the text. Time is linear in the precision.
char* FormatGeneral(double value, std::int32_t digits, char* buffer);

}  // namespace numtext
