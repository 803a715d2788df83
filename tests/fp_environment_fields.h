// The fields of the x87 control and status words and of MXCSR that the tests
// set and expect, each written here from its bit positions as the x86
// architecture defines them. The tests take their expectations from these and
// never from the module's own constants (platform/x87_control.h,
// platform/sse_control.h): a wrong mask or shift there then makes a test fail
// instead of moving the expectation along with the code.
#pragma once

#include <cstdint>

namespace fp_fields {

// The four rounding modes, as both rounding-control fields encode them.
enum RoundingMode : int { kToNearest = 0, kDown = 1, kUp = 2, kTowardZero = 3 };

// ---- x87 control word --------------------------------------------------

// Bits 0-5: the exception masks IM, DM, ZM, OM, UM, PM (set: masked).
inline constexpr std::uint16_t kX87ExceptionMasks = 0x003F;
// Bits 8-9: precision control, 0 24 bits, 2 53 bits, 3 64 bits.
inline constexpr std::uint16_t kX87PrecisionControl = 3 << 8;
inline constexpr std::uint16_t kX87Precision24 = 0 << 8;
inline constexpr std::uint16_t kX87Precision53 = 2 << 8;
inline constexpr std::uint16_t kX87Precision64 = 3 << 8;
// Bits 10-11: rounding control, a RoundingMode.
inline constexpr std::uint16_t kX87RoundingControl = 3 << 10;
constexpr std::uint16_t X87Rounding(RoundingMode mode) { return static_cast<std::uint16_t>(mode << 10); }
constexpr RoundingMode X87RoundingOf(std::uint16_t word) { return static_cast<RoundingMode>((word >> 10) & 3); }

// ---- x87 status word ---------------------------------------------------

// Bits 0-5: the exception flags IE, DE, ZE, OE, UE, PE.
inline constexpr std::uint16_t kX87ExceptionFlags = 0x003F;
inline constexpr std::uint16_t kX87ZeroDivideFlag = 1 << 2;  // ZE, and ZM in the control word
inline constexpr std::uint16_t kX87InexactFlag = 1 << 5;     // PE, and PM in the control word

// ---- MXCSR -------------------------------------------------------------

// Bits 7-12: the exception masks IM, DM, ZM, OM, UM, PM (set: masked).
inline constexpr std::uint32_t kMxcsrExceptionMasks = 0x3F << 7;
// Bits 13-14: rounding control, a RoundingMode.
constexpr std::uint32_t MxcsrRounding(RoundingMode mode) { return static_cast<std::uint32_t>(mode) << 13; }
constexpr RoundingMode MxcsrRoundingOf(std::uint32_t mxcsr) { return static_cast<RoundingMode>((mxcsr >> 13) & 3); }

}  // namespace fp_fields
