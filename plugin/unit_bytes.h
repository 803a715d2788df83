// The passage between the engine's text units and the single bytes that the
// conversions read and write.
//
// With single-byte units both directions are the identity and copy nothing:
// the conversions read a popped text where it lies and FormatGeneral writes
// straight into the first argument buffer. With UTF-16 units a popped text is
// narrowed into a byte buffer of the same 1024 units, unit for unit: 0x0001
// to 0x007F as the byte of that value, every other unit (U+0080 and above,
// surrogates included, paired or not) as kNonAsciiByte, so no non-ASCII
// character is ever a blank, digit, sign, point, exponent letter or code.
// The result text, which is ASCII, is widened back unit for unit.
//
// Both stay within their 1024-unit buffers whatever the texts hold, and
// neither allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numtext/character_classes.h"
#include "numtext/format.h"
#include "plugin/string_stack.h"

// Byte text of the argument buffers' size, for the conversions.
using ByteText = char[kArgumentTextSize];
static_assert(kArgumentTextSize == numtext::kFormatBufferSize,
              "the result is formatted into a buffer of the argument texts' size");

// The byte every unit above 0x7F is read as: it belongs to no class of the
// parser and is none of the bytes the syntax or the codes name.
inline constexpr unsigned char kNonAsciiByte = 0x80;
static_assert(!numtext::IsBlank(kNonAsciiByte) && !numtext::IsDigit(kNonAsciiByte) &&
              !numtext::IsNonZeroDigit(kNonAsciiByte) && !numtext::IsExponentLetter(kNonAsciiByte));
static_assert(kNonAsciiByte != '+' && kNonAsciiByte != '-' && kNonAsciiByte != '.' && kNonAsciiByte != 0);

// The byte a unit is handed to the conversions as.
constexpr char NarrowUnit(char16_t unit) {
  return static_cast<char>(unit <= 0x7F ? static_cast<unsigned char>(unit) : kNonAsciiByte);
}

// The NUL-terminated bytes the conversions read for a popped text (which
// PopString or FloatOp has terminated within its buffer): the text itself
// for single-byte units, else its narrowed copy in `bytes`.
inline const char* BytesForConversion(const ArgumentText& text, ByteText& bytes) {
#if defined(TAMBERLO_WIDE_TEXT)
  std::size_t i = 0;
  for (; i < kArgumentTextSize - 1 && text[i] != 0; ++i) bytes[i] = NarrowUnit(static_cast<char16_t>(text[i]));
  bytes[i] = 0;
  return bytes;
#else
  static_cast<void>(bytes);
  return text;
#endif
}

// FormatGeneral(value, digits, ...) with the text ending up in firstText:
// written there directly for single-byte units; for UTF-16 units written
// into `bytes` and widened into firstText, terminator included.
inline void FormatIntoText(double value, std::int32_t digits, ArgumentText& firstText, ByteText& bytes) {
#if defined(TAMBERLO_WIDE_TEXT)
  numtext::FormatGeneral(value, digits, bytes);
  std::size_t i = 0;
  for (; i < kArgumentTextSize - 1 && bytes[i] != 0; ++i) {
    firstText[i] = static_cast<TextUnit>(static_cast<unsigned char>(bytes[i]));
  }
  firstText[i] = 0;
#else
  static_cast<void>(bytes);
  numtext::FormatGeneral(value, digits, firstText);
#endif
}
