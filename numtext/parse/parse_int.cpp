// ParseInt: a precision text read as an optionally signed decimal integer,
// modulo 2^32.
#include <cstdint>

#include "numtext/character_classes.h"
#include "numtext/parse.h"

namespace numtext {

std::int32_t ParseInt(const char* text) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(SkipBlanks(text));

  // One sign at most.
  const bool negative = *cursor == '-';
  if (negative || *cursor == '+') ++cursor;

  // Digits, modulo 2^32; the first other byte, NUL included, ends them.
  std::uint32_t total = 0;
  for (; IsDigit(*cursor); ++cursor) total = total * 10 + (*cursor - '0');

  // Two's complement reading of the total, negated modulo 2^32 after "-".
  if (negative) total = 0u - total;
  return static_cast<std::int32_t>(total);
}

}  // namespace numtext
