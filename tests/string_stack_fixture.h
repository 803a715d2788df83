// The engine's side of the string stack, for tests: a stack-top slot and
// entries that are real blocks of the platform's global memory in the
// entry format, so the module can release them as it would the engine's.
// Texts are of the module's TextUnit (bytes, or UTF-16 units in the wide
// tests).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_services.h"
#include "plugin/call_context.h"
#include "plugin/stack_entry.h"
#include "plugin/string_stack.h"

class EngineStack {
 public:
  EngineStack() = default;
  using Text = std::basic_string<TextUnit>;
  using TextView = std::basic_string_view<TextUnit>;

  EngineStack(std::initializer_list<TextView> textsTopFirst) { PushAll(textsTopFirst); }
  EngineStack(const EngineStack&) = delete;
  EngineStack& operator=(const EngineStack&) = delete;
  ~EngineStack() { Clear(); }

  StackEntry** Slot() { return &top_; }
  StackEntry* Top() const { return top_; }

  // Pushes one engine entry holding `text` (which may hold no NUL).
  void Push(TextView text) {
    const std::size_t bytes = sizeof(void*) + (text.size() + 1) * sizeof(TextUnit);
    auto* entry = static_cast<StackEntry*>(winapi::GlobalAlloc(0x40, bytes));
    ASSERT_NE(entry, nullptr);
    std::memcpy(entry->text, text.data(), text.size() * sizeof(TextUnit));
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

 private:
  StackEntry* top_ = nullptr;
};

// The counters' change over a stretch of a test.
struct MemoryDelta {
  std::uint64_t allocations;
  std::uint64_t releases;
};

class MemoryWatch {
 public:
  MemoryWatch() : start_(winapi::testing::ReadMemoryCounters()) {}
  MemoryDelta Delta() const {
    const auto now = winapi::testing::ReadMemoryCounters();
    return {now.allocations - start_.allocations, now.releases - start_.releases};
  }

 private:
  winapi::testing::MemoryCounters start_;
};

// Every byte of the block after the text's terminator is 0.
inline ::testing::AssertionResult TailIsZero(const StackEntry* entry) {
  const std::size_t bytes = winapi::GlobalSize(const_cast<StackEntry*>(entry));
  const auto* block = reinterpret_cast<const unsigned char*>(entry);
  const std::size_t textStart = sizeof(void*);
  const std::size_t terminator = textStart + std::char_traits<TextUnit>::length(entry->text) * sizeof(TextUnit);
  if (terminator + sizeof(TextUnit) > bytes) return ::testing::AssertionFailure() << "text runs to the end of the block";
  for (std::size_t offset = terminator + sizeof(TextUnit); offset < bytes; ++offset) {
    if (block[offset] != 0) {
      return ::testing::AssertionFailure() << "byte " << offset << " of " << bytes << " is 0x" << std::hex
                                           << int{block[offset]};
    }
  }
  return ::testing::AssertionSuccess();
}

// Points the module's context at a stack for one test and clears it after.
class StackContextTest : public ::testing::Test {
 protected:
  void UseStack(StackEntry** slot, std::int32_t stringSize) {
    callContext.stackTop = slot;
    callContext.stringSize = stringSize;
  }
  void TearDown() override { callContext = {}; }
};

// An argument buffer followed by a guard zone, to see any write past it.
struct GuardedBuffer {
  ArgumentText text;
  unsigned char guard[64];
};
inline constexpr unsigned char kGuardFill = 0xA5;

inline bool GuardIntact(const GuardedBuffer& buffer) {
  for (unsigned char byte : buffer.guard) {
    if (byte != kGuardFill) return false;
  }
  return true;
}
