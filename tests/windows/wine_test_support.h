// What the files of the Windows test program share: the module as main()
// loaded it, the texts in the flavour's units, the engine's stack of real
// global-memory blocks, and the fixture of the tests that call FloatOp.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win_services.h"
#include "platform/x87_control.h"
#include "plugin/stack_entry.h"
#include "tests/call_environment_cases.h"

namespace wine_test {

using FloatOpFunction = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                       StackEntry** stackTop);
using FloatOpWithExtra = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                        StackEntry** stackTop, void* extraParameters);

// A pushed entry is kEntryFixedBytes + kUnitBytes * stringSize bytes:
// stringSize + 8 (single-byte, 32-bit), 8 + 2 * stringSize (UTF-16, 32-bit),
// 16 + 2 * stringSize (UTF-16, 64-bit).
#if defined(TAMBERLO_WIDE_TEXT)
inline constexpr std::size_t kUnitBytes = 2;
inline constexpr const char* kFlavour = "UTF-16 texts";
#else
inline constexpr std::size_t kUnitBytes = 1;
inline constexpr const char* kFlavour = "single-byte texts";
#endif
inline constexpr std::size_t kEntryFixedBytes = sizeof(void*) == 8 ? 16 : 8;
static_assert(sizeof(TextUnit) == kUnitBytes && offsetof(StackEntry, text) == sizeof(void*));

// A text of the flavour's units.
using UnitText = std::basic_string<TextUnit>;

using call_environment::kThreadStartControlWord;

// ---- Texts ---------------------------------------------------------------

// Each byte as the unit of the same value.
inline UnitText Units(const std::string& bytes) {
  UnitText units;
  for (char byte : bytes) units.push_back(static_cast<TextUnit>(static_cast<unsigned char>(byte)));
  return units;
}

inline std::vector<UnitText> Units(const std::vector<std::string>& texts) {
  std::vector<UnitText> units;
  for (const std::string& text : texts) units.push_back(Units(text));
  return units;
}

// For messages: printable ASCII as itself, other bytes as \xXX, other
// units as \uXXXX.
template <typename Unit>
std::string Shown(const std::basic_string<Unit>& text) {
  std::string shown = "\"";
  const std::size_t length = text.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (i == 48 && length > 64) {
      shown += "...(" + std::to_string(length) + " units)";
      break;
    }
    const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
    if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
      shown += static_cast<char>(unit);
    } else {
      char escape[12];
      std::snprintf(escape, sizeof escape, unit <= 0xFF ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(unit));
      shown += escape;
    }
  }
  return shown + "\"";
}

inline std::string Repeated(char byte, std::size_t count) { return std::string(count, byte); }

// A control or status word, for messages.
inline std::string Hex(std::uint16_t word) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(word));
  return text;
}

// ---- The engine's stack --------------------------------------------------

// Pushes one real entry holding `text`, sized as the engine sizes it.
inline void PushText(StackEntry*& top, const UnitText& text) {
  const std::size_t textBytes = (text.size() + 1) * sizeof(TextUnit);
  auto* entry = static_cast<StackEntry*>(GlobalAlloc(winapi::kFixedZeroInit, 2 * sizeof(void*) + textBytes));
  if (entry == nullptr) {
    std::printf("cannot allocate a stack entry\n");
    std::exit(1);
  }
  std::memcpy(entry->text, text.c_str(), textBytes);
  entry->next = top;
  top = entry;
}

// Pushes real entries, the first text ending on top.
inline StackEntry* BuildStack(const std::vector<UnitText>& texts) {
  StackEntry* top = nullptr;
  for (std::size_t i = texts.size(); i-- > 0;) PushText(top, texts[i]);
  return top;
}

inline void ReleaseStack(StackEntry* top) {
  while (top != nullptr) {
    StackEntry* below = top->next;
    GlobalFree(top);
    top = below;
  }
}

// A stack of real entries, released with whatever is on it when it goes,
// also when a fatal failure ends the test early.
struct OwnedStack {
  explicit OwnedStack(const std::vector<UnitText>& texts) : top(BuildStack(texts)) {}
  ~OwnedStack() { ReleaseStack(top); }
  OwnedStack(const OwnedStack&) = delete;
  OwnedStack& operator=(const OwnedStack&) = delete;

  StackEntry* top;
};

// An entry's text, up to its terminator.
inline UnitText TextOf(const StackEntry* entry) { return UnitText(entry->text); }

inline std::vector<StackEntry*> EntriesOf(StackEntry* top) {
  std::vector<StackEntry*> entries;
  for (; top != nullptr; top = top->next) entries.push_back(top);
  return entries;
}

// Busy blocks in the process heap, which GlobalAlloc takes fixed blocks from:
// the difference across one call is the blocks it allocated less those it
// released. -1 when the heap cannot be walked.
inline long BusyBlocksInProcessHeap() {
  HANDLE heap = GetProcessHeap();
  if (!HeapLock(heap)) return -1;
  PROCESS_HEAP_ENTRY entry{};
  long busy = 0;
  while (HeapWalk(heap, &entry)) busy += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
  HeapUnlock(heap);
  return busy;
}

// Holds the process heap's lock for its scope, so that a count of busy blocks
// before and after a call sees the call's blocks alone: the lock is the
// thread's own (a thread that holds it allocates and releases as usual), and
// other threads of the process (the runtime's, Wine's) wait for it. Without
// it a block another thread allocates during the call, as happens under load,
// counts as the call's.
class ProcessHeapHeld {
 public:
  ProcessHeapHeld() : heap_(GetProcessHeap()), held_(HeapLock(heap_) != 0) {}
  ~ProcessHeapHeld() {
    if (held_) HeapUnlock(heap_);
  }
  ProcessHeapHeld(const ProcessHeapHeld&) = delete;
  ProcessHeapHeld& operator=(const ProcessHeapHeld&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE heap_;
  bool held_;
};

// ---- The module ----------------------------------------------------------

// Loads the module from `path` as main() does before any test runs (see
// loading_test.cpp), records what the loads did for the loading tests, and
// keeps the last load for the others.
void LoadModule(const std::string& path);

// The module the tests call, and its FloatOp by name: nullptr when it did
// not load or has no such export.
HMODULE TheModuleHandle();
FloatOpFunction TheFloatOp();

inline FARPROC FloatOpByName(HMODULE module) { return GetProcAddress(module, "FloatOp"); }

// The tests that call FloatOp: each starts under the word a Windows thread
// starts with and no flag pending. (Without a FloatOp only the loading and
// export tests run, and say why.)
class LoadedFloatOp : public ::testing::Test {
 protected:
  void SetUp() override {
    floatOp_ = TheFloatOp();
    ASSERT_NE(floatOp_, nullptr) << "no FloatOp from the module";
    x87::WriteControlWord(kThreadStartControlWord);
    x87::ClearExceptions();
  }

  FloatOpFunction floatOp_ = nullptr;
};

}  // namespace wine_test
