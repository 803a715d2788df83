// What one call costs when the engine loads and unloads the module around
// it: LoadLibrary, GetProcAddress, FloatOp on 10 / 4 at 3 digits, and
// FreeLibrary, repeated, and beside it the same calls into a module kept
// loaded. Prints the mean time of each round; a measurement to run by hand
// (under Wine: wine build/FLAVOUR/load_call_unload.exe [ROUNDS]), not a test.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/engine_stack.h"
#include "host/module_binding.h"

namespace {

constexpr std::int32_t kStringSize = 1024;

// One call on a fresh stack holding 10 4 3 3, top first; false unless it pushes 2.5.
bool CallOnce(const host::ModuleBinding& binding) {
  host::EngineStack stack;
  for (const char* text : {"10", "4", "3", "3"}) {
    if (!stack.Append(text, std::strlen(text))) return false;
  }
  char variables[kStringSize * 2] = {};
  host::CallFloatOp(binding, kStringSize, variables, stack.TopSlot());
  const StackEntry* top = stack.Top();
  if (top == nullptr || host::EntryTextLength(top) != 3) return false;
  char result[4] = {};
  host::CopyBytesOfUnits(result, top->text, 3);
  return std::strcmp(result, "2.5") == 0;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: load_call_unload [ROUNDS]\n");
    return 2;
  }
  LARGE_INTEGER frequency, started, loaded, finished;
  QueryPerformanceFrequency(&frequency);

  QueryPerformanceCounter(&started);
  for (long round = 0; round < rounds; ++round) {
    host::ModuleBinding binding;
    if (!host::BindModule(nullptr, binding)) return 1;
    const bool right = CallOnce(binding);
    host::ReleaseModule(binding);
    if (!right) {
      std::fprintf(stderr, "load_call_unload: round %ld: the call did not push 2.5\n", round);
      return 1;
    }
  }
  QueryPerformanceCounter(&loaded);

  host::ModuleBinding binding;
  if (!host::BindModule(nullptr, binding)) return 1;
  for (long round = 0; round < rounds; ++round) {
    if (!CallOnce(binding)) {
      std::fprintf(stderr, "load_call_unload: round %ld: the call did not push 2.5\n", round);
      return 1;
    }
  }
  QueryPerformanceCounter(&finished);
  host::ReleaseModule(binding);

  std::printf("%ld rounds: load, call and unload %.1f us a round; a call into the loaded module %.2f us\n", rounds,
              1e6 * Seconds(started, loaded, frequency) / static_cast<double>(rounds),
              1e6 * Seconds(loaded, finished, frequency) / static_cast<double>(rounds));
  return 0;
}
