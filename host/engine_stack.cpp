#include "host/engine_stack.h"

#include <cstring>

#include "platform/win_services.h"

namespace host {

namespace {
constexpr unsigned kFixedZeroInit = 0x40;  // GMEM_FIXED | GMEM_ZEROINIT
}

bool EngineStack::Push(const char* text, std::size_t length) {
  const std::size_t bytes = 2 * sizeof(void*) + length + 1;
  void* block = winapi::GlobalAlloc(kFixedZeroInit, bytes);
  if (block == nullptr) return false;
  auto* entry = static_cast<StackEntry*>(block);
  std::memcpy(entry->text, text, length);  // the terminator is already 0
  entry->next = top_;
  top_ = entry;
  return true;
}

void EngineStack::Clear() {
  while (top_ != nullptr) {
    StackEntry* below = top_->next;
    winapi::GlobalFree(top_);
    top_ = below;
  }
}

std::size_t EntryTextLength(const StackEntry* entry) {
  const std::size_t blockBytes = winapi::GlobalSize(const_cast<StackEntry*>(entry));
  const std::size_t room = blockBytes > offsetof(StackEntry, text) ? blockBytes - offsetof(StackEntry, text) : 0;
  const void* terminator = std::memchr(entry->text, 0, room);
  return terminator != nullptr ? static_cast<std::size_t>(static_cast<const char*>(terminator) - entry->text) : room;
}

}  // namespace host
