// What loading the module and each call do to the x87 unit.
#pragma once

#include <cstdint>

#include "platform/x87_control.h"

// On x86: sets the x87 precision control of the calling thread to 53 bits
// (bit 9 set, bit 8 clear), keeps every other control-word field (exception
// masks, rounding control), then clears the pending exception flags.
// Elsewhere it does nothing. It runs once on the loading thread: from the
// module's entry routine on process attach on Windows, from the program's
// static initialisation natively. FloatOp never calls it.
void SetUpFloatingPointUnit();

#if defined(TAMBERLO_HAVE_X87)
// The control word a call computes under, from the caller's: 53-bit
// precision, every exception masked, and the rest as the caller has it (the
// rounding control, and the infinity control, which no x87 since the 80287
// reads).
constexpr std::uint16_t CallControlWord(std::uint16_t callersWord) {
  constexpr auto kCallsOwnFields = static_cast<std::uint16_t>(x87::kPrecisionMask | x87::kExceptionMasks);
  return static_cast<std::uint16_t>((callersWord & ~kCallsOwnFields) | x87::kPrecision53 | x87::kExceptionMasks);
}

// A call's x87 environment, begun at construction and ended at destruction:
// the calling thread's environment is saved, its pending flags are cleared
// and CallControlWord is set; at the end the saved environment is loaded
// back, so the caller's control word and exception flags are exactly as
// they were and none of the flags the call raised remain. Every x87
// instruction of the call must run between the two: FloatOp keeps the
// call's work in a function of its own that the compiler cannot inline.
class CallEnvironment {
 public:
  CallEnvironment() {
    x87::StoreEnvironment(callers_);
    x87::ClearExceptions();
    x87::WriteControlWord(CallControlWord(callers_.controlWord));
  }
  ~CallEnvironment() { x87::LoadEnvironment(callers_); }
  CallEnvironment(const CallEnvironment&) = delete;
  CallEnvironment& operator=(const CallEnvironment&) = delete;

 private:
  x87::Environment callers_;
};
#endif
