// The decimal exponents ParseReal works with, and how a text's exponent is
// read: the one place that says both.
//
// A text's exponent digits are read up to kExponentLimit: once the value
// passes it, it stays kExponentSaturated, however many digits follow. The
// scaling takes exponents (the text's plus the offset of the point) up to
// the same limit, and beyond it the parse gives an infinity or a zero: the
// kept digits (at least 1, below 10^25) times 10^5201 or 10^-5201 lie
// outside the working range, about 10^-4932 to 10^4932.
#pragma once

#include <cassert>
#include <cstdint>

namespace numtext {

inline constexpr std::int32_t kExponentLimit = 5200;
inline constexpr std::int32_t kExponentSaturated = kExponentLimit + 1;

// The exponent read so far (0 to kExponentSaturated) followed by one more
// digit (0 to 9).
constexpr std::int32_t AppendExponentDigit(std::int32_t exponent, unsigned digit) {
  assert(exponent >= 0 && exponent <= kExponentSaturated && digit <= 9);
  const std::int32_t next = exponent * 10 + static_cast<std::int32_t>(digit);
  return next < kExponentSaturated ? next : kExponentSaturated;
}

}  // namespace numtext
