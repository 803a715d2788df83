// The module's one export.
#pragma once

#include <cstdint>

#include "plugin/stack_entry.h"

#if defined(_WIN32) && defined(__i386__)
#define TAMBERLO_CALLER_CLEANS __cdecl
#else
#define TAMBERLO_CALLER_CLEANS
#endif

// Pops four texts from the engine's stack (first operand, second operand,
// precision, operator code), applies the operation and pushes the result
// text. Reports nothing; the outcome is the text left on top of the stack.
extern "C" void TAMBERLO_CALLER_CLEANS FloatOp(void* windowHandle, std::int32_t stringSize,
                                               void* variables, StackEntry** stackTop);
