// PopString and PushString over the platform's global memory and text copies.
#include "plugin/string_stack.h"

#include "platform/win_services.h"

namespace {

// The one place that knows how texts of TextUnit are copied: at most
// count - 1 units and a terminator, nothing written when count is 0.
void CopyTextBounded(TextUnit* destination, const TextUnit* source, int count) {
#if defined(TAMBERLO_WIDE_TEXT)
  winapi::lstrcpynW(destination, source, count);
#else
  winapi::lstrcpynA(destination, source, count);
#endif
}

}  // namespace

std::int32_t PopString(const CallContext& call, ArgumentText& destination) {
  // --- Find the top entry ---
  StackEntry** const stackTop = call.stackTop;
  if (stackTop == nullptr) return 1;
  StackEntry* const top = *stackTop;
  if (top == nullptr) return 1;

  // --- Copy its text out (cut to the buffer), unlink, release ---
  CopyTextBounded(destination, top->text, static_cast<int>(kArgumentTextSize));
  *stackTop = top->next;
  winapi::GlobalFree(top);
  return 0;
}

void PushString(const CallContext& call, const TextUnit* source) {
  // --- Decide whether an entry can be made ---
  StackEntry** const stackTop = call.stackTop;
  if (stackTop == nullptr) return;
  const std::int32_t stringSize = call.stringSize;
  const std::size_t entryBytes = StackEntryBytes(stringSize);
  if (entryBytes == 0) return;
  void* const block = winapi::GlobalAlloc(winapi::kFixedZeroInit, entryBytes);
  if (block == nullptr) return;

  // --- Fill the zeroed entry and link it on top ---
  auto* const entry = static_cast<StackEntry*>(block);
  CopyTextBounded(entry->text, source, stringSize);
  entry->next = *stackTop;
  *stackTop = entry;
}
