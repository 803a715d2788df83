// A small self-contained check framework for the Windows test program (no
// GoogleTest under MinGW). Each CHECK records one pass or failure; a failure
// prints where and why. Finish() prints "N passed, N failed" and gives the
// exit code: 0 only when nothing failed.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace check {

struct Tally {
  int passed = 0;
  int failed = 0;
};

inline Tally& CurrentTally() {
  static Tally tally;
  return tally;
}

// The group of checks running now, named in every failure message.
inline const char*& CurrentGroup() {
  static const char* group = "";
  return group;
}

#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
inline bool Record(bool ok, const char* file, int line, const char* format, ...) {
  Tally& tally = CurrentTally();
  if (ok) {
    ++tally.passed;
    return true;
  }
  ++tally.failed;
  std::printf("FAILED %s:%d [%s] ", file, line, CurrentGroup());
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
  std::fflush(stdout);
  return false;
}

inline void BeginGroup(const char* name) {
  CurrentGroup() = name;
  std::printf("-- %s\n", name);
  std::fflush(stdout);
}

inline int Finish() {
  const Tally& tally = CurrentTally();
  std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
  std::fflush(stdout);
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace check

// CHECK(condition, printf-style message): the message says what was expected
// and what was found.
#define CHECK(condition, ...) ::check::Record(static_cast<bool>(condition), __FILE__, __LINE__, __VA_ARGS__)
