// The width of the target's general registers, which picks one of the two
// forms of the few steps written for each: the digit writer's eight-digit
// split and its division at the eighth digit (format/digit_text.h), and
// ParseReal's first product for short texts (parse/fast_scale_and_round.h).
// Both forms of each are plain functions compiled in every build, and the
// tests compare them; this constant only says which one the build uses.
#pragma once

#include <cstdint>

namespace numtext {

// True where registers are 64 bits wide (x86-64). False where they are 32
// bits wide (32-bit x86): there a 64 x 64-bit product takes four 32 x 32-bit
// ones, a 64-bit division is a library call, and a 64-bit word is two
// registers.
inline constexpr bool kWideRegisters = sizeof(std::uintptr_t) >= 8;

}  // namespace numtext
