// Reading the host program's command line (see host_options.h).
#include "host/host_options.h"

#include <cstring>

namespace host {

namespace {
// Always returns false, so a usage error can be reported and returned in one statement. It stores
// only the pointer, which is why the callers pass string literals.
bool Refuse(const char*& problem, const char* why) {
  problem = why;
  return false;
}
}  // namespace

// Leaves value untouched on failure. A sign alone or an empty text is refused, while "+5" and "-0"
// are accepted.
bool ParseStringSize(const char* text, std::int32_t& value) {
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text == '\0') return false;
  // The magnitude may reach 2^31 for a negative value.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    magnitude = magnitude * 10 + (*text - '0');
    // Checking after each digit keeps magnitude at or below 2^31 before the next multiplication,
    // so the 64-bit product cannot overflow however long the text is.
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

bool ParseHostOptions(int argc, char** argv, bool moduleIsLoaded, HostOptions& options, const char*& problem) {
  options = HostOptions{};
  bool sawStringSize = false;
  int index = 1;
  for (; index < argc; ++index) {
    const char* argument = argv[index];
    if (std::strcmp(argument, "--") == 0) {
      ++index;
      break;
    }
    // The first argument without a leading "--" ends the options, so "-5" is a TEXT and so is a
    // "--batch" after it.
    if (std::strncmp(argument, "--", 2) != 0) break;
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0) {
      options.action = argument[2] == 'h' ? HostAction::kHelp : HostAction::kVersion;
      // Returns ahead of the TEXT checks below, so help needs no TEXT.
      return true;
    }
    if (std::strcmp(argument, "--batch") == 0) {
      if (options.batch) return Refuse(problem, "--batch given twice");
      options.batch = true;
    } else if (std::strcmp(argument, "--string-size") == 0) {
      // A separate flag is needed because an explicit 1024 looks the same as the default.
      if (sawStringSize) return Refuse(problem, "--string-size given twice");
      if (index + 1 >= argc) return Refuse(problem, "--string-size needs a value");
      if (!ParseStringSize(argv[++index], options.stringSize))
        return Refuse(problem, "--string-size needs a 32-bit decimal integer");
      sawStringSize = true;
    } else if (std::strcmp(argument, "--module") == 0 && moduleIsLoaded) {
      if (options.modulePath != nullptr) return Refuse(problem, "--module given twice");
      if (index + 1 >= argc) return Refuse(problem, "--module needs a path");
      options.modulePath = argv[++index];
    } else {
      return Refuse(problem, "unknown option (a TEXT that begins with \"--\" goes after \"--\")");
    }
  }
  // For "floatop --string-size 80 -- --x", index stops at 4, giving firstText 4 and textCount 1.
  options.firstText = index;
  options.textCount = argc - index;
  if (options.batch && options.textCount > 0) return Refuse(problem, "--batch takes no TEXT");
  if (!options.batch && options.textCount == 0) return Refuse(problem, "no TEXT given");
  return true;
}

}  // namespace host
