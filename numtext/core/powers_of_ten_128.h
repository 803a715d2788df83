// ScalePower: powers of ten in a 128-bit fixed-point form, by which both
// pipelines scale: the fast decimal expansion brings a binary64 value to 17
// digits with them, and ParseReal's fast path (FastScaleAndRound) brings the
// digits of a text to a binary64 value.
//
// ScalePower(q) gives the 128-bit integer significand and the binary
// exponent of 10^q, for q from kMinTablePower to kMaxScalePower (the
// exponents ExpandDecimal can ask for, kMinScalePower up, and below them
// those that ParseReal's fast path needs; it declines texts outside them):
//   significand = floor(10^q / 2^binaryExponent), 2^127 <= significand < 2^128.
// So every entry is 10^q cut off (never rounded up) to 128 bits, and it is
// exact for 0 <= q <= kLastExactScalePower (5^q < 2^128).
//
// The full table, kScalePowers, is computed here at compile time with exact
// integer arithmetic (powers of five by repeated multiplication, reciprocals
// by repeated exact division of 2^896 by five), checked by the static_asserts
// below, and recomputed independently by tests/core_test.cpp. The module
// does not read it. ScalePower reads the powers of everyday values, 10^-16
// to 10^17, whole from a copy of their significands (544 bytes), and derives
// every other from one in every 16 entries and a power of five (one 64 x
// 128-bit product) with a 2-bit correction (968 bytes of tables): 1,512
// bytes instead of 16,032. A static_assert proves the derivation equal to the full
// table for every q, and the test checks it again against its own
// recomputation.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "numtext/core/fixed_natural.h"
#include "numtext/core/power_logarithms.h"
#include "numtext/core/wide_product.h"

namespace numtext {

struct PowerOfTen128 {
  std::uint64_t high;  // bits 127..64 of the significand
  std::uint64_t low;   // bits 63..0
  std::int32_t binaryExponent;
};

// Scale powers asked for: 17 - k for every decimal exponent estimate k of a
// finite non-zero binary64 value, whose binary logarithm lies in [-1074, 1023].
inline constexpr std::int32_t kMinScalePower = 17 - (FloorLog10Pow2(1023) + 1);
inline constexpr std::int32_t kMaxScalePower = 17 - (FloorLog10Pow2(-1074) + 1);
inline constexpr std::int32_t kLastExactScalePower = 55;
static_assert(kMinScalePower == -291 && kMaxScalePower == 340);
// The table reaches further down, to kMinTablePower, for ParseReal's fast
// path: D x 10^e10 with D < 2^64 < 10^20 is a normal binary64 value (at
// least 2^-1022 > 10^-308) only for e10 >= -308 - 19.
inline constexpr std::int32_t kMinTablePower = FloorLog10Pow2(-1022) - 19;
static_assert(kMinTablePower == -327);
inline constexpr std::int32_t kTablePowerCount = kMaxScalePower - kMinTablePower + 1;

namespace powers_of_ten_128_detail {

// 2^896, the start of the reciprocals, takes 29 limbs; 5^340 takes 25.
using ScalePowerNatural = FixedNatural<29>;

constexpr PowerOfTen128 TopBits(const ScalePowerNatural& value, std::int32_t exponentOfValue) {
  const std::int32_t dropped = value.BitLength() - 128;
  return PowerOfTen128{value.Bits64(dropped + 64), value.Bits64(dropped), exponentOfValue + dropped};
}

inline constexpr std::int32_t kReciprocalShift = 896;

constexpr std::array<PowerOfTen128, kTablePowerCount> ComputeScalePowers() {
  std::array<PowerOfTen128, kTablePowerCount> table{};

  // 10^q = 5^q * 2^q for q >= 0.
  ScalePowerNatural powerOfFive(1);
  for (std::int32_t q = 0; q <= kMaxScalePower; ++q) {
    table[q - kMinTablePower] = TopBits(powerOfFive, q);
    powerOfFive.MultiplyBy(5);
  }

  // 10^-n = 2^-n * floor(2^896 / 5^n) * 2^-896, cut off: floor(floor(x) / 5)
  // is floor(x / 5), so dividing by five n times keeps the quotient exact.
  ScalePowerNatural reciprocal = ScalePowerNatural::PowerOfTwo(kReciprocalShift);
  for (std::int32_t n = 1; n <= -kMinTablePower; ++n) {
    reciprocal.DivideBy(5);
    table[-n - kMinTablePower] = TopBits(reciprocal, -n - kReciprocalShift);
  }
  return table;
}

}  // namespace powers_of_ten_128_detail

// The full table: compile-time data only. The module does not read it: the
// derivation below is proven equal to it, entry by entry, at compile time.
inline constexpr std::array<PowerOfTen128, kTablePowerCount> kScalePowers =
    powers_of_ten_128_detail::ComputeScalePowers();

namespace powers_of_ten_128_detail {

// The derivation. With q = kMinTablePower + kScaleStep * i + r, 0 <= r < kScaleStep:
//   10^q = 10^(q - r) * 5^r * 2^r,
// the product of a base power (a full-table entry, one in every kScaleStep)
// and a power of five that fits in 64 bits (at most 5^15), normalised. The
// base is cut off by less than one unit, so the 192-bit product P =
// base * five lies below the true product by less than 2^64. The entry is
// the true product / 2^(64 - shift), with shift 0 or 1, cut off; the top 128
// bits of P shifted left by `shift`, floor(P / 2^64) * 2^shift, lie below it
// by less than 2 * 2^shift units: at most three. Those units come back from
// a table of 2-bit corrections, which is derived here from the full table
// and checked against it below.
//
// The step is a power of two, so that the index splits by a shift and a mask (a step
// of 28, the most with 5^27 < 2^64, saves 176 bytes but is slower).
inline constexpr std::int32_t kScaleStep = 16;
inline constexpr std::int32_t kBaseCount = (kTablePowerCount + kScaleStep - 1) / kScaleStep;
inline constexpr std::int32_t kCorrectionWords = (kTablePowerCount + 31) / 32;

constexpr std::array<Uint128, kBaseCount> ComputeBasePowers() {
  std::array<Uint128, kBaseCount> bases{};
  for (std::int32_t index = 0; index < kBaseCount; ++index) {
    const PowerOfTen128& entry = kScalePowers[static_cast<std::size_t>(kScaleStep * index)];
    bases[static_cast<std::size_t>(index)] = Uint128{entry.high, entry.low};
  }
  return bases;
}

// 5^r shifted up so that its top bit is bit 63.
constexpr std::array<std::uint64_t, kScaleStep> ComputeFivePowers() {
  std::array<std::uint64_t, kScaleStep> fives{};
  std::uint64_t power = 1;
  for (std::int32_t r = 0; r < kScaleStep; ++r) {
    std::uint64_t normalised = power;
    while ((normalised >> 63) == 0) normalised <<= 1;
    fives[static_cast<std::size_t>(r)] = normalised;
    power *= 5;
  }
  return fives;
}

inline constexpr std::array<Uint128, kBaseCount> kBasePowers = ComputeBasePowers();
inline constexpr std::array<std::uint64_t, kScaleStep> kFivePowers = ComputeFivePowers();
static_assert(kScaleStep <= 28, "every power of five fits in 64 bits");

// The shift of the product of 10^(q - r)'s base power and 5^r, both
// normalised, that normalises it: floor(log2 10^q) is that of 10^(q - r)
// plus that of 10^r, or one more (then the product reaches 2^191 and needs
// no shift), so the shift is 1 or 0.
constexpr std::uint32_t DerivationShift(std::int32_t q, std::int32_t r) {
  const std::int32_t shift = 1 - (FloorLog2Pow10(q) - FloorLog2Pow10(q - r) - FloorLog2Pow10(r));
  assert(shift == 0 || shift == 1);
  return static_cast<std::uint32_t>(shift);
}

// floor(base * five / 2^64) * 2^shift, before the correction.
constexpr Uint128 ProductOfParts(std::int32_t q) {
  const std::int32_t index = q - kMinTablePower;
  const std::int32_t r = index % kScaleStep;
  const Uint128& base = kBasePowers[static_cast<std::size_t>(index / kScaleStep)];
  const std::uint64_t five = kFivePowers[static_cast<std::size_t>(r)];
  const Uint128 product = MultiplyTop128(five, base);
  if (DerivationShift(q, r) != 0) return Uint128{(product.high << 1) | (product.low >> 63), product.low << 1};
  return product;
}

// Entry minus product, 0 to 3, two bits per scale power (the proof below
// fails if any difference were larger).
constexpr std::array<std::uint64_t, kCorrectionWords> ComputeCorrections() {
  std::array<std::uint64_t, kCorrectionWords> corrections{};
  for (std::int32_t index = 0; index < kTablePowerCount; ++index) {
    const Uint128 product = ProductOfParts(kMinTablePower + index);
    const std::uint64_t difference = kScalePowers[static_cast<std::size_t>(index)].low - product.low;
    corrections[static_cast<std::size_t>(index / 32)] |= (difference & 3) << (2 * (index % 32));
  }
  return corrections;
}

inline constexpr std::array<std::uint64_t, kCorrectionWords> kCorrections = ComputeCorrections();

// The powers of everyday values, 10^-16 to 10^17, kept whole: ParseReal's
// fast path scales the texts of amounts, sizes and ratios ("3.5", "0.25",
// "1e6") by 10^-16 to 10^16, and the result formatting values in [0.1, 1e6)
// by 10^11 to 10^17. Deriving a power costs two more products, which on
// 32-bit x86 cost as much as the rest of either path. 34 significands, 544
// bytes (the binary exponents follow from q).
inline constexpr std::int32_t kFirstWholePower = -16;
inline constexpr std::int32_t kLastWholePower = 17;

constexpr std::array<Uint128, kLastWholePower - kFirstWholePower + 1> CopyWholePowers() {
  std::array<Uint128, kLastWholePower - kFirstWholePower + 1> powers{};
  for (std::int32_t q = kFirstWholePower; q <= kLastWholePower; ++q) {
    const PowerOfTen128& entry = kScalePowers[static_cast<std::size_t>(q - kMinTablePower)];
    powers[static_cast<std::size_t>(q - kFirstWholePower)] = Uint128{entry.high, entry.low};
  }
  return powers;
}

inline constexpr std::array<Uint128, kLastWholePower - kFirstWholePower + 1> kWholePowers = CopyWholePowers();

// Whether 10^q is read whole from kWholePowers rather than derived.
constexpr bool IsWholePower(std::int32_t q) {
  return static_cast<std::uint32_t>(q - kFirstWholePower) <=
         static_cast<std::uint32_t>(kLastWholePower - kFirstWholePower);
}

}  // namespace powers_of_ten_128_detail

// Entry q: floor(10^q / 2^binaryExponent) with 2^127 <= significand < 2^128,
// for kMinTablePower <= q <= kMaxScalePower (the value of kScalePowers[q -
// kMinTablePower], read from kWholePowers or derived from the small tables
// above).
constexpr PowerOfTen128 ScalePower(std::int32_t q) {
  using namespace powers_of_ten_128_detail;
  assert(q >= kMinTablePower && q <= kMaxScalePower);
  if (IsWholePower(q)) {
    const Uint128& whole = kWholePowers[static_cast<std::size_t>(q - kFirstWholePower)];
    return PowerOfTen128{whole.high, whole.low, FloorLog2Pow10(q) - 127};
  }
  const std::int32_t index = q - kMinTablePower;
  const Uint128 product = ProductOfParts(q);
  const std::uint64_t correction = (kCorrections[static_cast<std::size_t>(index / 32)] >> (2 * (index % 32))) & 3;
  const std::uint64_t low = product.low + correction;
  return PowerOfTen128{product.high + (low < correction ? 1 : 0), low, FloorLog2Pow10(q) - 127};
}

// The top 64 bits of entry q, for a first estimate: where entry q is derived,
// only the top half of the base power is multiplied by the power of five
// (one 64 x 64-bit product instead of a 64 x 128-bit one), which leaves the
// result up to kScalePowerHighDeficit below ScalePower(q).high, never above
// it, and never below 2^63 (both proven below for every q). The binary
// exponent is entry q's.
struct PowerOfTen64 {
  std::uint64_t high;
  std::int32_t binaryExponent;
};
inline constexpr std::uint64_t kScalePowerHighDeficit = 2;

constexpr PowerOfTen64 ScalePowerHigh(std::int32_t q) {
  using namespace powers_of_ten_128_detail;
  assert(q >= kMinTablePower && q <= kMaxScalePower);
  if (IsWholePower(q)) {
    return PowerOfTen64{kWholePowers[static_cast<std::size_t>(q - kFirstWholePower)].high, FloorLog2Pow10(q) - 127};
  }
  const std::int32_t index = q - kMinTablePower;
  const std::int32_t r = index % kScaleStep;
  const Uint128 product = MultiplyWide(kBasePowers[static_cast<std::size_t>(index / kScaleStep)].high,
                                       kFivePowers[static_cast<std::size_t>(r)]);
  const std::uint64_t high = DerivationShift(q, r) != 0 ? (product.high << 1) | (product.low >> 63) : product.high;
  return PowerOfTen64{high, FloorLog2Pow10(q) - 127};
}

namespace powers_of_ten_128_detail {

constexpr bool HighEstimatesHold() {
  for (std::int32_t q = kMinTablePower; q <= kMaxScalePower; ++q) {
    const PowerOfTen64 estimate = ScalePowerHigh(q);
    const PowerOfTen128& entry = kScalePowers[static_cast<std::size_t>(q - kMinTablePower)];
    if (estimate.high > entry.high || entry.high - estimate.high > kScalePowerHighDeficit) return false;
    if ((estimate.high >> 63) != 1 || estimate.binaryExponent != entry.binaryExponent) return false;
  }
  return true;
}
static_assert(HighEstimatesHold());

// The proof: every derived entry equals the full table's.
constexpr bool DerivationMatchesTable() {
  for (std::int32_t q = kMinTablePower; q <= kMaxScalePower; ++q) {
    const PowerOfTen128 derived = ScalePower(q);
    const PowerOfTen128& entry = kScalePowers[static_cast<std::size_t>(q - kMinTablePower)];
    if (derived.high != entry.high || derived.low != entry.low || derived.binaryExponent != entry.binaryExponent) {
      return false;
    }
  }
  return true;
}
static_assert(DerivationMatchesTable());

}  // namespace powers_of_ten_128_detail

// Every entry normalised, with the binary exponent floor(log2 10^q) - 127.
constexpr bool ScalePowersAreNormalised() {
  for (std::int32_t q = kMinTablePower; q <= kMaxScalePower; ++q) {
    const PowerOfTen128& entry = kScalePowers[static_cast<std::size_t>(q - kMinTablePower)];
    if ((entry.high >> 63) != 1) return false;
    if (entry.binaryExponent != FloorLog2Pow10(q) - 127) return false;
  }
  return true;
}
static_assert(ScalePowersAreNormalised());
static_assert(ScalePower(0).high == (1ull << 63) && ScalePower(0).low == 0);
static_assert(ScalePower(1).high == (10ull << 60) && ScalePower(1).low == 0);
// 10^19 = 0x8AC7230489E80000 fills exactly 64 bits.
static_assert(ScalePower(19).high == 0x8AC7230489E80000ull && ScalePower(19).low == 0 &&
              ScalePower(19).binaryExponent == -64);
// 10^-1 = 0.1999...9 (hex) * 2^-3 cut off: 0xCCCC...CCCC.
static_assert(ScalePower(-1).high == 0xCCCCCCCCCCCCCCCCull && ScalePower(-1).low == 0xCCCCCCCCCCCCCCCCull);
// 5^55 still fits in 128 bits (exact); 5^56 does not, so its last bits are cut.
static_assert((ScalePower(kLastExactScalePower).low & 1) == 1);

}  // namespace numtext
