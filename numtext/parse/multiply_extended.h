// MultiplyExtended: the product of two ExtendedValues, as the working
// arithmetic defines it (not the exactly rounded product).
//
// Each significand is taken as five 16-bit limbs, limb 0 the lowest. Of the
// 25 limb products the ten with limb indices summing to 3 or less are left
// out, together with every carry they would give; the other fifteen form
// T = exact product / 2^64 less that part (T < 2^96). T is normalised by at
// most one left shift and rounded to 80 bits on its 16 guard bits, half to
// even. A biased exponent of 32767 or more gives Infinite, 0 or less Zero.
//
// Two forms compute the same T: the portable one from 32-bit pairs of limbs
// (three 32x32->64-bit and three 16x16->32-bit products), and on hosts with
// a 128-bit integer one 64x64->128-bit product of the high words less the
// left-out products it contains. MultiplyExtended is the faster form the
// host has; tests hold the two to each other and to the definition.
//
// Operands: finite, non-zero, normalised. Integer arithmetic only, no
// floating point, no state.
#pragma once

#include <cassert>
#include <cstdint>

#include "numtext/core/wide_product.h"
#include "numtext/parse/extended_value.h"

namespace numtext {

// A rounded product before its range check: the biased exponent as a plain
// integer, which may lie outside 1 to 32766. The significand arithmetic of
// a product does not depend on the exponents, so chains of products can be
// formed in this form and checked once (see ScaleByPowerOfTen).
struct UncheckedProduct {
  std::uint64_t significandHigh = 0;  // significand bits 79 to 16
  std::uint16_t significandLow = 0;   // significand bits 15 to 0
  std::int32_t exponent = 0;          // biased
};

constexpr UncheckedProduct Unchecked(const ExtendedValue& value) {
  return UncheckedProduct{value.significandHigh, value.significandLow, value.biasedExponent};
}

// The product, or Infinite or Zero where its biased exponent leaves the
// working range.
constexpr ExtendedResult CheckRange(const UncheckedProduct& product) {
  ExtendedResult result;
  if (product.exponent >= kExtendedExponentLimit) {
    result.outcome = ExtendedOutcome::Infinite;
  } else if (product.exponent <= 0) {
    result.outcome = ExtendedOutcome::Zero;
  } else {
    result.value.significandHigh = product.significandHigh;
    result.value.significandLow = product.significandLow;
    result.value.biasedExponent = static_cast<std::uint16_t>(product.exponent);
  }
  return result;
}

namespace multiply_extended_detail {

// T = productTop x 2^32 + productBottom (2^94 <= T < 2^96) with the biased
// exponent e: normalised and rounded to 80 bits half to even.
constexpr UncheckedProduct NormaliseAndRound(std::uint64_t productTop, std::uint32_t productBottom,
                                             std::int32_t exponent) {
  assert((productTop >> 62) != 0);
  // Normalise: bit 95 of T set. (Branch-free: the shift is data-dependent.)
  const unsigned normaliseShift = static_cast<unsigned>(~productTop >> 63);
  productTop = (productTop << normaliseShift) | (std::uint64_t{productBottom} >> (32 - normaliseShift));
  productBottom <<= normaliseShift;
  exponent -= static_cast<std::int32_t>(normaliseShift);

  // Round to 80 bits on the 16 guard bits, half to even: adding 0x7FFF and
  // the lowest kept bit carries into the kept bits exactly when the guard
  // bits exceed a half, or are a half and that bit is odd.
  const std::uint64_t rounded = std::uint64_t{productBottom} + 0x7FFF + ((productBottom >> 16) & 1);
  std::uint64_t roundedHigh = productTop + (rounded >> 32);
  std::uint16_t roundedLow = static_cast<std::uint16_t>(rounded >> 16);
  if (roundedHigh == 0) {  // carried out of 80 bits: 2^80 becomes 2^79
    roundedHigh = std::uint64_t{1} << 63;
    exponent += 1;
  }

  return UncheckedProduct{roundedHigh, roundedLow, exponent};
}

}  // namespace multiply_extended_detail

// The portable form.
constexpr UncheckedProduct MultiplyUncheckedLimbs(const UncheckedProduct& x, const ExtendedValue& y) {
  assert((x.significandHigh >> 63) != 0 && (y.significandHigh >> 63) != 0);
  // Limbs: significandHigh = limb4:limb3:limb2:limb1, significandLow = limb0.
  // The high pair limb4:limb3 and the low pair limb2:limb1 of each operand.
  const std::uint32_t xHighPair = static_cast<std::uint32_t>(x.significandHigh >> 32);
  const std::uint32_t xLowPair = static_cast<std::uint32_t>(x.significandHigh);
  const std::uint32_t yHighPair = static_cast<std::uint32_t>(y.significandHigh >> 32);
  const std::uint32_t yLowPair = static_cast<std::uint32_t>(y.significandHigh);
  const std::uint32_t xLimb4 = xHighPair >> 16, yLimb4 = yHighPair >> 16;
  const std::uint32_t xLimb2 = xLowPair >> 16, yLimb2 = yLowPair >> 16;
  const std::uint32_t xLimb0 = x.significandLow, yLimb0 = y.significandLow;

  // The fifteen kept limb products, by weight in T:
  //   high pairs               x 2^32: limbs (4,4) (4,3) (3,4) (3,3)
  //   high pair x low pair     x 1:    limbs (4,2) (4,1) (3,2) (3,1) and mirror
  //   limbs (2,2) (0,4) (4,0)  x 1
  // T = highProduct x 2^32 + middle, middle < 2^66.
  const std::uint64_t highProduct = std::uint64_t{xHighPair} * yHighPair;
  const std::uint64_t crossLeft = std::uint64_t{xHighPair} * yLowPair;
  const std::uint64_t crossRight = std::uint64_t{xLowPair} * yHighPair;
  const std::uint64_t singleLimbs =
      std::uint64_t{xLimb2 * yLimb2} + std::uint64_t{xLimb0 * yLimb4} + std::uint64_t{xLimb4 * yLimb0};
  std::uint64_t middle = crossLeft + crossRight;
  std::uint64_t middleCarry = middle < crossRight ? 1 : 0;
  middle += singleLimbs;
  middleCarry += middle < singleLimbs ? 1 : 0;

  // T as a 64-bit top (bits 95 to 32) and a 32-bit bottom (bits 31 to 0).
  const std::uint64_t productTop = highProduct + (middle >> 32) + (middleCarry << 32);
  const std::uint32_t productBottom = static_cast<std::uint32_t>(middle);
  return multiply_extended_detail::NormaliseAndRound(productTop, productBottom,
                                                     x.exponent + y.biasedExponent - (kExtendedBias - 1));
}

constexpr ExtendedResult MultiplyExtendedLimbs(const ExtendedValue& x, const ExtendedValue& y) {
  return CheckRange(MultiplyUncheckedLimbs(Unchecked(x), y));
}

#if defined(__SIZEOF_INT128__)
// The form with one 64x64->128-bit product. The high words (limbs 4 to 1)
// give P = sum of x_a y_b 2^(16(a + b - 2)) over a, b >= 1, that is T's
// products of these limbs at 2^32 times their weight in T, together with
// the left-out (1,1) at 2^0 and (1,2), (2,1) at 2^16, which are subtracted
// exactly. Every product left in P - L has weight 2^32 or more, so the shift
// drops nothing; the kept products with a limb 0, (0,4) and (4,0), are added.
constexpr UncheckedProduct MultiplyUncheckedWide(const UncheckedProduct& x, const ExtendedValue& y) {
  assert((x.significandHigh >> 63) != 0 && (y.significandHigh >> 63) != 0);
  const std::uint64_t xLimb1 = x.significandHigh & 0xFFFF, yLimb1 = y.significandHigh & 0xFFFF;
  const std::uint64_t xLimb2 = (x.significandHigh >> 16) & 0xFFFF, yLimb2 = (y.significandHigh >> 16) & 0xFFFF;
  const std::uint64_t leftOut = xLimb1 * yLimb1 + ((xLimb1 * yLimb2 + xLimb2 * yLimb1) << 16);
  const std::uint64_t withLimb0 = std::uint64_t{x.significandLow} * (y.significandHigh >> 48) +
                                  std::uint64_t{y.significandLow} * (x.significandHigh >> 48);
  // P - L in two words; T = (P - L) / 2^32 + withLimb0 as a 64-bit top
  // (T's bits 95 to 32) and a 32-bit bottom, the halves kept in 64-bit
  // registers instead of a 128-bit sum.
  const Uint128 product = MultiplyWide(x.significandHigh, y.significandHigh);
  const std::uint64_t keptLow = product.low - leftOut;
  const std::uint64_t keptHigh = product.high - (product.low < leftOut ? 1 : 0);
  const std::uint64_t bottomSum = (keptLow >> 32) + withLimb0;  // < 2^35
  const std::uint64_t productTop = keptHigh + (bottomSum >> 32);
  return multiply_extended_detail::NormaliseAndRound(productTop, static_cast<std::uint32_t>(bottomSum),
                                                     x.exponent + y.biasedExponent - (kExtendedBias - 1));
}

constexpr ExtendedResult MultiplyExtendedWide(const ExtendedValue& x, const ExtendedValue& y) {
  return CheckRange(MultiplyUncheckedWide(Unchecked(x), y));
}

constexpr UncheckedProduct MultiplyUnchecked(const UncheckedProduct& x, const ExtendedValue& y) {
  return MultiplyUncheckedWide(x, y);
}
#else
constexpr UncheckedProduct MultiplyUnchecked(const UncheckedProduct& x, const ExtendedValue& y) {
  return MultiplyUncheckedLimbs(x, y);
}
#endif

// The faster form the host has, checked against the working range.
constexpr ExtendedResult MultiplyExtended(const ExtendedValue& x, const ExtendedValue& y) {
  return CheckRange(MultiplyUnchecked(Unchecked(x), y));
}

}  // namespace numtext
