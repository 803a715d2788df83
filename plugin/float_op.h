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
// - windowHandle is never read; variables is recorded in callContext and
//   never read. Arguments after the fourth, which some engines pass, do not
//   matter: the caller removes them.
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
// - The arithmetic runs under the calling thread's x87 control word, which
//   is neither set nor restored; raised exception flags are left raised.
// - Calls must not overlap: they share callContext.
extern "C" void TAMBERLO_CALLER_CLEANS FloatOp(void* windowHandle, std::int32_t stringSize,
                                               void* variables, StackEntry** stackTop);
