// The byte classes that operand and precision texts are read with.
//
// Fixed for the life of the module: no locale, code page or thread setting
// changes them, and no byte from 0x80 to 0xFF belongs to any class (0xA0,
// the no-break space, is not a blank).
#pragma once

namespace numtext {

// Tab, line feed, vertical tab, form feed, carriage return (0x09 to 0x0D)
// and space (0x20).
constexpr bool IsBlank(unsigned char byte) {
  return byte == 0x20 || static_cast<unsigned char>(byte - 0x09) <= 0x0D - 0x09;
}

// "0" to "9" only.
constexpr bool IsDigit(unsigned char byte) { return static_cast<unsigned char>(byte - '0') <= 9; }

// "1" to "9": the digits that start a number's significant part.
constexpr bool IsNonZeroDigit(unsigned char byte) { return static_cast<unsigned char>(byte - '1') <= 8; }

// "E", "e", "D" and "d".
constexpr bool IsExponentLetter(unsigned char byte) {
  const unsigned char lower = byte | 0x20;
  return lower == 'e' || lower == 'd';
}

// Moves past the leading blanks; never past the terminator, which is no blank.
inline const char* SkipBlanks(const char* text) {
  while (IsBlank(static_cast<unsigned char>(*text))) ++text;
  return text;
}

}  // namespace numtext
