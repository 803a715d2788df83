// The wide products of both pipelines: 64 x 64 -> 128 bits, and 64 x 128
// bits with the top 128 bits of the 192-bit product kept.
//
// MultiplyTop128 scales by a 128-bit power of ten (core/powers_of_ten_128.h):
// the fast decimal expansion, ParseReal's fast path, and the derivation of
// those powers themselves, at compile time and at run time. MultiplyWide is
// its step, and the product of ParseReal's 80-bit significands and of the
// module's portable multiplication.
//
// MultiplyWide uses the compiler's 128-bit integer where the target has one
// (x86-64) and the portable form otherwise (32-bit x86). MultiplyWidePortable
// is written from four 32 x 32 -> 64-bit partial products, so it is exact on
// every target; a test compares the two on carry-heavy and random operands.
// All are constexpr; none allocates, fails, or touches the floating-point
// unit.
#pragma once

#include <cstdint>

namespace numtext {

struct Uint128 {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr Uint128 MultiplyWidePortable(std::uint64_t left, std::uint64_t right) {
  // Partial products of the 32-bit halves.
  const std::uint64_t leftLow = left & 0xFFFFFFFFu;
  const std::uint64_t leftHigh = left >> 32;
  const std::uint64_t rightLow = right & 0xFFFFFFFFu;
  const std::uint64_t rightHigh = right >> 32;
  const std::uint64_t lowLow = leftLow * rightLow;
  const std::uint64_t lowHigh = leftLow * rightHigh;
  const std::uint64_t highLow = leftHigh * rightLow;
  const std::uint64_t highHigh = leftHigh * rightHigh;

  // Middle column: at most 3 * (2^32 - 1), so it cannot overflow 64 bits.
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  return Uint128{highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                 (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 NativeUint128;

constexpr Uint128 MultiplyWide(std::uint64_t left, std::uint64_t right) {
  const NativeUint128 product = static_cast<NativeUint128>(left) * right;
  return Uint128{static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}
#else
constexpr Uint128 MultiplyWide(std::uint64_t left, std::uint64_t right) { return MultiplyWidePortable(left, right); }
#endif

// The top 128 bits of the 192-bit product left x right, exactly:
// floor(left x right / 2^64), from left x right.high and the upper half of
// left x right.low.
constexpr Uint128 MultiplyTop128(std::uint64_t left, Uint128 right) {
  const Uint128 highProduct = MultiplyWide(left, right.high);
  const std::uint64_t low = highProduct.low + MultiplyWide(left, right.low).high;
  return Uint128{highProduct.high + (low < highProduct.low ? 1 : 0), low};
}

}  // namespace numtext
