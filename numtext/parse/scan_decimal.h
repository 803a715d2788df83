// The syntax of an operand text: ScanShortDecimal reads its start, and
// ContinueDecimalScan the rest of a text that is longer than that start.
//
// Both read a text from its first non-blank byte (the caller skips the
// blanks), share their steps (digit runs, the exponent) and take digit runs
// four bytes at a time, reading a byte only after the one before it proved a
// digit: never past the terminator. They stop at the first byte that does
// not fit and ignore the rest, accept every byte sequence, allocate nothing
// and keep no state.
//
// Most texts have the shape [sign] digits [. digits] [letter [sign] digits]
// with at most 19 mantissa digits, leading zeros included: ScanShortDecimal
// reads them whole in one pass. Where a digit run goes past 19 digits it
// stops and hands what it has read to the state machine, which goes on from
// that byte: no text is read twice.
#pragma once

#include <cassert>
#include <cstdint>

#include "numtext/character_classes.h"
#include "numtext/parse/decimal_integers.h"
#include "numtext/parse/exponent_limit.h"

namespace numtext {

// At most this many significant digits are kept; the last of them only
// rounds the one before it.
inline constexpr int kKeptDigitLimit = 25;
// Kept digits 1 to 19 are gathered in one 64-bit integer (10^19 < 2^64).
inline constexpr int kLeadingDigitLimit = 19;
// |scaleAdjust| stops growing here. The bound lies far beyond any exponent
// that the scan can offset (kExponentSaturated), so texts of any length give
// the same value as with an unbounded counter, and the counter never
// overflows.
inline constexpr std::int32_t kScaleAdjustLimit = 1'000'000'000;

// A number of at most 19 significant digits: digits x 10^exponent.
struct ShortDecimal {
  std::uint64_t digits = 0;
  std::int32_t exponent = 0;
  bool negative = false;
};

// What the state machine gathers. The kept digits (from the first non-zero
// one on, in text order) are held as integers instead of a digit array:
// leadingDigits spells kept digits 1 to 19, trailingDigits kept digits 20
// to 24, roundingDigit is the 25th.
struct DecimalScan {
  bool negative = false;             // the mantissa had a minus sign
  std::uint8_t roundingDigit = 0;    // kept digit 25, 0 while fewer kept
  std::int32_t digitCount = 0;       // 0 to 25 kept digits
  std::uint64_t leadingDigits = 0;   // kept digits 1 to 19 as an integer
  std::uint32_t trailingDigits = 0;  // kept digits 20 to 24 as an integer
  std::int32_t scaleAdjust = 0;      // power of ten that scales the kept
                                     // digits to the mantissa's value
  std::int32_t exponent = 0;         // the text's, -5201 to 5201
};

// The states in which ScanShortDecimal hands over (see ContinueDecimalScan;
// NoDigit: the text has no mantissa digit, and there is nothing to read on).
enum class ScanState : std::uint8_t { NoDigit, LeadingZeros, IntegerDigits, FractionDigits };

// A scan handed over: the mantissa digits read (at most 19, `fractionCount`
// of them after the point), the next byte and the state. ScanShortDecimal
// sets it only where it hands over (no member initializers, so that a
// text it reads whole costs no stores).
struct PartialScan {
  const unsigned char* cursor;
  std::uint64_t digits;
  std::int32_t fractionCount;
  ScanState state;
  bool negative;
};

// text: the first byte after the leading blanks; NUL-terminated. True, with
// `result` set, for a text of the short shape. False for every other text,
// with `partial` set: in the state NoDigit for a text with no mantissa digit
// (which gives +0.0 whatever its sign), else for ContinueDecimalScan.
inline bool ScanShortDecimal(const char* text, ShortDecimal& result, PartialScan& partial);

// The rest of a text that ScanShortDecimal handed over (NoDigit gives an
// empty scan).
inline DecimalScan ContinueDecimalScan(const PartialScan& partial);

// ---------------------------------------------------------------------------
// Implementation (inline: each has one caller. ScanShortDecimal is
// ParseReal's hot path; ContinueDecimalScan reads on in ParseHandedOver,
// off it, in parse_real_fallback.cpp).

namespace scan_decimal_detail {

// Appends the digit run at cursor to digits, four digits to a multiply-add
// and a shorter group ending the run, counting them in count, while count is
// at most countLimit before a group (so it may end as high as countLimit +
// 4). Reads a byte only after the byte before it proved a digit, so never
// past the terminator. Returns the first byte not taken.
inline const unsigned char* GatherDigitRun(const unsigned char* cursor, std::uint64_t& digits, std::int32_t& count,
                                           std::int32_t countLimit) {
  while (count <= countLimit) {
    const unsigned digit0 = static_cast<unsigned>(cursor[0] - '0');
    if (digit0 > 9) return cursor;
    const unsigned digit1 = static_cast<unsigned>(cursor[1] - '0');
    if (digit1 > 9) {
      digits = digits * 10 + digit0;
      count += 1;
      return cursor + 1;
    }
    const unsigned digit2 = static_cast<unsigned>(cursor[2] - '0');
    const unsigned pair = digit0 * 10 + digit1;
    if (digit2 > 9) {
      digits = digits * 100 + pair;
      count += 2;
      return cursor + 2;
    }
    const unsigned digit3 = static_cast<unsigned>(cursor[3] - '0');
    const unsigned triple = pair * 10 + digit2;
    if (digit3 > 9) {
      digits = digits * 1000 + triple;
      count += 3;
      return cursor + 3;
    }
    digits = digits * 10000 + (triple * 10 + digit3);
    count += 4;
    cursor += 4;
  }
  return cursor;
}

// The digits at cursor appended to digits while count is below 19 (so
// digits stays below 10^19): four at a time while a whole group fits
// (GatherDigitRun up to kGroupedDigitLimit), then one at a time
// (FinishLeadingDigits). Each returns the first byte not taken.
// ScanShortDecimal follows the same two steps, its one-at-a-time loop
// handing over where a 20th digit follows.
inline constexpr std::int32_t kGroupedDigitLimit = kLeadingDigitLimit - 4;

inline const unsigned char* FinishLeadingDigits(const unsigned char* cursor, std::uint64_t& digits,
                                                std::int32_t& count) {
  for (; count < kLeadingDigitLimit && IsDigit(*cursor); ++count, ++cursor) {
    digits = digits * 10 + (*cursor - '0');
  }
  return cursor;
}

inline const unsigned char* GatherLeadingDigits(const unsigned char* cursor, std::uint64_t& digits,
                                                std::int32_t& count) {
  return FinishLeadingDigits(GatherDigitRun(cursor, digits, count, kGroupedDigitLimit), digits, count);
}

// Keeps the digits that start at cursor while fewer than 25 are kept: the
// first 19 as GatherLeadingDigits takes them, then one at a time. Returns
// the first byte not kept.
inline const unsigned char* KeepDigits(DecimalScan& scan, const unsigned char* cursor) {
  std::int32_t count = scan.digitCount;
  cursor = GatherLeadingDigits(cursor, scan.leadingDigits, count);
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

// The exponent after its letter: an optional sign, then digits, read as
// AppendExponentDigit says. No digit gives 0. Returns the first byte not
// taken.
inline const unsigned char* ScanExponent(const unsigned char* cursor, std::int32_t& exponent) {
  const bool negative = *cursor == '-';
  cursor += SignLength(*cursor);
  std::int32_t value = 0;
  for (unsigned digit; (digit = static_cast<unsigned>(*cursor - '0')) <= 9; ++cursor) {
    value = AppendExponentDigit(value, digit);
  }
  exponent = negative ? -value : value;
  return cursor;
}

inline void RaiseScale(DecimalScan& scan) {
  if (scan.scaleAdjust < kScaleAdjustLimit) ++scan.scaleAdjust;
}

inline void LowerScale(DecimalScan& scan) {
  if (scan.scaleAdjust > -kScaleAdjustLimit) --scan.scaleAdjust;
}

// The number of decimal digits of value (0 for 0), value < 10^19.
inline std::int32_t DecimalDigitCount(std::uint64_t value) {
  assert(value < PowerOfTen(kLeadingDigitLimit));
  std::int32_t count = 0;
  for (std::uint64_t power = 1; count < kLeadingDigitLimit && value >= power; power *= 10) ++count;
  return count;
}

inline bool HandOver(bool negative, std::uint64_t digits, std::int32_t fractionCount, const unsigned char* cursor,
                     ScanState state, PartialScan& partial) {
  partial = PartialScan{cursor, digits, fractionCount, state, negative};
  return false;
}

}  // namespace scan_decimal_detail

inline bool ScanShortDecimal(const char* text, ShortDecimal& result, PartialScan& partial) {
  using namespace scan_decimal_detail;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
  const bool negative = *cursor == '-';
  cursor += SignLength(*cursor);

  // Mantissa digits, at most 19, in the steps of GatherLeadingDigits; a run
  // that goes on past them is handed over.
  std::uint64_t digits = 0;
  std::int32_t count = 0;
  cursor = GatherDigitRun(cursor, digits, count, kGroupedDigitLimit);
  for (; IsDigit(*cursor); ++count, ++cursor) {
    if (count == kLeadingDigitLimit) return HandOver(negative, digits, 0, cursor, ScanState::IntegerDigits, partial);
    digits = digits * 10 + (*cursor - '0');
  }
  const std::int32_t integerCount = count;
  if (*cursor == '.') {
    cursor = GatherDigitRun(cursor + 1, digits, count, kGroupedDigitLimit);
    for (; IsDigit(*cursor); ++count, ++cursor) {
      if (count == kLeadingDigitLimit) {
        return HandOver(negative, digits, count - integerCount, cursor, ScanState::FractionDigits, partial);
      }
      digits = digits * 10 + (*cursor - '0');
    }
  }
  if (count == 0) return HandOver(false, 0, 0, cursor, ScanState::NoDigit, partial);

  std::int32_t exponent = 0;
  if (IsExponentLetter(*cursor)) ScanExponent(cursor + 1, exponent);
  result.digits = digits;
  result.exponent = exponent - (count - integerCount);
  result.negative = negative;
  return true;
}

inline DecimalScan ContinueDecimalScan(const PartialScan& partial) {
  using namespace scan_decimal_detail;
  // The digits read are all the mantissa's so far, at most 19: the
  // significant ones among them are all kept, and each digit after the
  // point lowered the scale. Leading zeros alone are not yet a kept digit.
  DecimalScan scan;
  scan.negative = partial.negative;
  scan.leadingDigits = partial.digits;
  scan.digitCount = DecimalDigitCount(partial.digits);
  scan.scaleAdjust = -partial.fractionCount;
  const unsigned char* cursor = partial.cursor;

  // The state table, each case following its rows: byte test, effect, next
  // state. "Look again" moves on without consuming the byte. Done returns
  // the scan; the NUL terminator is "any other" byte in every state, so the
  // scan never moves past it. ScanShortDecimal stands for the states before
  // these: the sign, then the first 19 mantissa digits. Letters are E, e, D
  // and d; Exponent is the code after the switch.
  //
  //   LeadingZeros    "0"         -                                  LeadingZeros
  //                   "1" to "9"  look again                         IntegerDigits
  //                   "."         -                                  FractionDigits
  //                   letter      -                                  Exponent
  //                   other       -                                  Done
  //   IntegerDigits   digit       keep it; past 25 raise scaleAdjust IntegerDigits
  //                   "."         -                                  FractionDigits
  //                   letter      -                                  Exponent
  //                   other       -                                  Done
  //   FractionDigits  "0"         while none kept: lower scaleAdjust FractionDigits
  //                   digit       keep it and lower scaleAdjust;     FractionDigits
  //                               past 25 pass over
  //                   letter      -                                  Exponent
  //                   other       -                                  Done
  //   Exponent        [sign] digits, by ScanExponent                 Done
  ScanState state = partial.state;
  if (state == ScanState::IntegerDigits && partial.digits == 0) state = ScanState::LeadingZeros;
  for (;;) {
    unsigned char byte = *cursor;
    switch (state) {
      case ScanState::NoDigit: return scan;

      case ScanState::LeadingZeros:
        while (byte == '0') byte = *++cursor;
        if (IsNonZeroDigit(byte)) {
          state = ScanState::IntegerDigits;
          continue;
        } else if (byte == '.') {
          state = ScanState::FractionDigits;
          ++cursor;
          continue;
        }
        break;

      case ScanState::IntegerDigits:
        cursor = KeepDigits(scan, cursor);
        for (; IsDigit(*cursor); ++cursor) RaiseScale(scan);
        byte = *cursor;
        if (byte == '.') {
          state = ScanState::FractionDigits;
          ++cursor;
          continue;
        }
        break;

      case ScanState::FractionDigits:
        if (scan.digitCount == 0) {
          for (; byte == '0'; byte = *++cursor) LowerScale(scan);
        }
        if (IsDigit(byte)) {
          const std::int32_t keptBefore = scan.digitCount;
          cursor = KeepDigits(scan, cursor);
          scan.scaleAdjust -= scan.digitCount - keptBefore;
          while (IsDigit(*cursor)) ++cursor;
          byte = *cursor;
        }
        break;
    }
    // Each state leaves its switch case on a byte that is neither a digit
    // nor a point it takes: a letter, or any other (Done).
    if (IsExponentLetter(byte)) ScanExponent(cursor + 1, scan.exponent);
    return scan;
  }
}

}  // namespace numtext
