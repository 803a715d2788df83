// The engine's side of the string stack, for the native tests and the
// fuzzers: a stack-top slot and entries that are real blocks of the
// platform's global memory in the entry format, so the module can release
// them as it would the engine's. Texts are of the module's TextUnit (bytes,
// or UTF-16 units in the wide tests and fuzzer). No GoogleTest here: the
// fuzzers use it too.
//
// How big an entry is: the link, the text and its terminator, nothing more
// (EntryBytesForText). The engine's own entries are larger, the link and
// stringSize units and one link's width of room (StackEntryBytes: 8 + n,
// 8 + 2n or 16 + 2n bytes), with the text cut to fit. The module may rely on
// neither: it reads a popped text up to its terminator, never the room after
// it, and must work for any text length whatever the string size. So the
// smallest block is the one that shows a fault: the block ends right after
// the terminator, and any read past it leaves the block (AddressSanitizer
// and valgrind report it), where the engine's room would have hidden it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_services.h"
#include "plugin/stack_entry.h"

// Bytes of the entry holding a text of `units` units.
constexpr std::size_t EntryBytesForText(std::size_t units) {
  return offsetof(StackEntry, text) + (units + 1) * sizeof(TextUnit);
}

class EntryStack {
 public:
  using Text = std::basic_string<TextUnit>;
  using TextView = std::basic_string_view<TextUnit>;

  EntryStack() = default;
  EntryStack(std::initializer_list<TextView> textsTopFirst) { PushAll(textsTopFirst); }
  EntryStack(const EntryStack&) = delete;
  EntryStack& operator=(const EntryStack&) = delete;
  ~EntryStack() { Clear(); }

  StackEntry** Slot() { return &top_; }
  StackEntry* Top() const { return top_; }

  // Pushes one entry holding the units of `text` and a terminator. A NUL
  // among them ends the text the module sees; the units after it stay in the
  // block. A block that cannot be had ends the process: no test or fuzz
  // input means to fail the stack's own allocations.
  void Push(TextView text) {
    auto* entry =
        static_cast<StackEntry*>(winapi::GlobalAlloc(winapi::kFixedZeroInit, EntryBytesForText(text.size())));
    if (entry == nullptr) {
      std::fprintf(stderr, "EntryStack: cannot allocate an entry of %zu units\n", text.size());
      std::abort();
    }
    if (!text.empty()) std::memcpy(entry->text, text.data(), text.size() * sizeof(TextUnit));
    entry->text[text.size()] = 0;
    entry->next = top_;
    top_ = entry;
  }

  // Pushes the texts so that the first one ends on top.
  void PushAll(std::initializer_list<TextView> textsTopFirst) {
    std::vector<TextView> texts(textsTopFirst);
    for (auto text = texts.rbegin(); text != texts.rend(); ++text) Push(*text);
  }

  std::vector<StackEntry*> Entries() const {
    std::vector<StackEntry*> entries;
    for (StackEntry* entry = top_; entry != nullptr; entry = entry->next) entries.push_back(entry);
    return entries;
  }

  std::vector<Text> Texts() const {
    std::vector<Text> texts;
    for (StackEntry* entry = top_; entry != nullptr; entry = entry->next) texts.emplace_back(entry->text);
    return texts;
  }

  // Releases every entry still on the stack, as the engine does at the end.
  void Clear() {
    while (top_ != nullptr) {
      StackEntry* below = top_->next;
      winapi::GlobalFree(top_);
      top_ = below;
    }
  }

  // Lets go of the entries without releasing them, for a stack whose links
  // can no longer be trusted (a fault already reported).
  void Abandon() { top_ = nullptr; }

 private:
  StackEntry* top_ = nullptr;
};
