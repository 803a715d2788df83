// One entry of the engine's string stack: a link to the entry below,
// followed by the NUL-terminated text. Each entry is one fixed block of
// Windows global memory, released by whoever pops it.
#pragma once

#include <cstddef>

struct StackEntry {
  StackEntry* next;  // the entry below; nullptr in the bottom entry
  char text[1];      // the text starts here and runs to the end of the block
};

static_assert(offsetof(StackEntry, text) == sizeof(void*),
              "the text must follow the link directly");
