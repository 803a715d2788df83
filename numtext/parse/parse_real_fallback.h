// ParseReal's extended scaling, off its hot path: the kept digits times
// 10^e10 by 80-bit products (ScaleByPowerOfTen), rounded once to binary64
// (RoundToBinary64), for texts of more than 19 kept digits and the values
// that the one-product fast path declines (see fast_scale_and_round.h); and
// the reader of a text that ScanShortDecimal hands over. Built apart from
// parse_real.cpp so that the hot path can be optimised for speed and this
// one for size.
#pragma once

#include <cstdint>

#include "numtext/parse/extended_value.h"
#include "numtext/parse/scan_decimal.h"

namespace numtext {

// value x 10^e10 in the extended scaling, rounded once to binary64, with
// the sign bit `sign`; exponents beyond the limit give an infinity or a zero.
double ScaleAndRound(std::uint64_t sign, const ExtendedValue& value, std::int32_t e10);

// A text handed over by ScanShortDecimal, read on: either the number of at
// most 19 kept digits (short) or the parsed result. Returned by value, so
// that the short path keeps its number in registers.
struct HandedOverResult {
  ShortDecimal number;
  double result;
  bool isShort;
};

HandedOverResult ParseHandedOver(const PartialScan& partial);

}  // namespace numtext
