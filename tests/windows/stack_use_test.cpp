// How much of its thread's stack one call uses, on the deepest paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/wine_test_support.h"

namespace wine_test {
namespace {

// The bytes of its thread's stack that one call may use: the guide's "about
// 5 KB" and "about 10 KB" with a margin. Most of it is the four argument
// buffers of 1,024 units; the system's functions that a call uses count too.
constexpr std::size_t kStackBytesPerCall = kUnitBytes == 1 ? 6 * 1024 : 11 * 1024;
constexpr std::size_t kPaintedStackBytes = 64 * 1024;
constexpr unsigned char kStackPaint = 0xA5;

// Paints the kPaintedStackBytes below this function's stack pointer, calls
// FloatOp on `top`, and returns how far below the pointer the call wrote.
[[gnu::noinline]] std::size_t StackBytesUsedByCall(FloatOpFunction floatOp, StackEntry** top) {
  unsigned char* pointer;
#if defined(__x86_64__)
  __asm__ __volatile__("movq %%rsp, %0" : "=r"(pointer));
#else
  __asm__ __volatile__("movl %%esp, %0" : "=r"(pointer));
#endif
  volatile unsigned char* const painted = pointer - kPaintedStackBytes;
  for (std::size_t i = 0; i < kPaintedStackBytes; ++i) painted[i] = kStackPaint;
  floatOp(nullptr, 1024, nullptr, top);
  std::size_t untouched = 0;
  while (untouched < kPaintedStackBytes && painted[untouched] == kStackPaint) ++untouched;
  return kPaintedStackBytes - untouched;
}

// One call measured on a thread of its own, whose stack is committed whole.
struct StackUseRun {
  FloatOpFunction floatOp = nullptr;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  UnitText result;
};

DWORD WINAPI MeasureStackUse(LPVOID argument) {
  StackUseRun& run = *static_cast<StackUseRun*>(argument);
  OwnedStack stack(Units(run.texts));
  run.bytes = StackBytesUsedByCall(run.floatOp, &stack.top);
  if (stack.top != nullptr) run.result = TextOf(stack.top);
  return 0;
}

class StackUse : public LoadedFloatOp {};

// The deepest paths: long operand texts (the extended scaling), the longest
// result text, a subnormal result written to its last digit (the exact
// expansion). With TAMBERLO_SHOW_STACK_USE set in the environment it prints
// the deepest call's figure.
TEST_F(StackUse, ACallUsesNoMoreOfItsThreadsStackThanTheGuideSays) {
  const std::vector<std::vector<std::string>> calls = {
      {"10", "4", "3", "1"},
      {"1", "3", "17", "3"},
      {"0." + Repeated('3', 1000), Repeated('7', 1000), "1016", "4"},
      {"-1e-300", "1", "1016", "4"},
      {"4.9e-324", "3", "1016", "4"},
  };
  std::size_t deepest = 0;
  for (const auto& texts : calls) {
    StackUseRun run{floatOp_, texts, 0, {}};
    HANDLE thread = CreateThread(nullptr, 1024 * 1024, MeasureStackUse, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr) << "CreateThread failed";
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_FALSE(run.result.empty()) << texts[0].substr(0, 8) << " " << texts[3] << ": no result";
    EXPECT_GE(run.bytes, 4 * 1024 * kUnitBytes) << "the call's four argument buffers were not seen on the stack";
    EXPECT_LE(run.bytes, kStackBytesPerCall)
        << texts[0].substr(0, 8) << " " << texts[3] << " " << texts[1].substr(0, 8);
    deepest = std::max(deepest, run.bytes);
  }
  RecordProperty("deepest_stack_bytes", static_cast<int>(deepest));
  if (std::getenv("TAMBERLO_SHOW_STACK_USE") != nullptr) std::printf("deepest call: %zu stack bytes\n", deepest);
}

}  // namespace
}  // namespace wine_test
