#include "numtext/scan_decimal.h"

#include "numtext/character_classes.h"

namespace numtext {
namespace {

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

// Keeps the digits that start at cursor while fewer than 25 are kept; the
// first 19 go into one integer with one multiply-add each. Returns the
// first byte not kept.
inline const unsigned char* KeepDigits(DecimalScan& scan, const unsigned char* cursor) {
  std::int32_t count = scan.digitCount;
  std::uint64_t leading = scan.leadingDigits;
  for (; count < kLeadingDigitLimit && IsDigit(*cursor); ++count, ++cursor) {
    leading = leading * 10 + (*cursor - '0');
  }
  scan.leadingDigits = leading;
  for (; count < kKeptDigitLimit - 1 && IsDigit(*cursor); ++count, ++cursor) {
    scan.trailingDigits = scan.trailingDigits * 10 + (*cursor - '0');
  }
  if (count == kKeptDigitLimit - 1 && IsDigit(*cursor)) {
    scan.roundingDigit = static_cast<std::uint8_t>(*cursor - '0');
    ++count;
    ++cursor;
  }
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

}  // namespace

DecimalScan ScanDecimal(const char* text) {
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

}  // namespace numtext
