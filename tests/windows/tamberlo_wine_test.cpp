// The Windows test program: loads the real tamberlo.dll, as the engine does,
// and checks what only the real module can show: what loading does to the
// x87 unit, the export by name and by ordinal, the caller-cleans convention,
// and calls on stacks of real global-memory blocks (results, the blocks
// allocated and released, the entries left below and their order, the new
// entry's size and zero tail), with a sample of edge cases of the operation,
// the operand texts and the result format; calls in the states other
// modules leave a thread in (unmasked exceptions, other precisions, directed
// rounding, in the x87 control word and in MXCSR, the caller's mode in one
// unit and another in the other), each checked for its text and for the x87
// control word and exception flags and the MXCSR it leaves; calls on several
// threads at once, each on its own stack; and how much of its thread's
// stack a call uses.
//
//   tamberlo_wine_test.exe [GoogleTest flags] [PATH-TO-tamberlo.dll]
//
// Without a path it loads the tamberlo.dll beside itself. It reports only
// failures and the totals unless given --gtest_brief=0. Before any test
// runs, the module is loaded, unloaded and loaded again, each time under a
// control word and with a flag pending that loading must change, in between
// loaded and unloaded twice with a trap pending (once with a vectored
// handler counting floating-point exceptions), and a thread is started
// before the first load and after the last; the loading
// tests check what the loads did and what the threads started with, and
// call the module's thread notifications as the loader does; every other
// test starts under the control word a Windows thread starts with. It is built for each flavour of the module, with
// that flavour's stack entries: single-byte texts in 32 bits, UTF-16 texts in 32 and in 64 bits. The tables are
// written in bytes; the wide flavours' stacks get each byte as the unit of the same value, and they also check
// non-ASCII units.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/win_services.h"
#include "platform/x87_control.h"
#include "plugin/stack_entry.h"
#include "tests/call_environment_cases.h"
#include "tests/fp_environment_fields.h"

namespace {

using FloatOpFunction = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                       StackEntry** stackTop);
using FloatOpWithExtra = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                        StackEntry** stackTop, void* extraParameters);

// A pushed entry is kEntryFixedBytes + kUnitBytes * stringSize bytes:
// stringSize + 8 (single-byte, 32-bit), 8 + 2 * stringSize (UTF-16, 32-bit),
// 16 + 2 * stringSize (UTF-16, 64-bit).
#if defined(TAMBERLO_WIDE_TEXT)
constexpr std::size_t kUnitBytes = 2;
constexpr const char* kFlavour = "UTF-16 texts";
#else
constexpr std::size_t kUnitBytes = 1;
constexpr const char* kFlavour = "single-byte texts";
#endif
constexpr std::size_t kEntryFixedBytes = sizeof(void*) == 8 ? 16 : 8;
static_assert(sizeof(TextUnit) == kUnitBytes && offsetof(StackEntry, text) == sizeof(void*));

// A text of the flavour's units.
using UnitText = std::basic_string<TextUnit>;

using call_environment::kThreadStartControlWord;

// ---- Texts ---------------------------------------------------------------

// Each byte as the unit of the same value.
UnitText Units(const std::string& bytes) {
  UnitText units;
  for (char byte : bytes) units.push_back(static_cast<TextUnit>(static_cast<unsigned char>(byte)));
  return units;
}

std::vector<UnitText> Units(const std::vector<std::string>& texts) {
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

// A control or status word, for messages.
std::string Hex(std::uint16_t word) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(word));
  return text;
}

// ---- The engine's stack --------------------------------------------------

// Pushes one real entry holding `text`, sized as the engine sizes it.
void PushText(StackEntry*& top, const UnitText& text) {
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
StackEntry* BuildStack(const std::vector<UnitText>& texts) {
  StackEntry* top = nullptr;
  for (std::size_t i = texts.size(); i-- > 0;) PushText(top, texts[i]);
  return top;
}

void ReleaseStack(StackEntry* top) {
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
UnitText TextOf(const StackEntry* entry) { return UnitText(entry->text); }

std::vector<StackEntry*> EntriesOf(StackEntry* top) {
  std::vector<StackEntry*> entries;
  for (; top != nullptr; top = top->next) entries.push_back(top);
  return entries;
}

// Busy blocks in the process heap, which GlobalAlloc takes fixed blocks from:
// the difference across one call is the blocks it allocated less those it
// released. -1 when the heap cannot be walked.
long BusyBlocksInProcessHeap() {
  HANDLE heap = GetProcessHeap();
  if (!HeapLock(heap)) return -1;
  PROCESS_HEAP_ENTRY entry{};
  long busy = 0;
  while (HeapWalk(heap, &entry)) busy += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
  HeapUnlock(heap);
  return busy;
}

// ---- Loading -------------------------------------------------------------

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

FARPROC FloatOpByName(HMODULE module) { return GetProcAddress(module, "FloatOp"); }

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

TEST(Export, FloatOpByNameAndAtOrdinal1) {
  HMODULE module = TheModule().module;
  ASSERT_NE(module, nullptr) << "the module did not load";
  FARPROC byName = FloatOpByName(module);
  FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(1));
  EXPECT_NE(byName, nullptr) << "GetProcAddress(\"FloatOp\") found nothing";
  EXPECT_EQ(byOrdinal, byName) << "ordinal 1 is not FloatOp";
  EXPECT_TRUE(GetProcAddress(module, "_FloatOp") == nullptr && GetProcAddress(module, "FloatOp@16") == nullptr)
      << "a decorated FloatOp name is exported";
}

// The tests that call FloatOp: each starts under the word a Windows thread
// starts with and no flag pending. (Without a FloatOp only the two tests
// above run, and say why.)
class LoadedFloatOp : public ::testing::Test {
 protected:
  void SetUp() override {
    floatOp_ = TheModule().floatOp;
    ASSERT_NE(floatOp_, nullptr) << "no FloatOp from the module";
    x87::WriteControlWord(kThreadStartControlWord);
    x87::ClearExceptions();
  }

  FloatOpFunction floatOp_ = nullptr;
};

// ---- One call, checked ---------------------------------------------------

struct CallCase {
  std::vector<std::string> texts;  // the stack, top first
  std::int32_t stringSize;
  std::optional<std::string> expected;  // the text pushed; nullopt when nothing may be pushed
  const char* why;
};

// The same with the stack in units.
struct UnitCallCase {
  std::vector<UnitText> texts;
  std::int32_t stringSize;
  std::optional<std::string> expected;
  const char* why;
};

std::vector<UnitCallCase> InUnits(const std::vector<CallCase>& cases) {
  std::vector<UnitCallCase> inUnits;
  for (const CallCase& test : cases) {
    inUnits.push_back(UnitCallCase{Units(test.texts), test.stringSize, test.expected, test.why});
  }
  return inUnits;
}

// How GoogleTest shows a case: why, the stack (top first), the string size
// and the text expected.
void PrintTo(const UnitCallCase& test, std::ostream* out) {
  *out << test.why << ": stack {";
  for (std::size_t i = 0; i < test.texts.size(); ++i) *out << (i == 0 ? "" : ", ") << Shown(test.texts[i]);
  *out << "}, string size " << test.stringSize << ", expected "
       << (test.expected.has_value() ? Shown(*test.expected) : std::string("nothing pushed"));
}

// The entry a call pushed: its text, a fixed block of the size the string
// size gives, zero after the terminator.
void CheckPushedEntry(StackEntry* pushed, const UnitCallCase& test) {
  EXPECT_EQ(TextOf(pushed), Units(*test.expected)) << "the pushed text";
  EXPECT_EQ(GlobalHandle(pushed), static_cast<HGLOBAL>(pushed)) << "the new entry is not a fixed block";
  const SIZE_T size = GlobalSize(pushed);
  const SIZE_T expectedSize = kEntryFixedBytes + kUnitBytes * static_cast<SIZE_T>(test.stringSize);
  EXPECT_EQ(size, expectedSize) << "bytes in the new entry";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pushed);
  const std::size_t tailStart = offsetof(StackEntry, text) + (TextOf(pushed).size() + 1) * sizeof(TextUnit);
  std::size_t nonZero = 0;
  for (std::size_t i = tailStart; i < size; ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0u) << "bytes after the terminator that are not 0";
}

// Calls FloatOp on a stack of real entries and checks the blocks allocated
// and released, the pushed entry and everything left below the four popped
// entries (the same blocks, in order, texts untouched).
void CheckCall(FloatOpFunction floatOp, const UnitCallCase& test) {
  OwnedStack stack(test.texts);
  const std::vector<StackEntry*> original = EntriesOf(stack.top);
  const std::size_t popped = std::min<std::size_t>(4, original.size());
  const std::vector<StackEntry*> below(original.begin() + static_cast<std::ptrdiff_t>(popped), original.end());
  char variables[1024] = {};
  const long busyBefore = BusyBlocksInProcessHeap();
  floatOp(reinterpret_cast<void*>(0x00010086), test.stringSize, variables, &stack.top);
  const long busyAfter = BusyBlocksInProcessHeap();

  const long allocated = test.expected.has_value() ? 1 : 0;
  EXPECT_GE(busyBefore, 0) << "the process heap cannot be walked";
  EXPECT_EQ(busyAfter - busyBefore, allocated - static_cast<long>(popped))
      << "change in busy heap blocks across the call, with " << allocated << " allocated and " << popped
      << " released";
  const std::vector<StackEntry*> now = EntriesOf(stack.top);
  std::size_t belowStart = 0;
  if (test.expected.has_value()) {
    belowStart = 1;
    const bool pushed = !now.empty() && (below.empty() || now[0] != below[0]);
    EXPECT_TRUE(pushed) << "nothing pushed";
    if (pushed) CheckPushedEntry(now[0], test);
  }
  const bool sameBelow =
      now.size() == belowStart + below.size() &&
      std::equal(below.begin(), below.end(), now.begin() + static_cast<std::ptrdiff_t>(belowStart));
  EXPECT_TRUE(sameBelow) << now.size() << " entries on the stack after the call, expected "
                         << (belowStart == 1 ? "the pushed one and " : "") << "the " << below.size()
                         << " lower entries, in order";
  if (sameBelow) {
    for (std::size_t i = 0; i < below.size(); ++i) {
      EXPECT_EQ(TextOf(below[i]), test.texts[4 + i]) << "entry " << i << " below the four";
    }
  }
}

class FloatOpCall : public LoadedFloatOp, public ::testing::WithParamInterface<UnitCallCase> {};

TEST_P(FloatOpCall, PushesTheResultAndLeavesTheEntriesBelow) { CheckCall(floatOp_, GetParam()); }

// ---- The tables ------------------------------------------------------------

std::string Repeated(char byte, std::size_t count) { return std::string(count, byte); }

// The four codes, the operand order, exceptional cases.
const std::vector<CallCase> kCodesAndExceptionalCases = {
    {{"10", "4", "3", "1"}, 1024, "14.", "addition"},
    {{"10", "4", "3", "2"}, 1024, "6.", "subtraction: first minus second"},
    {{"10", "4", "3", "3"}, 1024, "2.5", "division: first by second"},
    {{"10", "4", "3", "4"}, 1024, "40.", "multiplication"},
    {{"1", "0", "6", "3"}, 1024, "1.#INF", "1 / 0"},
    {{"-1", "0", "6", "3"}, 1024, "-1.#INF", "-1 / 0"},
    {{"1", "-0", "6", "3"}, 1024, "-1.#INF", "1 / -0"},
    {{"0", "0", "6", "3"}, 1024, "-1.#IND", "0 / 0 gives the default NaN"},
    {{"1e308", "10", "6", "4"}, 1024, "1.#INF", "overflow"},
    {{"1e400", "1e400", "6", "2"}, 1024, "-1.#IND", "infinity minus infinity"},
    {{"3.641767938548012e-158", "3.641767938548012e-158", "17", "4"},
     1024,
     "1.3262473693532952e-315",
     "a subnormal product is rounded twice: 2^-1046, not its neighbour"},
    {{"1", "2", "6", " 1"}, 1024, "-1.#IND", "a code with a blank before it matches nothing"},
    {{"1", "2", "6", "1 "}, 1024, "-1.#IND", "a code with a blank after it matches nothing"},
    {{"1", "2", "6", "01"}, 1024, "-1.#IND", "a code is not read as a number"},
    {{"1", "2", "6", "add"}, 1024, "-1.#IND", "no other codes"},
};
INSTANTIATE_TEST_SUITE_P(CodesAndExceptionalCases, FloatOpCall,
                         ::testing::ValuesIn(InUnits(kCodesAndExceptionalCases)));

// Stack shapes and string sizes.
const std::vector<CallCase> kStackShapesAndStringSizes = {
    {{"10", "4", "3", "1", "fifth", "sixth", ""}, 1024, "14.", "entries below the four stay, in order"},
    {{"1", "3", "17", "3"}, 8, "0.33333", "the pushed text is cut to string size - 1 bytes"},
    {{"1", "3", "17", "3", "below"}, 1, "", "string size 1 pushes an empty text"},
    {{"1", "3", "17", "3", "below"}, 0, std::nullopt, "string size 0 pushes nothing"},
    {{"1", "3", "17", "3", "below"}, -5, std::nullopt, "a negative string size pushes nothing"},
    {{}, 1024, "-1.#IND", "an empty stack: every text reads as empty, no code"},
    {{"5", "2", "3"}, 1024, "-1.#IND", "three entries: no code"},
    {{Repeated('0', 1023) + "5", "1", "6", "1"}, 1024, "1.", "a popped text is cut to 1023 bytes (the 5 is dropped)"},
    {{"1", Repeated('7', 5000), "6", "4", "below"},
     1024,
     "1.#INF",
     "a long second operand is cut to 1023 digits and still released"},
};
INSTANTIATE_TEST_SUITE_P(StackShapesAndStringSizes, FloatOpCall,
                         ::testing::ValuesIn(InUnits(kStackShapesAndStringSizes)));

// Operand texts.
const std::vector<CallCase> kOperandTexts = {
    {{"0.1", "0.2", "17", "1"}, 1024, "0.30000000000000004", "correctly rounded operands"},
    {{"9007199254740995", "0", "17", "1"},
     1024,
     "9007199254740994.",
     "an exact half is dropped, not rounded to even"},
    {{"1.4e23", "0", "17", "1"}, 1024, "1.3999999999999999e+023", "an exact half is dropped"},
    {{"1.0000000000000001110224", "1", "17", "4"}, 1024, "1.", "23 digits are cut to 64 bits before the scaling"},
    {{"99999999999999999999999999", "0", "17", "1"}, 1024, "1.e+026", "the 25th digit rounds the 24th, with a carry"},
    {{"\t\v\f\r\n 5", "0", "6", "1"}, 1024, "5.", "the six blank bytes are skipped"},
    {{"\xA0"
      "5",
      "1", "6", "1"},
     1024,
     "1.",
     "byte 0xA0 is no blank"},
    {{"1d5", "1E-5", "12", "4"}, 1024, "1.", "exponent letters D and E"},
    {{"0x10", "inf", "6", "1"}, 1024, "0.", "no hexadecimal or words"},
    {{"-0", "-0", "6", "1"}, 1024, "0.", "a zero has no sign in the result"},
    {{"4.9e-324", "0", "17", "1"}, 1024, "4.9406564584124654e-324", "the smallest subnormal"},
    {{"2.4703282292062327e-324", "0", "17", "1"}, 1024, "0.", "half the smallest subnormal is zero"},
    {{"1e99999999999", "1", "6", "4"}, 1024, "1.#INF", "a huge exponent"},
};
INSTANTIATE_TEST_SUITE_P(OperandTexts, FloatOpCall, ::testing::ValuesIn(InUnits(kOperandTexts)));

// Precision texts and the result format.
const std::vector<CallCase> kPrecisionAndResultFormat = {
    {{"1", "3", "4294967302", "3"}, 1024, "0.333333", "the precision wraps modulo 2^32"},
    {{"10", "0", " -7", "1"}, 1024, "1e+001", "a precision below 1 counts as 1"},
    {{"2", "3", "3.9", "3"}, 1024, "0.667", "the precision stops at the point"},
    {{"1e20", "0", "3", "1"}, 1024, "1.e+020", "the point stays, three exponent digits"},
    {{"1.45", "0", "2", "1"}, 1024, "1.5", "rounded twice: 17 digits, then the precision"},
    {{"999999.5", "0", "6", "1"}, 1024, "1000000", "a carry keeps the fixed notation"},
    {{"0.099999", "0", "2", "1"}, 1024, "1.e-001", "a carry keeps the exponent notation"},
    {{"0.125", "0", "2", "1"}, 1024, "0.13", "halves go away from zero"},
    {{"-1.5", "0", "1", "1"}, 1024, "-2", "halves go away from zero, negative"},
    {{"1000000000000000.25", "0", "17", "1"}, 1024, "1000000000000000.3", "an exact half at the 17th digit goes up"},
    {{"2.98023223876953125e-8", "0", "17", "1"}, 1024, "2.9802322387695313e-008", "2^-25"},
    {{"1", "0", "1", "3"}, 1024, "1.#INF", "an infinity at precision 1 keeps its whole text"},
    {{"1e300", "0", "2000", "1"},
     1024,
     "10000000000000001" + Repeated('0', 284) + ".",
     "a precision above 1016 counts as 1016"},
    {{"-1e-300", "1", "1016", "4"}, 1024, "-1.e-300", "the longest text fills the buffer exactly"},
};
INSTANTIATE_TEST_SUITE_P(PrecisionAndResultFormat, FloatOpCall,
                         ::testing::ValuesIn(InUnits(kPrecisionAndResultFormat)));

#if defined(TAMBERLO_WIDE_TEXT)
// Units above 0x7F are of no class, wherever they stand, and are never read
// by their low byte (U+0135 ends in 0x35 "5", U+0131 in 0x31 "1", U+0100 in 0).
const std::vector<UnitCallCase> kNonAsciiUnits = {
    {{L"\u00A05", L"1", L"6", L"1"}, 1024, "1.", "U+00A0 no-break space is no blank"},
    {{L"\u3000"
      L"5",
      L"1", L"6", L"1"},
     1024,
     "1.",
     "U+3000 ideographic space is no blank"},
    {{L"\u0660", L"1", L"6", L"1"}, 1024, "1.", "U+0660 Arabic-Indic zero is no digit"},
    {{L"7\u0660", L"1", L"6", L"4"}, 1024, "7.", "U+0660 after a digit ends the number"},
    {{L"\uFF11", L"1", L"6", L"1"}, 1024, "1.", "U+FF11 fullwidth one is no digit"},
    {{L"2\uFF11", L"1", L"6", L"4"}, 1024, "2.", "U+FF11 after a digit ends the number"},
    {{L"\xD800"
      L"5",
      L"1", L"6", L"1"},
     1024,
     "1.",
     "an unpaired surrogate is no blank"},
    {{L"5\xD800"
      L"5",
      L"1", L"6", L"4"},
     1024,
     "5.",
     "an unpaired surrogate ends the number"},
    {{L"7\u0135", L"1", L"6", L"4"}, 1024, "7.", "U+0135 is no 5"},
    {{L"\u2212"
      L"5",
      L"1", L"6", L"1"},
     1024,
     "1.",
     "U+2212 minus sign is no sign"},
    {{L"1\uFF0E"
      L"5",
      L"1", L"6", L"4"},
     1024,
     "1.",
     "U+FF0E fullwidth full stop is no point"},
    {{L"1", L"2", L"\uFF11", L"3"}, 1024, "0.5", "U+FF11 is no precision digit"},
    {{L"1", L"2", L"6", L"\uFF11"}, 1024, "-1.#IND", "U+FF11 is no code"},
    {{L"1", L"2", L"6", L"\u0131"}, 1024, "-1.#IND", "U+0131 is no code"},
    {{L"1", L"2", L"6", L"1\u0100"}, 1024, "-1.#IND", "U+0100 does not end a code"},
    {{L"1", L"2", L"6", L"1", L"\u00E9t\u00E9\xD800", L"\uFF11"},
     1024,
     "3.",
     "entries below with non-ASCII units stay as they were"},
};
INSTANTIATE_TEST_SUITE_P(NonAsciiUnits, FloatOpCall, ::testing::ValuesIn(kNonAsciiUnits));
#endif

// ---- The caller's floating-point environment ----------------------------------

}  // namespace

namespace call_environment {

void PrintTo(const CallersState& caller, std::ostream* out) {
  *out << "x87 " << Hex(caller.word) << ", MXCSR " << Hex(static_cast<std::uint16_t>(caller.mxcsr)) << " ("
       << caller.what << ")";
}

void PrintTo(const EnvironmentCall& call, std::ostream* out) {
  *out << call.texts[0] << " " << call.texts[3] << " " << call.texts[1] << " at precision " << call.texts[2] << " ("
       << call.why << ")";
}

void PrintTo(const CallOutcome<UnitText>& outcome, std::ostream* out) {
  *out << Shown(outcome.text) << ", control word " << Hex(outcome.controlWord) << ", flags " << Hex(outcome.flags)
       << ", MXCSR " << Hex(static_cast<std::uint16_t>(outcome.mxcsr));
}

}  // namespace call_environment

namespace {

using namespace call_environment;
using Outcome = CallOutcome<UnitText>;

// Pushes the call's four texts on `top`, calls FloatOp, and takes the
// result off again.
Outcome CallOnStack(FloatOpFunction floatOp, StackEntry*& top, const EnvironmentCall& call) {
  for (int i = 3; i >= 0; --i) PushText(top, Units(call.texts[i]));
  char variables[1024] = {};
  floatOp(nullptr, 1024, variables, &top);
  Outcome outcome = OutcomeNow(UnitText());
  if (StackEntry* const result = top) {
    outcome.text = TextOf(result);
    top = result->next;
    GlobalFree(result);
  }
  return outcome;
}

// One call on a stack of its own in the caller's state with `pending`
// raised before it; the state a thread starts with put back after it.
Outcome CallUnder(FloatOpFunction floatOp, const CallersState& caller, std::uint16_t pending,
                  const EnvironmentCall& call) {
  OwnedStack stack({});
  EnterCallersState(caller, pending);
  Outcome outcome = CallOnStack(floatOp, stack.top, call);
  LeaveCallersState();
  return outcome;
}

// The outcome a call in the caller's state must have: the text of the
// caller's rounding mode, both units as the caller left them.
Outcome Expected(const EnvironmentCall& call, const CallersState& caller, std::uint16_t pending) {
  return {Units(call.expected[CallersRoundingOf(caller)]), AsHeld(caller.word), pending, caller.mxcsr};
}

class CallerEnvironment : public LoadedFloatOp,
                          public ::testing::WithParamInterface<std::tuple<CallersState, EnvironmentCall>> {};

// Without a flag of the caller's pending and with one: the text of the
// caller's rounding mode (MXCSR's in the 64-bit module, the x87 word's in
// the 32-bit ones), the caller's x87 word and flags only, its MXCSR.
TEST_P(CallerEnvironment, GivesTheTextOfTheCallersRoundingAndLeavesBothUnitsAsTheyWere) {
  const auto& [caller, call] = GetParam();
  for (const std::uint16_t pending : {std::uint16_t{0}, PendingFlagFor(caller.word)}) {
    EXPECT_EQ(CallUnder(floatOp_, caller, pending, call), Expected(call, caller, pending))
        << "flags " << Hex(pending) << " pending";
  }
}
INSTANTIATE_TEST_SUITE_P(StatesAndCalls, CallerEnvironment,
                         ::testing::Combine(::testing::ValuesIn(kCallersStates), ::testing::ValuesIn(kCalls)));

// The caller's trap stays pending, for its own next waiting x87
// instruction: neither taken in the call (the process would end) nor
// cleared. (CallUnder reads the state with non-waiting instructions only and
// clears the flags before it loads this thread's first word back.)
class CallerTrap : public LoadedFloatOp {};

TEST_F(CallerTrap, ACallersPendingTrapIsNeitherTakenNorCleared) {
  for (const EnvironmentCall& call : kCalls) {
    const CallersState caller{kTrapPendingWord, kThreadStartMxcsr, "a trap pending"};
    EXPECT_EQ(CallUnder(floatOp_, caller, kTrapPendingFlag, call), Expected(call, caller, kTrapPendingFlag))
        << ::testing::PrintToString(call);
  }
}

// One thread's share of the concurrent calls.
struct ThreadRun {
  FloatOpFunction floatOp = nullptr;
  HANDLE start = nullptr;
  CallersState caller{};
  UnitText bottom;                // the entry of its own below the calls
  std::vector<Outcome> outcomes;  // of every call, in order
  std::vector<UnitText> left;     // the stack's texts at the end
};

constexpr int kThreadRounds = 200;

// Waits for the start, takes its caller's state with its flag pending, and
// makes every call of kCalls kThreadRounds times on its own stack.
DWORD WINAPI RunCallsOnOwnStack(LPVOID argument) {
  ThreadRun& run = *static_cast<ThreadRun*>(argument);
  OwnedStack stack({run.bottom});
  run.outcomes.reserve(kThreadRounds * std::size(kCalls));
  WaitForSingleObject(run.start, INFINITE);
  EnterCallersState(run.caller, PendingFlagFor(run.caller.word));
  for (int round = 0; round < kThreadRounds; ++round) {
    for (const EnvironmentCall& call : kCalls) run.outcomes.push_back(CallOnStack(run.floatOp, stack.top, call));
  }
  LeaveCallersState();
  for (StackEntry* entry : EntriesOf(stack.top)) run.left.push_back(TextOf(entry));
  return 0;
}

class CallsOnSeveralThreads : public LoadedFloatOp {};

// One thread per caller's state, all released at once, each on its own stack
// and in its own state with its flag pending: every call gives what the
// same call gives on this thread alone.
TEST_F(CallsOnSeveralThreads, EachThreadGetsWhatItsCallsGiveOneAfterAnother) {
  constexpr std::size_t kThreads = std::size(kCallersStates);
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(start, nullptr) << "CreateEvent failed";
  std::vector<ThreadRun> runs(kThreads);
  std::vector<HANDLE> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    runs[t] = ThreadRun{floatOp_, start, kCallersStates[t], Units("bottom of thread " + std::to_string(t)), {}, {}};
    HANDLE thread = CreateThread(nullptr, 0, RunCallsOnOwnStack, &runs[t], 0, nullptr);
    if (thread != nullptr) threads.push_back(thread);
  }
  ASSERT_EQ(threads.size(), kThreads) << "CreateThread failed";
  SetEvent(start);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(start);

  for (std::size_t t = 0; t < kThreads; ++t) {
    const ThreadRun& run = runs[t];
    const std::string name = "thread " + std::to_string(t) + " under " + Hex(run.caller.word);
    EXPECT_EQ(run.left, std::vector<UnitText>{run.bottom}) << name << ": its stack at the end";
    ASSERT_EQ(run.outcomes.size(), kThreadRounds * std::size(kCalls)) << name;
    std::vector<Outcome> alone;
    for (const EnvironmentCall& call : kCalls)
      alone.push_back(CallUnder(floatOp_, run.caller, PendingFlagFor(run.caller.word), call));
    int mismatches = 0;
    for (std::size_t i = 0; i < run.outcomes.size(); ++i) {
      if (run.outcomes[i] != alone[i % alone.size()] && ++mismatches <= 5) {
        ADD_FAILURE() << name << ", call " << i << ": " << ::testing::PrintToString(run.outcomes[i]) << ", alone "
                      << ::testing::PrintToString(alone[i % alone.size()]);
      }
    }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

// ---- The calling convention --------------------------------------------------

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
  const long busyBefore = BusyBlocksInProcessHeap();
  floatOp_(nullptr, 1024, nullptr, nullptr);
  const long busyAfter = BusyBlocksInProcessHeap();
  EXPECT_GE(busyBefore, 0) << "the process heap cannot be walked";
  EXPECT_EQ(busyAfter, busyBefore) << "a call without a stack changed the busy heap blocks";
}

// ---- Stack use -------------------------------------------------------------------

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

// ---- Finding the module --------------------------------------------------------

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
              static_cast<int>(8 * sizeof(void*)), kFlavour);
  std::fflush(stdout);
  LoadModule(modulePath);
  if (TheModule().floatOp == nullptr) {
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
  if (TheModule().module != nullptr) FreeLibrary(TheModule().module);
  return result;
}
