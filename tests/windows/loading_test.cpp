// What loading the module does: main() loads it before any test runs, as
// LoadModule says, recording the x87 state on both sides of each load and
// what threads started before and after the loads begin with; the tests here
// check those records, and call the module's thread notifications as the
// loader does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/x87_control.h"
#include "tests/call_environment_cases.h"
#include "tests/fp_environment_fields.h"
#include "tests/windows/wine_test_support.h"

namespace wine_test {
namespace {

// The control word the module is loaded under: round toward zero, 64-bit
// precision, every exception masked (and bit 6, reserved, as the x87 holds
// it); a flag is pending as well.
constexpr std::uint16_t kLoadControlWord =
    static_cast<std::uint16_t>(fp_fields::kX87ExceptionMasks | 0x0040 | fp_fields::kX87Precision64 |
                               fp_fields::X87Rounding(fp_fields::kTowardZero));

// The x87 state on both sides of one LoadLibrary call.
struct LoadRecord {
  HMODULE module = nullptr;
  DWORD error = 0;  // GetLastError() when the load failed
  std::uint16_t controlBefore = 0;
  std::uint16_t statusBefore = 0;
  std::uint16_t controlAfter = 0;
  std::uint16_t statusAfter = 0;
};

// The x87 state a thread starts with, read first thing in it.
struct ThreadStart {
  bool started = false;
  std::uint16_t control = 0;
  std::uint16_t status = 0;
};

// The control word of the loads with a trap pending: the load control word
// with the zero-divide exception unmasked, the zero-divide flag raised.
constexpr auto kTrapLoadControlWord = static_cast<std::uint16_t>(kLoadControlWord & ~fp_fields::kX87ZeroDivideFlag);
constexpr std::uint16_t kTrapLoadFlag = fp_fields::kX87ZeroDivideFlag;

// One load with a trap pending, the module unloaded again after it: the
// load, the floating-point exceptions a vectored handler counted during it
// (-1 where none was installed), the text of 1 / 0 called right after it
// in the state the load left, and whether FreeLibrary then unloaded it.
struct TrapLoadRecord {
  LoadRecord load;
  long exceptions = -1;
  std::optional<UnitText> callText;
  bool unloaded = false;
};

// What the loads of the module found: the first load; whether FreeLibrary
// then really unloaded it; the loads with a trap pending, without and with
// a vectored handler; the load after those, under the first one's state; and
// the state that a thread started before the first load and one started
// after the last load began with.
struct LoadedModule {
  std::string path;
  LoadRecord first;
  bool unloaded = false;
  TrapLoadRecord trapWithoutHandler;
  TrapLoadRecord trapWithHandler;
  LoadRecord second;
  ThreadStart threadBeforeLoading;
  ThreadStart threadAfterLoading;
  HMODULE module = nullptr;           // the second load's, which the tests call
  FloatOpFunction floatOp = nullptr;  // its export by name
};

LoadedModule& TheModule() {
  static LoadedModule loaded;
  return loaded;
}

// Raises the zero-divide flag with every exception masked, so that a flag is
// pending when the module loads.
void RaisePendingZeroDivide() {
  double quotient;
  __asm__ __volatile__("fld1\n\tfldz\n\tfdivrp\n\tfstpl %0" : "=m"(quotient));
  (void)quotient;
}

// This thread under the load control word, with a flag pending.
void SetLoadState() {
  x87::WriteControlWord(kLoadControlWord);
  x87::ClearExceptions();
  RaisePendingZeroDivide();
}

// Loads the module in this thread's state, read before and after with
// non-waiting instructions.
LoadRecord LoadRecorded(const std::string& path) {
  LoadRecord record;
  record.controlBefore = x87::ReadControlWord();
  record.statusBefore = x87::ReadStatusWord();
  record.module = LoadLibraryA(path.c_str());
  record.controlAfter = x87::ReadControlWord();
  record.statusAfter = x87::ReadStatusWord();
  if (record.module == nullptr) record.error = GetLastError();
  return record;
}

LoadRecord LoadUnderLoadState(const std::string& path) {
  SetLoadState();
  return LoadRecorded(path);
}

DWORD WINAPI RecordThreadStart(LPVOID record) {
  auto* start = static_cast<ThreadStart*>(record);
  start->control = x87::ReadControlWord();
  start->status = x87::ReadStatusWord();
  start->started = true;
  return 0;
}

// Starts a thread from this one, under the load state (which the new thread
// must not take over), and waits for it to end.
ThreadStart StartOfNewThread() {
  ThreadStart start;
  SetLoadState();
  if (HANDLE thread = CreateThread(nullptr, 0, RecordThreadStart, &start, 0, nullptr)) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return start;
}

// Whether some module still occupies the address.
bool ModuleAt(const void* address) {
  HMODULE found = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &found) != 0;
}

// The floating-point exceptions dispatched to the vectored handler.
volatile LONG floatingPointExceptions = 0;

LONG CALLBACK CountFloatingPointExceptions(EXCEPTION_POINTERS* exception) {
  switch (exception->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS: InterlockedIncrement(&floatingPointExceptions); break;
    default: break;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Loads the module with a trap pending (with a vectored handler counting
// floating-point exceptions, where `counted`), reads the state the load
// left with non-waiting instructions, calls 1 / 0 in that state, and
// unloads the module again; then puts back the word a thread starts with.
TrapLoadRecord LoadWithTrapPending(const std::string& path, bool counted) {
  TrapLoadRecord record;
  void* handler = counted ? AddVectoredExceptionHandler(1, CountFloatingPointExceptions) : nullptr;
  floatingPointExceptions = 0;
  x87::ClearExceptions();
  x87::WriteControlWord(kTrapLoadControlWord);
  call_environment::RaiseFlags(kTrapLoadFlag);
  record.load = LoadRecorded(path);
  if (handler != nullptr) {
    record.exceptions = floatingPointExceptions;
    RemoveVectoredExceptionHandler(handler);
  }
  FloatOpFunction floatOp = nullptr;
  if (FARPROC byName = record.load.module != nullptr ? FloatOpByName(record.load.module) : nullptr) {
    std::memcpy(&floatOp, &byName, sizeof floatOp);
  }
  if (floatOp != nullptr && (record.load.statusAfter & fp_fields::kX87ExceptionFlags) == 0) {
    OwnedStack stack(Units({"1", "0", "6", "3"}));
    floatOp(nullptr, 1024, nullptr, &stack.top);
    if (stack.top != nullptr) record.callText = TextOf(stack.top);
  }
  call_environment::LeaveCallersState();
  if (record.load.module != nullptr) {
    FreeLibrary(record.load.module);
    record.unloaded = !ModuleAt(record.load.module);
  }
  return record;
}

}  // namespace

// Starts a thread, loads the module, unloads it, loads it twice with a trap
// pending, unloading it after each, loads it again (the first and the last
// load under the load state) and starts another thread; then puts back the
// word a thread starts with.
void LoadModule(const std::string& path) {
  LoadedModule& loaded = TheModule();
  loaded.path = path;
  loaded.threadBeforeLoading = StartOfNewThread();
  loaded.first = LoadUnderLoadState(path);
  if (loaded.first.module != nullptr) {
    FreeLibrary(loaded.first.module);
    loaded.unloaded = !ModuleAt(loaded.first.module);
    loaded.trapWithoutHandler = LoadWithTrapPending(path, false);
    loaded.trapWithHandler = LoadWithTrapPending(path, true);
    loaded.second = LoadUnderLoadState(path);
    loaded.threadAfterLoading = StartOfNewThread();
    loaded.module = loaded.second.module;
  }
  if (loaded.module != nullptr) {
    if (FARPROC byName = FloatOpByName(loaded.module)) std::memcpy(&loaded.floatOp, &byName, sizeof loaded.floatOp);
  }
  call_environment::LeaveCallersState();
}

HMODULE TheModuleHandle() { return TheModule().module; }
FloatOpFunction TheFloatOp() { return TheModule().floatOp; }

namespace {

void ExpectPrecision53AndNothingElse(const std::string& path, const LoadRecord& load) {
  EXPECT_NE(load.statusBefore & fp_fields::kX87ExceptionFlags, 0)
      << "no flag pending before the load (status " << Hex(load.statusBefore) << ")";
  ASSERT_NE(load.module, nullptr) << "LoadLibrary(" << path << ") failed, error " << load.error;
  const auto expected = static_cast<std::uint16_t>((load.controlBefore & ~fp_fields::kX87PrecisionControl) |
                                                   fp_fields::kX87Precision53);
  EXPECT_EQ(load.controlAfter, expected) << "control word " << Hex(load.controlBefore) << " before the load, "
                                         << Hex(load.controlAfter) << " after, expected " << Hex(expected);
  EXPECT_EQ(load.statusAfter & fp_fields::kX87ExceptionFlags, 0)
      << "flags still pending after the load: status " << Hex(load.statusAfter);
}

TEST(Loading, SetsThePrecisionControlTo53BitsAndNothingElse) {
  ExpectPrecision53AndNothingElse(TheModule().path, TheModule().first);
}

// The module's own entry routine runs on every process attach: loaded again
// after FreeLibrary unloaded it, the module sets the loading thread up again.
TEST(Loading, LoadedAgainAfterFreeLibraryItSetsThePrecisionAgain) {
  const LoadedModule& loaded = TheModule();
  ASSERT_NE(loaded.first.module, nullptr) << "the first load failed";
  ASSERT_TRUE(loaded.unloaded) << "FreeLibrary left a module at the first load's address";
  ExpectPrecision53AndNothingElse(loaded.path, loaded.second);
}

// A thread whose word unmasks zero-divide, with its flag pending, loads the
// module: the load takes no exception (without a handler LoadLibrary would
// fail; with a vectored one, the handler would count it) and ends as every
// load ends; a call in the state it left gives its text.
TEST(Loading, WithATrapPendingItLoadsWithoutAnExceptionAndSetsThePrecision) {
  const LoadedModule& loaded = TheModule();
  ASSERT_TRUE(loaded.unloaded) << "FreeLibrary left a module at the first load's address";
  for (const TrapLoadRecord* trap : {&loaded.trapWithoutHandler, &loaded.trapWithHandler}) {
    const bool counted = trap == &loaded.trapWithHandler;
    SCOPED_TRACE(counted ? "with a vectored handler" : "without a handler");
    EXPECT_EQ(trap->load.statusBefore & ~trap->load.controlBefore & fp_fields::kX87ExceptionFlags, kTrapLoadFlag)
        << "no trap pending before the load: control word " << Hex(trap->load.controlBefore) << ", status "
        << Hex(trap->load.statusBefore);
    ExpectPrecision53AndNothingElse(loaded.path, trap->load);
    if (counted) {
      EXPECT_EQ(trap->exceptions, 0) << "floating-point exceptions dispatched during the load";
    }
    EXPECT_EQ(trap->callText, std::optional<UnitText>(Units("1.#INF"))) << "1 / 0 called after the load";
    if (trap->load.module != nullptr) {
      EXPECT_TRUE(trap->unloaded) << "FreeLibrary left a module at the load's address";
    }
  }
}

// A thread started while the module is loaded begins with the control word
// and the flags that the system gives every new thread, as one started
// before the load did, and not with its creator's. (Wine gives a new thread
// its first word after the thread notifications as well, so this cannot
// show what the notification itself does: the next test does.)
TEST(Loading, AThreadStartedAfterTheLoadBeginsWithTheSystemsWord) {
  const LoadedModule& loaded = TheModule();
  ASSERT_NE(loaded.module, nullptr) << "the module did not load";
  const ThreadStart& before = loaded.threadBeforeLoading;
  const ThreadStart& after = loaded.threadAfterLoading;
  ASSERT_TRUE(before.started && after.started) << "a thread did not run";
  EXPECT_NE(before.control, kLoadControlWord) << "a new thread took over its creator's control word";
  EXPECT_EQ(after.control, before.control)
      << "a thread started with the module loaded begins with control word " << Hex(after.control)
      << ", one started before the load with " << Hex(before.control);
  EXPECT_EQ(after.status & fp_fields::kX87ExceptionFlags, before.status & fp_fields::kX87ExceptionFlags)
      << "flags at the start of a thread: status " << Hex(after.status) << " with the module loaded, "
      << Hex(before.status) << " before the load";
}

using EntryRoutine = BOOL(WINAPI*)(HINSTANCE module, DWORD reason, LPVOID reserved);

// The module's entry routine, from its image header; nullptr if it has none.
EntryRoutine EntryRoutineOf(HMODULE module) {
  const auto* image = reinterpret_cast<const unsigned char*>(module);
  const auto* dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dosHeader->e_lfanew);
  const DWORD offset = headers->OptionalHeader.AddressOfEntryPoint;
  if (offset == 0) return nullptr;
  const void* address = image + offset;
  EntryRoutine entry;
  std::memcpy(&entry, &address, sizeof entry);
  return entry;
}

// The thread notifications, called as the loader calls them on a thread
// that starts or ends, on this thread under the load state: each answered
// with success, the control word and the pending flag left as they were.
TEST(Loading, TheThreadNotificationsLeaveTheThreadsWordAndFlags) {
  HMODULE module = TheModule().module;
  ASSERT_NE(module, nullptr) << "the module did not load";
  const EntryRoutine entry = EntryRoutineOf(module);
  ASSERT_NE(entry, nullptr) << "the module has no entry routine";
  for (const DWORD reason : {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}}) {
    SetLoadState();
    const std::uint16_t controlBefore = x87::ReadControlWord();
    const std::uint16_t statusBefore = x87::ReadStatusWord();
    const BOOL answer = entry(reinterpret_cast<HINSTANCE>(module), reason, nullptr);
    const std::uint16_t controlAfter = x87::ReadControlWord();
    const std::uint16_t statusAfter = x87::ReadStatusWord();
    x87::WriteControlWord(kThreadStartControlWord);
    x87::ClearExceptions();
    const char* name = reason == DLL_THREAD_ATTACH ? "thread attach" : "thread detach";
    EXPECT_EQ(answer, TRUE) << name << " not answered with success";
    EXPECT_EQ(controlAfter, controlBefore)
        << name << ": control word " << Hex(controlBefore) << " before, " << Hex(controlAfter) << " after";
    EXPECT_EQ(statusAfter & fp_fields::kX87ExceptionFlags, statusBefore & fp_fields::kX87ExceptionFlags)
        << name << ": status " << Hex(statusBefore) << " before, " << Hex(statusAfter) << " after";
  }
}

}  // namespace
}  // namespace wine_test
