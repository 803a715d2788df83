// How the module is called: FloatOp exported by name and at ordinal 1,
// undecorated; in 32 bits the caller removes the arguments, so one more does
// no harm, and in 64 bits a fifth is not read; a call without a stack does
// nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/windows/wine_test_support.h"

namespace wine_test {
namespace {

TEST(Export, FloatOpByNameAndAtOrdinal1) {
  HMODULE module = TheModuleHandle();
  ASSERT_NE(module, nullptr) << "the module did not load";
  FARPROC byName = FloatOpByName(module);
  FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(1));
  EXPECT_NE(byName, nullptr) << "GetProcAddress(\"FloatOp\") found nothing";
  EXPECT_EQ(byOrdinal, byName) << "ordinal 1 is not FloatOp";
  EXPECT_TRUE(GetProcAddress(module, "_FloatOp") == nullptr && GetProcAddress(module, "FloatOp@16") == nullptr)
      << "a decorated FloatOp name is exported";
}

#if defined(__i386__)
// Calls `function` with five arguments pushed on the stack and returns how
// many of their bytes are still there on return: 20 for a caller-cleans
// function, 4 for one that removed its four.
std::uint32_t ArgumentBytesLeftByCall(void* function, std::int32_t stringSize, StackEntry** stackTop) {
  struct {
    void* function;
    void* windowHandle;
    std::int32_t stringSize;
    void* variables;
    StackEntry** stackTop;
    void* extraParameters;
  } call = {function, nullptr, stringSize, nullptr, stackTop, nullptr};
  std::uint32_t bytesLeft;
  __asm__ __volatile__(
      "movl %%esp, %%esi\n\t"
      "pushl 20(%%ebx)\n\t"
      "pushl 16(%%ebx)\n\t"
      "pushl 12(%%ebx)\n\t"
      "pushl 8(%%ebx)\n\t"
      "pushl 4(%%ebx)\n\t"
      "call *(%%ebx)\n\t"
      "movl %%esi, %%eax\n\t"
      "subl %%esp, %%eax\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(bytesLeft)
      : "b"(&call)
      : "ecx", "edx", "esi", "memory", "cc");
  return bytesLeft;
}
#endif

class CallingConvention : public LoadedFloatOp {};

// In 32 bits the caller removes the arguments, so one more does no harm; in
// 64 bits a fifth argument is simply not read.
TEST_F(CallingConvention, CallerCleansAndAFifthArgumentIsIgnored) {
  OwnedStack stack(Units({"7", "5", "6", "2", "below"}));
#if defined(__i386__)
  void* address;
  std::memcpy(&address, &floatOp_, sizeof address);
  EXPECT_EQ(ArgumentBytesLeftByCall(address, 1024, &stack.top), 20u)
      << "bytes of the five arguments left on return, expected all of them";
#else
  FloatOpWithExtra withExtra;
  std::memcpy(&withExtra, &floatOp_, sizeof withExtra);
  char extra[64] = {};
  withExtra(nullptr, 1024, nullptr, &stack.top, extra);
#endif
  ASSERT_NE(stack.top, nullptr) << "7 - 5 with five arguments pushed nothing";
  EXPECT_EQ(TextOf(stack.top), Units("2.")) << "7 - 5 with five arguments pushed " << Shown(TextOf(stack.top));
  EXPECT_TRUE(stack.top->next != nullptr && TextOf(stack.top->next) == Units("below") &&
              stack.top->next->next == nullptr)
      << "the entry below the four is not left alone";
}

TEST_F(CallingConvention, NoStackNothingPoppedPushedOrAllocated) {
  long busyBefore = -1, busyAfter = -1;
  {
    const ProcessHeapHeld heapHeld;
    ASSERT_TRUE(heapHeld.held()) << "the process heap cannot be locked";
    busyBefore = BusyBlocksInProcessHeap();
    floatOp_(nullptr, 1024, nullptr, nullptr);
    busyAfter = BusyBlocksInProcessHeap();
  }
  EXPECT_GE(busyBefore, 0) << "the process heap cannot be walked";
  EXPECT_EQ(busyAfter, busyBefore) << "a call without a stack changed the busy heap blocks";
}

}  // namespace
}  // namespace wine_test
