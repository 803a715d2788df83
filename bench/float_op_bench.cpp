// One whole call as the engine makes it: four pops, two operand readings, a
// precision reading, the operation, the result text and the push. FloatOp
// beside the same call written with strtod, strtol and snprintf over the same
// stack services.
//
// Each timed iteration is one call on a stack of four entries prepared
// beforehand; stacks are prepared and results released in batches outside
// the timing, so the pause costs almost nothing per call.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_services.h"
#include "plugin/stack_entry.h"
#include "registry.h"
#include "workloads.h"

#include "plugin/float_op.h"

namespace bench {
namespace {

// The engine's usual string size.
constexpr std::int32_t kStringSize = 1024;
constexpr std::size_t kTextBufferSize = 1024;
constexpr std::size_t kBatch = 64;

using CallFunction = void (*)(void* windowHandle, std::int32_t stringSize, void* variables, StackEntry** stackTop);

// ---- The same call with the C library's conversions -------------------------

bool PopText(StackEntry** stackTop, char* destination) {
  StackEntry* top = *stackTop;
  if (top == nullptr) return false;
  winapi::lstrcpynA(destination, top->text, static_cast<int>(kTextBufferSize));
  *stackTop = top->next;
  winapi::GlobalFree(top);
  return true;
}

void PushText(StackEntry** stackTop, std::int32_t stringSize, const char* source) {
  auto* entry = static_cast<StackEntry*>(winapi::GlobalAlloc(winapi::kFixedZeroInit, StackEntryBytes(stringSize)));
  if (entry == nullptr) return;
  winapi::lstrcpynA(entry->text, source, stringSize);
  entry->next = *stackTop;
  *stackTop = entry;
}

void CallWithStrtodAndSnprintf(void*, std::int32_t stringSize, void*, StackEntry** stackTop) {
  if (stackTop == nullptr) return;
  // Only the first byte is set, so a missing entry reads as an empty text;
  // clearing all 4 KiB would time work the module does not do.
  char firstText[kTextBufferSize];
  char secondText[kTextBufferSize];
  char precisionText[kTextBufferSize];
  char codeText[kTextBufferSize];
  firstText[0] = secondText[0] = precisionText[0] = codeText[0] = '\0';
  PopText(stackTop, firstText);
  PopText(stackTop, secondText);
  PopText(stackTop, precisionText);
  PopText(stackTop, codeText);
  double a = std::strtod(firstText, nullptr);
  double b = std::strtod(secondText, nullptr);
  int precision = static_cast<int>(std::strtol(precisionText, nullptr, 10));
  double result = 0;
  if (std::strcmp(codeText, "1") == 0) result = a + b;
  if (std::strcmp(codeText, "2") == 0) result = a - b;
  if (std::strcmp(codeText, "3") == 0) result = a / b;
  if (std::strcmp(codeText, "4") == 0) result = a * b;
  std::snprintf(firstText, sizeof firstText, "%.*g", precision, result);
  PushText(stackTop, stringSize, firstText);
}

// ---- Stacks prepared outside the timing -------------------------------------

struct CallInputs {
  const TextSet* operands;
  const char* precision;
};

// Builds, in each slot, the stack of one call: the first operand on top,
// then the second operand, the precision and the operator code. Returns the
// index of the next operand pair.
std::size_t PrepareStacks(std::array<StackEntry*, kBatch>& stacks, const CallInputs& inputs, std::size_t next) {
  static constexpr const char* kCodes[] = {"1", "2", "3", "4"};
  for (StackEntry*& top : stacks) {
    top = nullptr;
    std::size_t first = next & (kWorkloadSize - 1);
    std::size_t second = (next * 7 + 3) & (kWorkloadSize - 1);
    PushText(&top, kStringSize, kCodes[next & 3]);
    PushText(&top, kStringSize, inputs.precision);
    PushText(&top, kStringSize, inputs.operands->text(second));
    PushText(&top, kStringSize, inputs.operands->text(first));
    ++next;
  }
  return next;
}

// Pops whatever the slots hold, results and unused arguments alike, and
// folds the first byte of each text into a checksum.
std::uint64_t ReleaseStacks(std::array<StackEntry*, kBatch>& stacks) {
  std::uint64_t checksum = 0;
  for (StackEntry*& top : stacks) {
    while (top != nullptr) {
      checksum = checksum * 31 + static_cast<unsigned char>(top->text[0]);
      StackEntry* below = top->next;
      winapi::GlobalFree(top);
      top = below;
    }
  }
  return checksum;
}

void TimeCalls(benchmark::State& state, const CallInputs& inputs, CallFunction call) {
  std::array<StackEntry*, kBatch> stacks{};
  std::size_t next = PrepareStacks(stacks, inputs, 0);
  std::uint64_t checksum = 0;
  std::size_t slot = 0;
  for (auto _ : state) {
    call(nullptr, kStringSize, nullptr, &stacks[slot]);
    benchmark::DoNotOptimize(stacks[slot]);
    if (++slot == kBatch) {
      state.PauseTiming();
      checksum += ReleaseStacks(stacks);
      next = PrepareStacks(stacks, inputs, next);
      slot = 0;
      state.ResumeTiming();
    }
  }
  checksum += ReleaseStacks(stacks);
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

constexpr NamedRoutine<CallFunction> kRoutines[] = {
    {"ours", FloatOp},
    {"strtod_snprintf", CallWithStrtodAndSnprintf},
};

struct FloatOpWorkload {
  const char* name;
  CallInputs inputs;
};

const std::vector<FloatOpWorkload>& Workloads() {
  static const TextSet scriptTexts = ScriptTexts();
  static const TextSet seventeenDigitTexts = SeventeenDigitTexts();
  static const std::vector<FloatOpWorkload> workloads = {
      {"float_op/script", {&scriptTexts, "6"}},
      {"float_op/digits17", {&seventeenDigitTexts, "17"}},
  };
  return workloads;
}

}  // namespace

void RegisterFloatOpBenchmarks() {
  RegisterBenchmarks(
      Workloads(), kRoutines,
      [](benchmark::State& state, const FloatOpWorkload& workload, const NamedRoutine<CallFunction>& routine) {
    TimeCalls(state, workload.inputs, routine.function);
      });
}

bool ProfileFloatOp(const std::string& name, std::size_t count) {
  return FindBenchmark(name, Workloads(), kRoutines,
                       [count](const FloatOpWorkload& workload, const NamedRoutine<CallFunction>& routine) {
    std::array<StackEntry*, kBatch> stacks{};
    std::size_t next = 0;
    std::uint64_t checksum = 0;
    for (std::size_t done = 0; done < count; done += kBatch) {
      next = PrepareStacks(stacks, workload.inputs, next);
      for (StackEntry*& top : stacks) routine.function(nullptr, kStringSize, nullptr, &top);
      checksum += ReleaseStacks(stacks);
    }
    benchmark::DoNotOptimize(checksum);
  });
}

}  // namespace bench
