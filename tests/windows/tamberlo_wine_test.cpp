// The Windows test program: loads the real tamberlo.dll, as the engine does,
// and checks what only the real module can show: what loading does to the
// x87 unit (loading_test.cpp); the export by name and by ordinal and the
// caller-cleans convention (calling_convention_test.cpp); calls on stacks of
// real global-memory blocks (results, the blocks allocated and released, the
// entries left below and their order, the new entry's size and zero tail),
// with a sample of edge cases of the operation, the operand texts and the
// result format (calls_test.cpp); calls in the states other modules leave a
// thread in (unmasked exceptions, other precisions, directed rounding, in the
// x87 control word and in MXCSR, the caller's mode in one unit and another in
// the other), each checked for its text and for the x87 control word and
// exception flags and the MXCSR it leaves (caller_environment_test.cpp);
// calls on several threads at once, each on its own stack
// (threads_test.cpp); and how much of its thread's stack a call uses
// (stack_use_test.cpp). What they share is in wine_test_support.h and
// caller_state_calls.h.
//
//   tamberlo_wine_test.exe [GoogleTest flags] [PATH-TO-tamberlo.dll]
//
// Without a path it loads the tamberlo.dll beside itself. It reports only
// failures and the totals unless given --gtest_brief=0. Before any test
// runs, the module is loaded, unloaded and loaded again, each time under a
// control word and with a flag pending that loading must change, in between
// loaded and unloaded twice with a trap pending (once with a vectored
// handler counting floating-point exceptions), and a thread is started
// before the first load and after the last; the loading tests check what the
// loads did and what the threads started with, and call the module's thread
// notifications as the loader does; every other test starts under the
// control word a Windows thread starts with. It is built for each flavour of
// the module, with that flavour's stack entries: single-byte texts in 32
// bits, UTF-16 texts in 32 and in 64 bits. The tables are written in bytes;
// the wide flavours' stacks get each byte as the unit of the same value, and
// they also check non-ASCII units.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/windows/wine_test_support.h"

namespace {

// The tamberlo.dll in the folder of this program.
std::string ModuleBesideExecutable() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length < sizeof path ? length : 0);
  const std::size_t separator = directory.find_last_of("\\/");
  directory.resize(separator == std::string::npos ? 0 : separator + 1);
  return directory + "tamberlo.dll";
}

}  // namespace

int main(int argc, char** argv) {
  // Only failures and the totals, unless the command line asks for more
  // (--gtest_brief=0).
  GTEST_FLAG_SET(brief, true);
  ::testing::InitGoogleTest(&argc, argv);
  const std::string modulePath = argc > 1 ? argv[1] : ModuleBesideExecutable();
  std::printf("tamberlo_wine_test: module %s, %d-bit process, %s\n", modulePath.c_str(),
              static_cast<int>(8 * sizeof(void*)), wine_test::kFlavour);
  std::fflush(stdout);
  wine_test::LoadModule(modulePath);
  if (wine_test::TheFloatOp() == nullptr) {
    std::printf("tamberlo_wine_test: no FloatOp from the module; only the loading and the export are tested\n");
    std::fflush(stdout);
    GTEST_FLAG_SET(filter, "Loading.*:Export.*");
  }
  const int result = RUN_ALL_TESTS();
  // The brief report counts the passed tests only.
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (run.failed_test_count() != 0) {
    std::printf("tamberlo_wine_test: %d of %d tests FAILED\n", run.failed_test_count(), run.test_to_run_count());
  }
  if (HMODULE module = wine_test::TheModuleHandle()) FreeLibrary(module);
  return result;
}
