// Reading operand and precision texts.
//
// Both functions take a NUL-terminated single-byte text, skip leading blanks
// (tab, LF, VT, FF, CR, space), read the longest beginning of the rest that
// fits their syntax and ignore everything after it. They never fail, never
// allocate, never read past the terminator, and do not depend on the calling
// thread's floating-point settings or locale: all arithmetic is integer.
#pragma once

#include <cstdint>

namespace numtext {

// A decimal number with optional sign, point and exponent (letters E, e, D,
// d). At most 25 significant digits are kept; the value is computed with an
// 80-bit significand and rounded to binary64 with exact halves toward zero.
// No digit gives +0.0; overflow gives an infinity, underflow a zero, each
// with the text's sign.
double ParseReal(const char* text);

// An optionally signed decimal integer, accumulated modulo 2^32. No digit
// gives 0.
std::int32_t ParseInt(const char* text);

}  // namespace numtext
