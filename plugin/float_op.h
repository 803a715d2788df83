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
//
// - windowHandle and variables are never read. Arguments after the fourth,
//   which some engines pass, do not matter: the caller removes them.
// - Codes "1" add, "2" subtract, "3" divide, "4" multiply (first text op
//   second text), matched on the whole text. Any other code gives the
//   default NaN, whose text is "-1.#IND".
// - Texts missing from the stack read as empty; texts longer than 1023
//   units are read as their first 1023. With UTF-16 units (the wide
//   flavour) each unit above 0x7F reads as a byte of no class, so no
//   non-ASCII character is a blank, digit, sign or code (see unit_bytes.h).
// - Exactly one entry is pushed, of StackEntryBytes(stringSize) bytes with
//   at most stringSize - 1 units of text; none when stackTop is null, when
//   stringSize is below 1, or when the entry cannot be allocated. Every
//   entry popped is released. Nothing else is allocated.
// - On x86 the call saves the calling thread's x87 state, computes at
//   53-bit precision with every exception masked and the caller's rounding
//   mode (MXCSR's in 64-bit code, the x87 word's in 32-bit code), and puts
//   the saved state back before it returns: the caller's control word and
//   exception flags are left exactly as they were, and MXCSR is only read
//   (see CallEnvironment in call_x87_environment.h).
// - The call keeps its arguments in a CallContext of its own: calls on
//   several threads at once, each on its own stack, are independent. Calls
//   on one stack must take turns.
extern "C" void TAMBERLO_CALLER_CLEANS FloatOp(void* windowHandle, std::int32_t stringSize, void* variables,
                                               StackEntry** stackTop);
