// The host program's command line.
//
//   floatop [--string-size N] [--module PATH] TEXT...
//   floatop [--string-size N] [--module PATH] --batch
//   floatop --help | --version
//
// Options come first, each at most once; "--" ends them, so a TEXT may
// itself begin with "--". --help or --version among the options asks for
// that text alone: whatever follows it is not read. --module exists only where the module is loaded
// at run time. N is any 32-bit integer, written in decimal with an optional
// sign and nothing else; it is passed to the module unchanged.
#pragma once

#include <cstdint>

namespace host {

inline constexpr std::int32_t kDefaultStringSize = 1024;

// What the command line asks for.
enum class HostAction { kCall, kHelp, kVersion };

struct HostOptions {
  HostAction action = HostAction::kCall;
  std::int32_t stringSize = kDefaultStringSize;
  const char* modulePath = nullptr;  // nullptr: the default module
  bool batch = false;
  int firstText = 0;  // index into argv of the first TEXT
  int textCount = 0;
};

// Reads the command line into `options`. On a usage error returns false and
// points `problem` at a static text that names it.
bool ParseHostOptions(int argc, char** argv, bool moduleIsLoaded, HostOptions& options, const char*& problem);

// Strict decimal reading of a 32-bit signed integer: an optional sign, then
// one or more digits and nothing else, within [-2^31, 2^31 - 1].
bool ParseStringSize(const char* text, std::int32_t& value);

}  // namespace host
