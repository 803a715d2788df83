// ScanDecimal: the syntax of an operand text, as a state machine.
//
// Reads a text from its first non-blank byte (the caller skips the blanks)
// and gathers sign, kept significant digits and exponent into a
// DecimalScan. Reads one byte at a time and never past the terminator;
// stops at the first byte that does not fit and ignores the rest. Accepts
// every byte sequence, allocates nothing and keeps no state.
#pragma once

#include <cstdint>

namespace numtext {

// At most this many significant digits are kept; the last of them only
// rounds the one before it.
inline constexpr int kKeptDigitLimit = 25;
// Kept digits 1 to 19 are gathered in one 64-bit integer (10^19 < 2^64).
inline constexpr int kLeadingDigitLimit = 19;
// Exponent digits past this value are passed over; kExponentSaturated
// stands for every larger exponent.
inline constexpr std::int32_t kExponentLimit = 5200;
inline constexpr std::int32_t kExponentSaturated = kExponentLimit + 1;
// |scaleAdjust| stops growing here. The bound lies far beyond any exponent
// that the scan can offset (5201), so texts of any length give the same
// value as with an unbounded counter, and the counter never overflows.
inline constexpr std::int32_t kScaleAdjustLimit = 1'000'000'000;

// What ScanDecimal gathers. The kept digits (from the first non-zero one
// on, in text order) are held as integers instead of a digit array:
// leadingDigits spells kept digits 1 to 19, trailingDigits kept digits 20
// to 24, roundingDigit is the 25th.
struct DecimalScan {
  bool negative = false;          // the mantissa had a minus sign
  bool sawDigit = false;          // at least one mantissa digit was read
  bool exponentNegative = false;  // the exponent had a minus sign
  std::uint8_t roundingDigit = 0;        // kept digit 25, 0 while fewer kept
  std::int32_t digitCount = 0;           // 0 to 25 kept digits
  std::uint64_t leadingDigits = 0;       // kept digits 1 to 19 as an integer
  std::uint32_t trailingDigits = 0;      // kept digits 20 to 24 as an integer
  std::int32_t scaleAdjust = 0;     // power of ten that scales the kept digits
                                    // to the mantissa's value
  std::int32_t exponentValue = 0;   // 0 to 5201 (5201: above 5200)
};

// text: the first byte after the leading blanks; NUL-terminated.
DecimalScan ScanDecimal(const char* text);

}  // namespace numtext
