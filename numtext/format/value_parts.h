// A binary64 value as the decimal expansion takes it in: zero, infinities
// and NaNs, which have fixed expansions (ExpandSpecial), or a finite
// non-zero value as its significand and binary exponent (SplitFinite). The
// first step of both the fast and the exact expansion.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numtext/core/binary64.h"
#include "numtext/format/decimal_expansion.h"

namespace numtext::expand_detail {

// A finite non-zero value as significand * 2^binaryExponent, significand > 0.
struct FiniteParts {
  std::uint64_t significand;
  std::int32_t binaryExponent;
};

inline void SetText(DecimalExpansion& expansion, const char* text, std::int32_t count) {
  std::memcpy(expansion.digitText, text, static_cast<std::size_t>(count) + 1);
  expansion.digitCount = count;
}

// Zero, infinities and NaNs: writes their fixed expansion and returns true.
// A signalling NaN counts as quieted (quiet bit set), which keeps it apart
// from the default NaN, whose fraction has the quiet bit alone.
inline bool ExpandSpecial(std::uint64_t bits, DecimalExpansion& expansion) {
  const std::int32_t biasedExponent = binary64::BiasedExponent(bits);
  const std::uint64_t fraction = bits & binary64::kFractionMask;
  if (biasedExponent == binary64::kMaxBiasedExponent) {
    expansion.negative = (bits & binary64::kSignBit) != 0;
    expansion.pointPosition = 1;
    if (fraction == 0) {
      SetText(expansion, "1#INF", 5);
    } else if (bits == binary64::kDefaultNaNBits) {
      SetText(expansion, "1#IND", 5);
    } else {
      SetText(expansion, "1#QNAN", 6);
    }
    return true;
  }
  if (biasedExponent == 0 && fraction == 0) {
    expansion.negative = false;
    expansion.pointPosition = 0;
    SetText(expansion, "0", 1);
    return true;
  }
  return false;
}

// A finite non-zero value (ExpandSpecial gave false) split into its parts.
inline FiniteParts SplitFinite(std::uint64_t bits) {
  using namespace binary64;
  const std::int32_t biasedExponent = BiasedExponent(bits);
  const std::uint64_t fraction = bits & kFractionMask;
  assert(biasedExponent != kMaxBiasedExponent && (biasedExponent != 0 || fraction != 0));
  if (biasedExponent == 0) return FiniteParts{fraction, kSubnormalUnitExponent};
  return FiniteParts{fraction | kHiddenBit, biasedExponent - kExponentBias - kFractionBits};
}

}  // namespace numtext::expand_detail
