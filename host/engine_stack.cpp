// The engine's string stack as the host program keeps it: appending,
// releasing and reading entries in the module's entry format.
#include "host/engine_stack.h"

#include <cstdint>
#include <cstring>

#include "platform/win_services.h"

namespace host {

void CopyBytesOfUnits(char* bytes, const TextUnit* text, std::size_t count) {
  if constexpr (sizeof(TextUnit) == 1) {
    std::memcpy(bytes, text, count);
  } else {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = ByteOfUnit(text[i]);
  }
}

bool EngineStack::Append(const char* text, std::size_t length) {
  // The module's own entry for a string size that holds the text and its
  // terminator.
  if (length >= static_cast<std::size_t>(INT32_MAX)) return false;
  const std::size_t bytes = StackEntryBytes(static_cast<std::int32_t>(length + 1));
  if (bytes == 0) return false;
  void* block = winapi::GlobalAlloc(winapi::kFixedZeroInit, bytes);
  if (block == nullptr) return false;
  auto* entry = static_cast<StackEntry*>(block);
  // The terminator is already 0.
  if constexpr (sizeof(TextUnit) == 1) {
    std::memcpy(entry->text, text, length);
  } else {
    for (std::size_t i = 0; i < length; ++i) entry->text[i] = UnitOfByte(text[i]);
  }
  entry->next = nullptr;
  *bottomSlot_ = entry;
  bottomSlot_ = &entry->next;
  return true;
}

void EngineStack::Clear() {
  while (top_ != nullptr) {
    StackEntry* below = top_->next;
    winapi::GlobalFree(top_);
    top_ = below;
  }
  bottomSlot_ = &top_;
}

std::size_t EntryTextLength(const StackEntry* entry) {
  const std::size_t blockBytes = winapi::GlobalSize(const_cast<StackEntry*>(entry));
  const std::size_t room =
      blockBytes > offsetof(StackEntry, text) ? (blockBytes - offsetof(StackEntry, text)) / sizeof(TextUnit) : 0;
  std::size_t length = 0;
  while (length < room && entry->text[length] != 0) ++length;
  return length;
}

}  // namespace host
