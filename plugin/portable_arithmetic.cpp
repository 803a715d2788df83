// The x87 operations at 53-bit precision and round-to-nearest-even, in
// integer arithmetic: unpack, compute the exact significand (with a sticky
// bit for what lies below it), then one exit that rounds to 53 bits at an
// unbounded exponent and, below 2^-1022, rounds again onto the subnormal grid.
#include <bit>
#include <cassert>

#include "numtext/core/binary64.h"
#include "numtext/core/wide_product.h"
#include "plugin/arithmetic.h"

namespace arithmetic {
namespace {

using numtext::binary64::FromBits;
using numtext::binary64::kExponentBias;
using numtext::binary64::kFractionBits;
using numtext::binary64::kFractionMask;
using numtext::binary64::kHiddenBit;
using numtext::binary64::kInfinityBits;
using numtext::binary64::kMaxBiasedExponent;
using numtext::binary64::kQuietBit;
using numtext::binary64::kSignBit;
using numtext::binary64::ToBits;
// Bits below the 53 kept ones in a significand normalised to bit 63.
constexpr int kDroppedBitCount = 64 - (kFractionBits + 1);

constexpr std::uint64_t Magnitude(std::uint64_t bits) { return bits & ~kSignBit; }
constexpr bool IsNaN(std::uint64_t bits) { return Magnitude(bits) > kInfinityBits; }
constexpr bool IsInfinity(std::uint64_t bits) { return Magnitude(bits) == kInfinityBits; }
constexpr bool IsZero(std::uint64_t bits) { return Magnitude(bits) == 0; }
constexpr bool IsNegative(std::uint64_t bits) { return (bits & kSignBit) != 0; }
constexpr std::uint64_t SignOf(bool negative) { return negative ? kSignBit : 0; }
constexpr double SignedInfinity(bool negative) { return FromBits(SignOf(negative) | kInfinityBits); }
constexpr double SignedZero(bool negative) { return FromBits(SignOf(negative)); }
constexpr double DefaultNaN() { return FromBits(kDefaultNaNBits); }

// A finite non-zero magnitude: significand × 2^exponent, significand in
// [2^52, 2^53) (subnormal operands are normalised, as the x87 load does).
struct UnpackedValue {
  std::int32_t exponent;
  std::uint64_t significand;
};

constexpr UnpackedValue Unpack(std::uint64_t bits) {
  const std::int32_t biasedExponent = numtext::binary64::BiasedExponent(bits);
  const std::uint64_t fraction = bits & kFractionMask;
  assert(biasedExponent != kMaxBiasedExponent && !IsZero(bits));
  if (biasedExponent == 0) {
    const int shift = std::countl_zero(fraction) - (63 - kFractionBits);
    return {1 - kExponentBias - kFractionBits - shift, fraction << shift};
  }
  return {biasedExponent - kExponentBias - kFractionBits, fraction | kHiddenBit};
}

// value >> count, with bit 0 set when any bit shifted out was set.
constexpr std::uint64_t ShiftRightSticky(std::uint64_t value, std::uint32_t count) {
  if (count == 0) return value;
  if (count >= 64) return value != 0 ? 1 : 0;
  return (value >> count) | ((value << (64 - count)) != 0 ? 1 : 0);
}

// The one exit. The magnitude is significand × 2^exponent (significand
// non-zero), where bit 0 may be a sticky bit standing for a non-zero tail
// below it; when it is, the top bit lies at bit 54 or higher, so the sticky
// bit stays below the rounding bit after normalisation.
// First rounding: to 53 bits, nearest even, at an unbounded exponent.
// Second rounding: below 2^-1022, to a multiple of 2^-1074, nearest even.
double RoundTwiceAndPack(bool negative, std::int32_t exponent, std::uint64_t significand) {
  assert(significand != 0);
  // --- Normalise the top bit to bit 63 ---
  const int leadingZeros = std::countl_zero(significand);
  significand <<= leadingZeros;
  exponent -= leadingZeros;

  // --- Round to 53 bits ---
  constexpr std::uint64_t kDroppedBitsMask = (1ULL << kDroppedBitCount) - 1;
  constexpr std::uint64_t kHalf = 1ULL << (kDroppedBitCount - 1);
  const std::uint64_t droppedBits = significand & kDroppedBitsMask;
  std::uint64_t kept = significand >> kDroppedBitCount;
  exponent += kDroppedBitCount;
  if (droppedBits > kHalf || (droppedBits == kHalf && (kept & 1) != 0)) ++kept;
  if (kept == kHiddenBit << 1) {
    kept >>= 1;
    ++exponent;
  }

  // --- Pack: overflow, normal, or round again onto the subnormal grid ---
  const std::int32_t biasedExponent = exponent + kExponentBias + kFractionBits;
  if (biasedExponent >= kMaxBiasedExponent) return SignedInfinity(negative);
  if (biasedExponent >= 1) {
    return FromBits(SignOf(negative) | (static_cast<std::uint64_t>(biasedExponent) << kFractionBits) |
                    (kept & kFractionMask));
  }
  const auto gridShift = static_cast<std::uint32_t>(1 - biasedExponent);
  if (gridShift > static_cast<std::uint32_t>(kFractionBits + 1)) return SignedZero(negative);
  const std::uint64_t gridHalf = 1ULL << (gridShift - 1);
  const std::uint64_t gridDropped = kept & ((gridHalf << 1) - 1);
  std::uint64_t subnormal = kept >> gridShift;
  if (gridDropped > gridHalf || (gridDropped == gridHalf && (subnormal & 1) != 0)) ++subnormal;
  return FromBits(SignOf(negative) | subnormal);
}

// The NaN the x87 gives for fld m64 a, then the operation with b as its m64
// operand (the same for all four operations):
//  - the load makes a signalling a quiet (it sets bit 51; the invalid flag
//    is raised);
//  - one NaN operand: that NaN, quieted;
//  - two NaNs: a quiet NaN is chosen over a signalling one, so a signalling
//    b loses to a (by then quiet); of two quiet NaNs the larger fraction
//    wins, and of equal fractions the positive one.
// Only the quiet bit is ever added; sign and payload pass unchanged.
std::uint64_t PropagateNaN(std::uint64_t aBits, std::uint64_t bBits) {
  const std::uint64_t first = aBits | kQuietBit;
  if (!IsNaN(bBits)) return first;
  if (!IsNaN(aBits)) return bBits | kQuietBit;
  if ((bBits & kQuietBit) == 0) return first;
  const std::uint64_t firstFraction = first & kFractionMask;
  const std::uint64_t secondFraction = bBits & kFractionMask;
  if (firstFraction != secondFraction) return firstFraction > secondFraction ? first : bBits;
  return IsNegative(first) ? bBits : first;
}

// a + b for non-NaN operands (subtraction arrives with b's sign flipped).
double AddSigned(std::uint64_t aBits, std::uint64_t bBits) {
  assert(!IsNaN(aBits) && !IsNaN(bBits));
  // --- Infinities and zeros ---
  if (IsInfinity(aBits)) {
    if (IsInfinity(bBits) && IsNegative(aBits) != IsNegative(bBits)) return DefaultNaN();
    return FromBits(aBits);
  }
  if (IsInfinity(bBits)) return FromBits(bBits);
  if (IsZero(aBits) && IsZero(bBits)) return SignedZero(IsNegative(aBits) && IsNegative(bBits));
  if (IsZero(aBits)) return FromBits(bBits);
  if (IsZero(bBits)) return FromBits(aBits);

  // --- Align the smaller magnitude to the larger ---
  if (Magnitude(aBits) < Magnitude(bBits)) {
    const std::uint64_t larger = bBits;
    bBits = aBits;
    aBits = larger;
  }
  const UnpackedValue larger = Unpack(aBits);
  const UnpackedValue smaller = Unpack(bBits);
  constexpr int kGuardBits = 10;  // top bit at 62: room for the carry of a sum
  const std::uint64_t largerSignificand = larger.significand << kGuardBits;
  const std::uint64_t smallerSignificand = ShiftRightSticky(
      smaller.significand << kGuardBits, static_cast<std::uint32_t>(larger.exponent - smaller.exponent));

  // --- Add or subtract the magnitudes ---
  const bool negative = IsNegative(aBits);
  const std::int32_t exponent = larger.exponent - kGuardBits;
  if (IsNegative(aBits) == IsNegative(bBits)) {
    return RoundTwiceAndPack(negative, exponent, largerSignificand + smallerSignificand);
  }
  const std::uint64_t difference = largerSignificand - smallerSignificand;
  if (difference == 0) return SignedZero(false);
  return RoundTwiceAndPack(negative, exponent, difference);
}

double MultiplyValues(std::uint64_t aBits, std::uint64_t bBits) {
  // --- Infinities and zeros ---
  const bool negative = IsNegative(aBits) != IsNegative(bBits);
  if (IsInfinity(aBits) || IsInfinity(bBits)) {
    if (IsZero(aBits) || IsZero(bBits)) return DefaultNaN();
    return SignedInfinity(negative);
  }
  if (IsZero(aBits) || IsZero(bBits)) return SignedZero(negative);

  // --- The exact 106-bit product, cut to 64 bits with a sticky bit ---
  const UnpackedValue a = Unpack(aBits);
  const UnpackedValue b = Unpack(bBits);
  constexpr int kAlignBits = 63 - kFractionBits;
  const numtext::Uint128 product = numtext::MultiplyWide(a.significand << kAlignBits, b.significand << kAlignBits);
  const std::uint64_t significand = product.high | (product.low != 0 ? 1 : 0);
  return RoundTwiceAndPack(negative, a.exponent + b.exponent - 2 * kAlignBits + 64, significand);
}

double DivideValues(std::uint64_t aBits, std::uint64_t bBits) {
  // --- Infinities and zeros ---
  const bool negative = IsNegative(aBits) != IsNegative(bBits);
  if (IsInfinity(aBits)) return IsInfinity(bBits) ? DefaultNaN() : SignedInfinity(negative);
  if (IsInfinity(bBits)) return SignedZero(negative);
  if (IsZero(aBits)) return IsZero(bBits) ? DefaultNaN() : SignedZero(negative);
  if (IsZero(bBits)) return SignedInfinity(negative);

  // --- 64 quotient bits by long division, the remainder as sticky bit ---
  const UnpackedValue a = Unpack(aBits);
  const UnpackedValue b = Unpack(bBits);
  std::uint64_t remainder = a.significand;
  std::int32_t exponent = a.exponent - b.exponent - 63;
  if (remainder < b.significand) {
    remainder <<= 1;  // quotient in [1, 2): its first bit lands on bit 63
    --exponent;
  }
  std::uint64_t quotient = 0;
  for (int bit = 0; bit < 64; ++bit) {
    quotient <<= 1;
    if (remainder >= b.significand) {
      remainder -= b.significand;
      quotient |= 1;
    }
    remainder <<= 1;
  }
  return RoundTwiceAndPack(negative, exponent, quotient | (remainder != 0 ? 1 : 0));
}

}  // namespace

std::uint64_t ApplyPortableBits(Operation operation, std::uint64_t aBits, std::uint64_t bBits) {
  if (IsNaN(aBits) || IsNaN(bBits)) return PropagateNaN(aBits, bBits);
  double result;
  switch (operation) {
    case Operation::Add: result = AddSigned(aBits, bBits); break;
    case Operation::Subtract: result = AddSigned(aBits, bBits ^ kSignBit); break;
    case Operation::Divide: result = DivideValues(aBits, bBits); break;
    case Operation::Multiply:
    default: result = MultiplyValues(aBits, bBits); break;
  }
  return ToBits(result);
}

double ApplyPortable(Operation operation, double a, double b) {
  return FromBits(ApplyPortableBits(operation, ToBits(a), ToBits(b)));
}

}  // namespace arithmetic
