// The one module-wide record: what the call in progress was given.
#pragma once

#include <cstdint>

#include "plugin/stack_entry.h"

// All zero when the module is loaded; overwritten at the start of every
// FloatOp call and not cleared afterwards. PopString and PushString read it,
// so they serve the call in progress only. Calls must not overlap.
struct CallContext {
  std::int32_t stringSize;  // most units, terminator included, a pushed text may take
  StackEntry** stackTop;    // the engine's stack-top slot; nullptr: no stack
  void* variables;          // the engine's variables area; recorded, never read
};

extern CallContext callContext;
