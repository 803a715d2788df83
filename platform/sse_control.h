// Access to MXCSR, the SSE unit's control and status register, of the
// calling thread.
//
// Available on 32- and 64-bit x86. The 64-bit module reads its caller's
// rounding mode here; tests use these to set up and inspect the SSE side of
// the floating-point environment a call runs in.
#pragma once

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)

namespace sse {

// The MXCSR fields the module and its tests use: the six exception masks
// (bits 7 to 12) and the rounding control (bits 13 and 14), which encodes
// the four modes as the x87 one does (0 to nearest, 1 down, 2 up, 3 toward
// zero), 3 bits higher.
inline constexpr std::uint32_t kExceptionMasks = 0x1F80;
inline constexpr std::uint32_t kRoundingMask = 0x6000;
inline constexpr int kRoundingShift = 13;

inline std::uint32_t ReadControlStatus() {
  std::uint32_t word;
  __asm__ __volatile__("stmxcsr %0" : "=m"(word));
  return word;
}

// The memory clobber keeps the compiler from moving loads, stores or calls
// across the change.
inline void WriteControlStatus(std::uint32_t word) { __asm__ __volatile__("ldmxcsr %0" : : "m"(word) : "memory"); }

}  // namespace sse

#endif
