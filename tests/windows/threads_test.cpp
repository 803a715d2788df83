// Calls on several threads at once, each on its own stack and in its own
// caller's state: each thread gets what its calls give one after another.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows/caller_state_calls.h"
#include "tests/windows/wine_test_support.h"

namespace wine_test {
namespace {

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

}  // namespace
}  // namespace wine_test
