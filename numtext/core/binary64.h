// The binary64 format: its fields, its special values and the conversions
// between a value and its bit pattern, for both pipelines and the module's
// portable arithmetic.
//
// A bit pattern is the sign bit, 11 bits of biased exponent and 52 fraction
// bits. A biased exponent e from 1 to 2046 gives the normal value
// (2^52 + fraction) x 2^(e - 1023 - 52); 0 gives the subnormal value
// fraction x 2^-1074 (zero for a zero fraction); 2047 gives an infinity
// (zero fraction) or a NaN, quiet when kQuietBit is set.
#pragma once

#include <bit>
#include <cstdint>

namespace numtext::binary64 {

inline constexpr int kFractionBits = 52;
inline constexpr std::int32_t kExponentBias = 1023;
// Binary exponents of the normal values: [2^kMinNormalExponent, 2^(kMaxExponent + 1)).
inline constexpr std::int32_t kMinNormalExponent = 1 - kExponentBias;
inline constexpr std::int32_t kMaxExponent = kExponentBias;
// The unit of the subnormal grid, 2^-1074: the smallest positive value.
inline constexpr std::int32_t kSubnormalUnitExponent = kMinNormalExponent - kFractionBits;
// The biased exponent of infinities and NaNs: all 11 bits set.
inline constexpr std::int32_t kMaxBiasedExponent = 0x7FF;

inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kExponentMask = static_cast<std::uint64_t>(kMaxBiasedExponent) << kFractionBits;
inline constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
// The leading significand bit of a normal value, which the format leaves out.
inline constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << (kFractionBits - 1);

// Positive infinity; with kSignBit, negative infinity.
inline constexpr std::uint64_t kInfinityBits = kExponentMask;
// The default NaN: what x87 gives for 0 / 0, inf - inf, 0 x inf and
// inf / inf (the module writes it as "-1.#IND").
inline constexpr std::uint64_t kDefaultNaNBits = kSignBit | kExponentMask | kQuietBit;
static_assert(kDefaultNaNBits == 0xFFF8000000000000);

constexpr double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
constexpr std::uint64_t ToBits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The 11-bit biased exponent field of a bit pattern, 0 to kMaxBiasedExponent.
constexpr std::int32_t BiasedExponent(std::uint64_t bits) {
  return static_cast<std::int32_t>(bits >> kFractionBits) & kMaxBiasedExponent;
}

}  // namespace numtext::binary64
