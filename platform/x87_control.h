// Access to the x87 control and status words of the calling thread.
//
// Available on 32- and 64-bit x86 (both have the x87 unit). The module uses
// these only when it is loaded; tests use them to set up and inspect the
// floating-point environment a call runs in.
#pragma once

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#define TAMBERLO_HAVE_X87 1

namespace x87 {

// Control word fields.
inline constexpr std::uint16_t kExceptionMasks = 0x003F;
inline constexpr std::uint16_t kPrecisionMask = 0x0300;
inline constexpr std::uint16_t kPrecision24 = 0x0000;
inline constexpr std::uint16_t kPrecision53 = 0x0200;
inline constexpr std::uint16_t kPrecision64 = 0x0300;
inline constexpr std::uint16_t kRoundingMask = 0x0C00;
inline constexpr std::uint16_t kRoundNearest = 0x0000;
inline constexpr std::uint16_t kRoundDown = 0x0400;
inline constexpr std::uint16_t kRoundUp = 0x0800;
inline constexpr std::uint16_t kRoundTowardZero = 0x0C00;

// Status word: the six exception flags.
inline constexpr std::uint16_t kExceptionFlags = 0x003F;

inline std::uint16_t ReadControlWord() {
  std::uint16_t word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

inline void WriteControlWord(std::uint16_t word) {
  __asm__ __volatile__("fldcw %0" : : "m"(word));
}

inline std::uint16_t ReadStatusWord() {
  std::uint16_t word;
  __asm__ __volatile__("fnstsw %0" : "=m"(word));
  return word;
}

inline void ClearExceptions() { __asm__ __volatile__("fnclex"); }

}  // namespace x87

#endif
