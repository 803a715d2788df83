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

// Appends a significant digit (digitCount < 25 on entry).
inline void KeepDigit(DecimalScan& scan, unsigned digit) {
  if (scan.digitCount < kLeadingDigitLimit) {
    scan.leadingDigits = scan.leadingDigits * 10 + digit;
  } else if (scan.digitCount < kKeptDigitLimit - 1) {
    scan.trailingDigits = scan.trailingDigits * 10 + digit;
  } else {
    scan.roundingDigit = static_cast<std::uint8_t>(digit);
    ++scan.digitCount;
    return;
  }
  scan.trailingZeroCount = digit == 0 ? scan.trailingZeroCount + 1 : 0;
  ++scan.digitCount;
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
      case S::Start:
        if (IsNonZeroDigit(byte))     { state = S::IntegerDigits; continue; }
        else if (byte == '0')         { scan.sawDigit = true; state = S::LeadingZeros; }
        else if (byte == '.')         { state = S::AfterPoint; }
        else if (byte == '+')         { state = S::AfterSign; }
        else if (byte == '-')         { scan.negative = true; state = S::AfterSign; }
        else                          return scan;
        break;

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

      case S::IntegerDigits:
        scan.sawDigit = true;
        while (IsDigit(byte)) {
          if (scan.digitCount < kKeptDigitLimit) KeepDigit(scan, byte - '0');
          else                        RaiseScale(scan);
          byte = *++cursor;
        }
        if (byte == '.')              { state = S::FractionDigits; }
        else if (IsExponentLetter(byte)) { state = S::ExponentMark; }
        else                          return scan;
        break;

      case S::AfterPoint:
        if (IsDigit(byte))            { state = S::FractionDigits; continue; }
        else                          return scan;

      case S::FractionDigits:
        while (IsDigit(byte)) {
          scan.sawDigit = true;
          if (byte == '0' && scan.digitCount == 0) LowerScale(scan);
          else if (scan.digitCount < kKeptDigitLimit) { KeepDigit(scan, byte - '0'); LowerScale(scan); }
          // else: passed over
          byte = *++cursor;
        }
        if (IsExponentLetter(byte))   { state = S::ExponentMark; }
        else                          return scan;
        break;

      case S::ExponentMark:
        if (IsNonZeroDigit(byte))     { state = S::ExponentDigits; continue; }
        else if (byte == '0')         { state = S::ExponentZeros; }
        else if (byte == '+')         { state = S::ExponentSign; }
        else if (byte == '-')         { scan.exponentNegative = true; state = S::ExponentSign; }
        else                          return scan;
        break;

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
