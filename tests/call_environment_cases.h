// The callers' x87 states and the calls that the tests of a call's own
// floating-point environment run, natively and in the Windows test program
// under Wine. Whatever precision and exception masks the caller has set, a
// call gives the text of its caller's rounding mode and leaves the caller's
// control word and exception flags exactly as they were: a flag the caller
// had pending stays pending, and none the call raised remains.
#pragma once

#include <cstdint>

#include "platform/x87_control.h"

#if defined(TAMBERLO_HAVE_X87)

namespace call_environment {

// The texts a call gives under each rounding control: to nearest, down, up,
// toward zero (the field's values 0 to 3, see RoundingOf).
struct EnvironmentCall {
  const char* texts[4];  // the stack, top first: a, b, precision, code
  const char* expected[4];
  const char* why;
};

inline constexpr EnvironmentCall kCalls[] = {
    {{"1", "0", "6", "3"}, {"1.#INF", "1.#INF", "1.#INF", "1.#INF"}, "1 / 0 raises zero-divide"},
    {{"0", "0", "6", "3"}, {"-1.#IND", "-1.#IND", "-1.#IND", "-1.#IND"}, "0 / 0 raises invalid"},
    {{"1e308", "10", "6", "4"}, {"1.#INF", "1.79769e+308", "1.#INF", "1.79769e+308"}, "overflow"},
    {{"-1e308", "10", "6", "4"}, {"-1.#INF", "-1.#INF", "-1.79769e+308", "-1.79769e+308"}, "negative overflow"},
    {{"0.1", "0.2", "17", "1"},
     {"0.30000000000000004", "0.29999999999999999", "0.30000000000000004", "0.29999999999999999"},
     "a tie at 53 bits, 24 bits would give 0.30000001192092896"},
    {{"1", "1.110494075168278e-16", "17", "1"},
     {"1.0000000000000002", "1.", "1.0000000000000002", "1."},
     "1 + 2^-53 + 2^-65: 64 bits would round twice, to 1"},
    {{"1e-310", "1", "17", "4"},
     {"9.9999999999999694e-311", "9.9999999999999694e-311", "9.9999999999999694e-311", "9.9999999999999694e-311"},
     "a subnormal operand raises denormal"},
    {{"1", "10", "17", "3"},
     {"0.10000000000000001", "9.9999999999999992e-002", "0.10000000000000001", "9.9999999999999992e-002"},
     "1 / 10 is inexact"},
    {{"-1", "3", "17", "3"},
     {"-0.33333333333333331", "-0.33333333333333337", "-0.33333333333333331", "-0.33333333333333331"},
     "down and toward zero differ below zero"},
    {{"10", "4", "3", "1"}, {"14.", "14.", "14.", "14."}, "an exact sum raises nothing"},
};

struct CallersWord {
  std::uint16_t word;
  const char* what;
};

inline constexpr CallersWord kCallersWords[] = {
    {0x027F, "a Windows thread's first word: every exception masked, 53 bits, to nearest"},
    {0x1332, "invalid, zero-divide and overflow unmasked, 64 bits (the word some runtimes set when loaded)"},
    {0x0240, "every exception unmasked"},
    {0x007F, "24-bit precision"},
    {0x037F, "64-bit precision"},
    {0x067F, "rounding down"},
    {0x0A7F, "rounding up"},
    {0x0E7F, "rounding toward zero"},
    {0x027D, "denormal-operand exception unmasked"},
    {0x0F40, "rounding toward zero, 64 bits, every exception unmasked"},
};

// 0 to nearest, 1 down, 2 up, 3 toward zero: the index into `expected`.
constexpr int RoundingOf(std::uint16_t word) { return (word & x87::kRoundingMask) >> 10; }

// The flag the caller leaves pending in the tests that have one: the lowest
// exception the word masks (a flag pending under an unmasked exception
// would trap the caller's own next x87 instruction); 0 when it masks none.
constexpr std::uint16_t PendingFlagFor(std::uint16_t word) {
  const auto masked = static_cast<std::uint16_t>(word & x87::kExceptionMasks);
  return static_cast<std::uint16_t>(masked & (~masked + 1));
}
static_assert(PendingFlagFor(0x027F) == 0x0001 && PendingFlagFor(0x1332) == 0x0002 && PendingFlagFor(0x0240) == 0);

// A caller with a trap pending: the inexact flag raised while its word
// unmasks the inexact exception, so that its own next waiting x87
// instruction traps. A call must neither take that trap nor clear it.
inline constexpr std::uint16_t kTrapPendingWord = 0x025F;
inline constexpr std::uint16_t kTrapPendingFlag = 0x0020;

// What a call leaves: the text on top (of the stack's units), the control
// word, the exception flags.
template <typename Text>
struct CallOutcome {
  Text text;
  std::uint16_t controlWord = 0;
  std::uint16_t flags = 0;
  bool operator==(const CallOutcome&) const = default;
};

// Raises exactly `flags` in the status word, leaving the control word as it
// is. A flag the word does not mask leaves a trap pending.
inline void RaiseFlags(std::uint16_t flags) {
  x87::Environment environment;
  x87::StoreEnvironment(environment);
  environment.statusWord = static_cast<std::uint16_t>(environment.statusWord | flags);
  x87::LoadEnvironment(environment);
}

}  // namespace call_environment

#endif
