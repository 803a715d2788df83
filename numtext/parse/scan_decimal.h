// ScanDecimal: the syntax of an operand text, as a state machine.
//
// Reads a text from its first non-blank byte (the caller skips the blanks)
// and gathers sign, kept significant digits and exponent into a
// DecimalScan. Reads one byte at a time and never past the terminator;
// stops at the first byte that does not fit and ignores the rest. Accepts
// every byte sequence, allocates nothing and keeps no state.
#pragma once

#include <cstdint>

#include "numtext/character_classes.h"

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
inline DecimalScan ScanDecimal(const char* text);

// The common shape [sign] digits [. digits] [letter [sign] digits] with 1 to
// 19 mantissa digits, leading zeros included, read in one pass. There every
// mantissa digit is kept and ScanDecimal would give leadingDigits = digits
// (digitCount 0 exactly when digits is 0) and scaleAdjust + exponent =
// exponent here, the only fields the value then depends on.
struct ShortDecimal {
  std::uint64_t digits = 0;   // all mantissa digits as one integer
  std::int32_t exponent = 0;  // the value is digits x 10^exponent
  bool negative = false;
};

// text as for ScanDecimal. False for every text outside the shape (no
// mantissa digit, or more than 19), which ScanDecimal then reads.
inline bool ScanShortDecimal(const char* text, ShortDecimal& result);

// ---------------------------------------------------------------------------
// Implementation (inline: one caller, on the hot path).

namespace scan_decimal_detail {

enum class ScanState : std::uint8_t {
  Start,
  AfterSign,
  LeadingZeros,
  IntegerDigits,
  AfterPoint,
  FractionDigits,
  ExponentMark,
  ExponentSign,
  ExponentZeros,
  ExponentDigits,
};

// Appends the digit run at cursor to digits, four digits to a multiply-add
// and a shorter group ending the run, counting them in count, while count is
// at most countLimit before a group (so it may end as high as countLimit +
// 4). Reads a byte only after the byte before it proved a digit, so never
// past the terminator. Returns the first byte not taken.
inline const unsigned char* GatherDigitRun(const unsigned char* cursor, std::uint64_t& digits,
                                           std::int32_t& count, std::int32_t countLimit) {
  while (count <= countLimit) {
    const unsigned digit0 = static_cast<unsigned>(cursor[0] - '0');
    if (digit0 > 9) return cursor;
    const unsigned digit1 = static_cast<unsigned>(cursor[1] - '0');
    if (digit1 > 9) { digits = digits * 10 + digit0; count += 1; return cursor + 1; }
    const unsigned digit2 = static_cast<unsigned>(cursor[2] - '0');
    const unsigned pair = digit0 * 10 + digit1;
    if (digit2 > 9) { digits = digits * 100 + pair; count += 2; return cursor + 2; }
    const unsigned digit3 = static_cast<unsigned>(cursor[3] - '0');
    const unsigned triple = pair * 10 + digit2;
    if (digit3 > 9) { digits = digits * 1000 + triple; count += 3; return cursor + 3; }
    digits = digits * 10000 + (triple * 10 + digit3);
    count += 4;
    cursor += 4;
  }
  return cursor;
}

// Keeps the digits that start at cursor while fewer than 25 are kept; the
// first 19 go into one integer, in groups of four while a whole group fits,
// then one at a time. Returns the first byte not kept.
inline const unsigned char* KeepDigits(DecimalScan& scan, const unsigned char* cursor) {
  std::int32_t count = scan.digitCount;
  std::uint64_t leading = scan.leadingDigits;
  cursor = GatherDigitRun(cursor, leading, count, kLeadingDigitLimit - 4);
  for (; count < kLeadingDigitLimit && IsDigit(*cursor); ++count, ++cursor) {
    leading = leading * 10 + (*cursor - '0');
  }
  for (; count < kKeptDigitLimit - 1 && IsDigit(*cursor); ++count, ++cursor) {
    scan.trailingDigits = scan.trailingDigits * 10 + (*cursor - '0');
  }
  if (count == kKeptDigitLimit - 1 && IsDigit(*cursor)) {
    scan.roundingDigit = static_cast<std::uint8_t>(*cursor - '0');
    ++count;
    ++cursor;
  }
  scan.leadingDigits = leading;
  scan.digitCount = count;
  return cursor;
}

// 1 for "+" and "-", else 0: signs are consumed without a branch, since
// whether a text has one is unpredictable.
inline unsigned SignLength(unsigned char byte) {
  return static_cast<unsigned>(byte == '+') | static_cast<unsigned>(byte == '-');
}

inline void RaiseScale(DecimalScan& scan) {
  if (scan.scaleAdjust < kScaleAdjustLimit) ++scan.scaleAdjust;
}

inline void LowerScale(DecimalScan& scan) {
  if (scan.scaleAdjust > -kScaleAdjustLimit) --scan.scaleAdjust;
}

inline void AddExponentDigit(DecimalScan& scan, unsigned digit) {
  if (scan.exponentValue > kExponentLimit) return;
  scan.exponentValue = scan.exponentValue * 10 + static_cast<std::int32_t>(digit);
  if (scan.exponentValue > kExponentLimit) scan.exponentValue = kExponentSaturated;
}

}  // namespace scan_decimal_detail

inline DecimalScan ScanDecimal(const char* text) {
  using namespace scan_decimal_detail;
  DecimalScan scan;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
  ScanState state = ScanState::Start;
  using S = ScanState;

  // Each case lists its rows in table order: byte test, effect, next state.
  // "continue" looks again (the byte is not consumed); "break" consumes it;
  // "return" is the state Done. The NUL terminator is "any other" byte in
  // every state, so the scan never moves past it.
  for (;;) {
    unsigned char byte = *cursor;
    switch (state) {
      case S::Start:                   // "+": AfterSign; "-": negative, AfterSign.
                                       // The other rows are AfterSign's: look again there.
        scan.negative = byte == '-';
        cursor += SignLength(byte);
        state = S::AfterSign;
        continue;

      case S::AfterSign:
        if (IsNonZeroDigit(byte))     { state = S::IntegerDigits; continue; }
        else if (byte == '0')         { scan.sawDigit = true; state = S::LeadingZeros; }
        else if (byte == '.')         { state = S::AfterPoint; }
        else                          return scan;
        break;

      case S::LeadingZeros:
        while (byte == '0')           byte = *++cursor;
        if (IsNonZeroDigit(byte))     { state = S::IntegerDigits; continue; }
        else if (byte == '.')         { state = S::FractionDigits; }
        else if (IsExponentLetter(byte)) { state = S::ExponentMark; }
        else                          return scan;
        break;

      case S::IntegerDigits:           // digit: keep it, or past 25 raise scaleAdjust
        scan.sawDigit = true;
        cursor = KeepDigits(scan, cursor);
        for (; IsDigit(*cursor); ++cursor) RaiseScale(scan);
        byte = *cursor;
        if (byte == '.')              { state = S::FractionDigits; }
        else if (IsExponentLetter(byte)) { state = S::ExponentMark; }
        else                          return scan;
        break;

      case S::AfterPoint:
        if (IsDigit(byte))            { state = S::FractionDigits; continue; }
        else                          return scan;

      case S::FractionDigits:          // "0" while none kept: lower scaleAdjust
        if (scan.digitCount == 0) {
          for (; byte == '0'; byte = *++cursor) { scan.sawDigit = true; LowerScale(scan); }
        }
        if (IsDigit(byte)) {           // other digits: keep and lower, past 25 pass over
          scan.sawDigit = true;
          const std::int32_t keptBefore = scan.digitCount;
          cursor = KeepDigits(scan, cursor);
          scan.scaleAdjust -= scan.digitCount - keptBefore;
          while (IsDigit(*cursor)) ++cursor;
          byte = *cursor;
        }
        if (IsExponentLetter(byte))   { state = S::ExponentMark; }
        else                          return scan;
        break;

      case S::ExponentMark:            // "+": ExponentSign; "-": exponentNegative, ExponentSign.
                                       // The other rows are ExponentSign's: look again there.
        scan.exponentNegative = byte == '-';
        cursor += SignLength(byte);
        state = S::ExponentSign;
        continue;

      case S::ExponentSign:
        if (IsNonZeroDigit(byte))     { state = S::ExponentDigits; continue; }
        else if (byte == '0')         { state = S::ExponentZeros; }
        else                          return scan;
        break;

      case S::ExponentZeros:
        while (byte == '0')           byte = *++cursor;
        if (IsNonZeroDigit(byte))     { state = S::ExponentDigits; continue; }
        else                          return scan;

      case S::ExponentDigits:
        while (IsDigit(byte)) {
          AddExponentDigit(scan, byte - '0');
          byte = *++cursor;
        }
        return scan;
    }
    ++cursor;
  }
}

inline bool ScanShortDecimal(const char* text, ShortDecimal& result) {
  using namespace scan_decimal_detail;
  constexpr std::int32_t kShortDigitLimit = kLeadingDigitLimit;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
  result.negative = *cursor == '-';
  cursor += SignLength(*cursor);

  // Mantissa digits.
  std::uint64_t digits = 0;
  std::int32_t count = 0;
  // Past 19 digits the runs stop early, and the shape fails.
  cursor = GatherDigitRun(cursor, digits, count, kShortDigitLimit);
  const std::int32_t integerCount = count;
  if (*cursor == '.') cursor = GatherDigitRun(cursor + 1, digits, count, kShortDigitLimit);
  if (count == 0 || count > kShortDigitLimit) return false;

  // The exponent, saturating as AddExponentDigit does: once above the
  // limit it stays at kExponentSaturated.
  std::int32_t exponent = 0;
  if (IsExponentLetter(*cursor)) {
    ++cursor;
    const bool exponentNegative = *cursor == '-';
    cursor += SignLength(*cursor);
    for (unsigned digit; (digit = static_cast<unsigned>(*cursor - '0')) <= 9; ++cursor) {
      exponent = exponent * 10 + static_cast<std::int32_t>(digit);
      exponent = exponent < kExponentSaturated ? exponent : kExponentSaturated;
    }
    if (exponentNegative) exponent = -exponent;
  }
  result.digits = digits;
  result.exponent = exponent - (count - integerCount);
  return true;
}

}  // namespace numtext
