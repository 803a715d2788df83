// What the module's stack tests share besides the stack itself (EntryStack,
// in entry_stack.h): the memory counters' change, the zero tail of a pushed
// entry, a call's context pointed at a stack, a guarded argument buffer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/entry_stack.h"
#include "platform/win_services.h"
#include "plugin/call_context.h"
#include "plugin/stack_entry.h"
#include "plugin/string_stack.h"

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
  if (terminator + sizeof(TextUnit) > bytes)
    return ::testing::AssertionFailure() << "text runs to the end of the block";
  for (std::size_t offset = terminator + sizeof(TextUnit); offset < bytes; ++offset) {
    if (block[offset] != 0) {
      return ::testing::AssertionFailure()
             << "byte " << offset << " of " << bytes << " is 0x" << std::hex << int{block[offset]};
    }
  }
  return ::testing::AssertionSuccess();
}

// The context of a call on a given stack, which the test hands to PopString
// and PushString as FloatOp does.
class StackContextTest : public ::testing::Test {
 protected:
  void UseStack(StackEntry** slot, std::int32_t stringSize) { call_ = CallContext{stringSize, slot, nullptr}; }

  CallContext call_{};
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
