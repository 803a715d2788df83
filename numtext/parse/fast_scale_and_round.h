// FastScaleAndRound: D x 10^e10 rounded to binary64 with one 64 x 128-bit
// product, for the texts where that gives what the extended scaling gives.
//
// The extended scaling (ScaleByPowerOfTen, then RoundToBinary64) is not
// correctly rounded: its 80-bit products err a little, and it drops exact
// halves. Where the exact value lies far enough from every midpoint between
// neighbouring binary64 values, the error cannot move it across one and both
// give the nearest binary64 value. This stage computes that nearest value
// from D x ScalePower(e10), together with a proof that the exact value lies
// outside the window around the midpoint; inside the window, or outside the
// range it covers, it declines and the caller runs the extended scaling.
//
// Accepts: D in [1, 2^64) exactly as the text spells it (at most 19 kept
// digits, so nothing is cut or raised), any e10. Integer arithmetic only.
//
// The extended scaling's error, for such a D and |e10| <= 358 (the fast
// range, kMinTablePower to kMaxScalePower, and at the top up to 18
// trailing zeros removed first):
// - D < 2^64 is exact: the cut to 64 bits before the scaling drops nothing.
// - |e10| < 512 has at most three octal digits: at most three products.
// - Each factor is 10^n rounded to nearest with an 80-bit significand:
//   relative error at most 2^-80 (half a unit of 2^-79 relative to a
//   significand of at least 2^79; 10^1 to 10^32 are exact).
// - Each product's T leaves out the limb products with a + b <= 3. Of them
//   s + 1 have weight 2^(16s) (s = 0 to 3), each below 2^32, so together
//   they are below 2^32 (4 x 2^48 + 3 x 2^32 + 2 x 2^16 + 1) < 2^82 + 2^67,
//   less than 2^18 + 8 units of T, where the exact product / 2^64 is at least
//   2^94 (both significands at least 2^79): relative error below
//   2^-76 (1 + 2^-15). (T itself is at least 2^94: a product below
//   2^158 + 2^83 has operands 2^79 + u, 2^79 + v with u + v < 16, within
//   limb 0, so the only left-out product is u v, exactly the part below
//   2^64.)
// - Rounding T, normalised to [2^95, 2^96), half to even on 16 guard bits
//   moves it by at most 2^15 units: relative error at most 2^-80.
// Per product the three compound to a relative error below
// (1 + 2^-80)(1 + 2^-76 (1 + 2^-15))(1 + 2^-80) - 1 < 1.126 x 2^-76, and
// three of them to below 3.4 x 2^-76 < 0.85 x 2^-74. So the value reaching
// RoundToBinary64 is V (1 + r) with |r| < 0.85 x 2^-74, V = D x 10^e10.
//
// The fast product. With D normalised, N = D x 2^s in [2^63, 2^64), and
// ScalePower(e10) = S = floor(10^e10 / 2^b) in [2^127, 2^128):
// V x 2^(s - b) = N S + N f with 0 <= f < 1 (the part of 10^e10 / 2^b that
// S cuts off), so 0 <= V x 2^(s - b) - N S < 2^64. P, the top 128 bits of the
// 192-bit N S, shifted left by one where its bit 127 is clear (z = 1), gives
// the scaled value X = V x 2^(s - b - 64 + z), in [2^127, 2^128 + 4), with
// 0 <= X - P < 2 x (1 + 1) = 4 (the cut of P, and f). The 53 bits that
// binary64 keeps are P's bits 127 to 75; below them lie G = P mod 2^75 and
// the midpoint H = 2^74.
// - The error of the extended scaling, scaled alike, is |r| X <
//   0.85 x 2^-74 x (2^128 + 2^68) < 2^54 units (X < 2^128 + 2^67 holds
//   for the P of the first estimate too, below).
// - So, with G and H standing for X's and the midpoint's distance from the
//   cell's lower end: if G < H - 2^55, X < H - 2^55 + 4 and X (1 + r) < H:
//   both round down. If G >= H + 2^55, X >= H + 2^55 and X (1 + r) > H:
//   both round up. The midpoints of the cells beside lie 2^75 further, out
//   of reach of an error below 2^54. The window [H - 2^55, H + 2^55),
//   kWindowBits = 55, is what the stage declines (a half-width of 2^54 + 4
//   would do; 2^55 is one shift).
// - At first only N x S' is formed, S' = ScalePowerHigh(e10), at most 2
//   (kScalePowerHighDeficit) below S div 2^64: it lacks less than
//   2 x 2^64 + 2^64 of N S / 2^64, so X - P < 6 x 2^64 + 4 < 2^67
//   (kCoarseWindowBits, asserted below), and G outside [H - 2^67, H + 2^67) already
//   decides the rounding as above (X lies within 2^67 of P even where a P
//   just below 2^127 takes z = 1 and X reaches past 2^128: both round to
//   2^128 there). Inside that, about one text in 128, P is formed again from
//   S whole, with the second product N x (S mod 2^64), and the window
//   checked.
// - Binary exponents: P lies in [2^127, 2^128), the result in
//   [2^E, 2^(E+1)) with E = 191 + b - s - z. Results with E < -1022
//   (subnormal, another grid) or E > 1023 go to the extended scaling;
//   E = 1023 rounding up to 2^1024 is infinity in both.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "numtext/core/binary64.h"
#include "numtext/core/powers_of_ten_128.h"
#include "numtext/core/register_width.h"
#include "numtext/core/wide_product.h"

namespace numtext {

// Half-width of the window the stage declines, as a power of two in units
// of the last of the 128 product bits (see above).
inline constexpr int kWindowBits = 55;

// True, with bits set to the binary64 bit pattern of D x 10^e10 (positive),
// where the extended scaling gives the nearest binary64 value and it is
// that; false where the caller must run the extended scaling. windowBits
// is the half-width of the window declined: kWindowBits; tests instantiate
// narrower (0: none) and wider ones (at most 73).
template <int windowBits = kWindowBits>
inline bool FastScaleAndRound(std::uint64_t digits, std::int32_t e10, std::uint64_t& bits);

// ---------------------------------------------------------------------------
// Implementation (inline: one caller in the module, ParseReal's short
// path).

namespace fast_scale_detail {

// Whether G = (top mod 2^11) x 2^64 + middle lies in [2^74 - 2^w, 2^74 + 2^w),
// that is whether G div 2^w is 2^(74 - w) - 1 or 2^(74 - w).
template <int w>
inline bool NearHalf(std::uint64_t top, std::uint64_t middle) {
  static_assert(w >= 11 && w <= 73, "G div 2^w fits 64 bits and the window lies below 2^75");
  std::uint64_t guard;
  if constexpr (w >= 64) {
    guard = (top & 0x7FF) >> (w - 64);
  } else {
    guard = ((top & 0x7FF) << (64 - w)) | (middle >> w);
  }
  return guard - ((std::uint64_t{1} << (74 - w)) - 1) <= 1;
}

// N x S' as a 128-bit product where N's low half is zero (as for every
// text of at most 9 significant digits), from two 32 x 32-bit partial
// products: for where registers are 32 bits wide and MultiplyWide takes
// four. Exact for every power: upper x (power div 2^32) + (the upper half
// of upper x (power mod 2^32)) is at most 2^64 - 2^32.
inline Uint128 MultiplyUpperHalfDigits(std::uint64_t normalised, std::uint64_t power) {
  assert(static_cast<std::uint32_t>(normalised) == 0);
  const std::uint64_t upper = normalised >> 32;
  const std::uint64_t lowPart = upper * (power & 0xFFFFFFFFu);
  const std::uint64_t highPart = upper * (power >> 32) + (lowPart >> 32);
  return Uint128{highPart, lowPart << 32};
}

inline Uint128 MultiplyNormalisedDigits(std::uint64_t normalised, std::uint64_t power) {
  if constexpr (!kWideRegisters) {
    if (static_cast<std::uint32_t>(normalised) == 0) return MultiplyUpperHalfDigits(normalised, power);
  }
  return MultiplyWide(normalised, power);
}

// The coarse window, for P formed from the high product only. P lies below
// X by less than 2 x (kScalePowerHighDeficit + 1) x 2^64 + 4 (above), and
// the extended scaling errs by less than 2^54: both fit inside it.
inline constexpr int kCoarseWindowBits = 67;
static_assert(kCoarseWindowBits <= 73 && kCoarseWindowBits > kWindowBits);
static_assert((2 * (kScalePowerHighDeficit + 1) << 10) + 1 + 1 <= (std::uint64_t{1} << (kCoarseWindowBits - 54)),
              "in units of 2^54: the estimate's shortfall (4 rounded up to one unit) and the scaling's error");

}  // namespace fast_scale_detail

template <int windowBits>
inline bool FastScaleAndRound(std::uint64_t digits, std::int32_t e10, std::uint64_t& bits) {
  using namespace fast_scale_detail;
  static_assert(windowBits == 0 || (windowBits >= 11 && windowBits <= 73));
  assert(digits != 0);
  if (static_cast<std::uint32_t>(e10 - kMinTablePower) >
      static_cast<std::uint32_t>(kMaxScalePower - kMinTablePower)) {
    return false;
  }
  const PowerOfTen64 estimate = ScalePowerHigh(e10);
  const int shift = std::countl_zero(digits);
  const std::uint64_t normalised = digits << shift;

  // P = N x (estimate of S div 2^64), bit 127 set by a shift of z = 0 or 1.
  Uint128 product = MultiplyNormalisedDigits(normalised, estimate.high);
  unsigned z = static_cast<unsigned>(~product.high >> 63);
  std::uint64_t top = (product.high << z) | ((product.low >> 63) & z);
  std::uint64_t middle = product.low << z;

  if (NearHalf<kCoarseWindowBits>(top, middle)) {
    // P again from the whole power: the top 128 bits of N S.
    const PowerOfTen128 power = ScalePower(e10);
    product = MultiplyTop128(normalised, Uint128{power.high, power.low});
    z = static_cast<unsigned>(~product.high >> 63);
    top = (product.high << z) | ((product.low >> 63) & z);
    middle = product.low << z;
    if constexpr (windowBits != 0) {
      if (NearHalf<windowBits>(top, middle)) return false;
    }
  }
  if constexpr (windowBits > kCoarseWindowBits) {
    if (NearHalf<windowBits>(top, middle)) return false;
  }

  const std::int32_t exponent = 191 + estimate.binaryExponent - shift - static_cast<std::int32_t>(z);
  if (static_cast<std::uint32_t>(exponent - binary64::kMinNormalExponent) >
      static_cast<std::uint32_t>(binary64::kMaxExponent - binary64::kMinNormalExponent)) {
    return false;
  }
  // The 53 kept bits plus the round bit. Their leading bit adds the last 1
  // to the biased exponent, and a carry to 2^53 moves into the exponent
  // field by itself, up to infinity.
  const std::uint64_t mantissa = (top >> 11) + ((top >> 10) & 1);
  bits = (static_cast<std::uint64_t>(exponent + binary64::kExponentBias - 1) << binary64::kFractionBits) + mantissa;
  return true;
}

}  // namespace numtext
