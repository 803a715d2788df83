// Access to the x87 control and status words and the whole x87 environment
// of the calling thread.
//
// Available on 32- and 64-bit x86 (both have the x87 unit). The module sets
// the precision when it is loaded and keeps the caller's environment around
// each call; tests use these to set up and inspect the floating-point
// environment a call runs in.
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
inline constexpr int kRoundingShift = 10;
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

// The memory clobbers here and below keep the compiler from moving loads,
// stores or calls across a change of the environment.
inline void WriteControlWord(std::uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word) : "memory"); }

// Into AX, the one register fnstsw writes: the value is there at once, with
// no store to memory and load back.
inline std::uint16_t ReadStatusWord() {
  std::uint16_t word;
  __asm__ __volatile__("fnstsw %0" : "=a"(word));
  return word;
}

inline void ClearExceptions() { __asm__ __volatile__("fnclex" : : : "memory"); }

// The x87 environment as fnstenv stores it with a 32-bit operand size, in
// 32-bit code and in 64-bit code alike: the control, status and tag words,
// each in a 32-bit field, then where the last x87 instruction and its
// operand lay.
struct Environment {
  std::uint16_t controlWord;
  std::uint16_t unusedAfterControl;
  std::uint16_t statusWord;
  std::uint16_t unusedAfterStatus;
  std::uint16_t tagWord;
  std::uint16_t unusedAfterTag;
  std::uint32_t lastInstruction[2];
  std::uint32_t lastOperand[2];
};
static_assert(sizeof(Environment) == 28, "the 28-byte environment of fnstenv and fldenv");

// Stores the environment in `saved`; fnstenv then masks every exception.
inline void StoreEnvironment(Environment& saved) { __asm__ __volatile__("fnstenv %0" : "=m"(saved) : : "memory"); }

// Makes `saved` the environment: the control word, the whole status word
// (exception flags included) and the tag word it holds.
inline void LoadEnvironment(const Environment& saved) { __asm__ __volatile__("fldenv %0" : : "m"(saved) : "memory"); }

}  // namespace x87

#endif
