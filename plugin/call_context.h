// What one FloatOp call was given.
#pragma once

#include <cstdint>

#include "plugin/stack_entry.h"

// Each call makes its own, in its own frame, and hands it to PopString and
// PushString; the module keeps no record of a call after it returns. So
// calls on several threads at once, each on its own stack, never share
// anything; calls on one stack must take turns, since the stack is the
// engine's and nothing guards it.
struct CallContext {
  std::int32_t stringSize;  // most units, terminator included, a pushed text may take
  StackEntry** stackTop;    // the engine's stack-top slot; nullptr: no stack
  void* variables;          // the engine's variables area; never read
};
