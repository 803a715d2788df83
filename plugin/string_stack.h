// Popping and pushing texts on the engine's string stack.
//
// Both work on the stack named by the call's stackTop and never touch an
// entry below the top one. Entries are fixed global-memory blocks
// (winapi::GlobalAlloc with winapi::kFixedZeroInit, 0x40); the module
// releases every entry it pops and hands every entry it pushes to the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/call_context.h"

// Size of each of FloatOp's argument buffers: a text of at most 1023 units
// and its terminator.
inline constexpr std::size_t kArgumentTextSize = 1024;
using ArgumentText = TextUnit[kArgumentTextSize];

// Moves the top entry's text into `destination` and releases the entry.
// A text longer than 1023 units is cut to its first 1023 and terminated;
// nothing past destination's 1024 units is ever written.
// Returns 0 when a text was popped; 1 when there is no stack or the stack is
// empty, and then destination and the stack are untouched.
std::int32_t PopString(const CallContext& call, ArgumentText& destination);

// Pushes a new entry holding at most the call's stringSize - 1 units of
// `source` (a NUL-terminated text) and a terminator; every byte after the
// terminator is 0. Pushes and allocates nothing when there is no stack, when
// stringSize is below 1, or when the entry (StackEntryBytes(stringSize))
// cannot be allocated.
void PushString(const CallContext& call, const TextUnit* source);
