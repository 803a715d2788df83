// floatop: the engine's side of the module's protocol, for trying the module
// from a shell and for tests. See host_options.h for the command line.
//
// One call: the TEXTs form the stack, the first on top; after the call every
// entry left is printed, top first, one per line.
// --batch: every LF-ended line of standard input is one call on a fresh
// stack whose texts are the line's fields (split at every TAB, the first on
// top); for each line the text then on top is written, or an empty line when
// the stack is empty, then LF. Bytes pass unchanged in both directions.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/engine_stack.h"
#include "host/host_options.h"
#include "host/module_binding.h"

namespace host {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kWriteFlushBytes = std::size_t{1} << 20;

// The engine's variables area: the module records its address and never
// reads it.
struct VariablesArea {
  char slots[25][1024];
};

void UseBinaryStreams() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

class OutputBuffer {
 public:
  OutputBuffer() { bytes_.reserve(kWriteFlushBytes + 4096); }
  void Append(const char* text, std::size_t length) {
    bytes_.insert(bytes_.end(), text, text + length);
    if (bytes_.size() >= kWriteFlushBytes) Flush();
  }
  void AppendEntryLine(const StackEntry* entry) {
    if (entry != nullptr) AppendBytesOfUnits(bytes_, entry->text, EntryTextLength(entry));
    Append("\n", 1);
  }
  void Flush() {
    if (!bytes_.empty() && std::fwrite(bytes_.data(), 1, bytes_.size(), stdout) != bytes_.size()) failed_ = true;
    bytes_.clear();
  }
  bool Finish() {
    Flush();
    return std::fflush(stdout) == 0 && !failed_;
  }

 private:
  std::vector<char> bytes_;
  bool failed_ = false;
};

struct Field {
  const char* start;
  std::size_t length;
};

class Caller {
 public:
  Caller(const ModuleBinding& binding, std::int32_t stringSize) : binding_(binding), stringSize_(stringSize) {}
  void Call(EngineStack& stack) { CallFloatOp(binding_, stringSize_, &variables_, stack.TopSlot()); }

 private:
  const ModuleBinding& binding_;
  std::int32_t stringSize_;
  VariablesArea variables_{};
};

// Pushes the fields so that the first ends on top.
bool PushFields(EngineStack& stack, const std::vector<Field>& fields) {
  for (std::size_t i = fields.size(); i-- > 0;) {
    if (!stack.Push(fields[i].start, fields[i].length)) return false;
  }
  return true;
}

int RunOneCall(Caller& caller, const HostOptions& options, char** argv) {
  EngineStack stack;
  std::vector<Field> fields;
  for (int i = 0; i < options.textCount; ++i) {
    const char* text = argv[options.firstText + i];
    fields.push_back(Field{text, std::strlen(text)});
  }
  if (!PushFields(stack, fields)) {
    std::fprintf(stderr, "floatop: cannot allocate a stack entry\n");
    return kExitFailure;
  }
  caller.Call(stack);
  OutputBuffer output;
  for (const StackEntry* entry = stack.Top(); entry != nullptr; entry = entry->next) output.AppendEntryLine(entry);
  if (!output.Finish()) {
    std::fprintf(stderr, "floatop: cannot write the output\n");
    return kExitFailure;
  }
  return 0;
}

// One line (without its LF) is one call on a fresh stack.
bool RunLine(Caller& caller, const char* line, std::size_t length, std::vector<Field>& fields, OutputBuffer& output) {
  fields.clear();
  const char* end = line + length;
  const char* start = line;
  for (;;) {
    const void* tab = std::memchr(start, '\t', static_cast<std::size_t>(end - start));
    const char* fieldEnd = tab != nullptr ? static_cast<const char*>(tab) : end;
    fields.push_back(Field{start, static_cast<std::size_t>(fieldEnd - start)});
    if (fieldEnd == end) break;
    start = fieldEnd + 1;
  }
  EngineStack stack;
  if (!PushFields(stack, fields)) return false;
  caller.Call(stack);
  output.AppendEntryLine(stack.Top());
  return true;
}

int RunBatch(Caller& caller) {
  std::vector<char> input(kReadChunkBytes);
  std::vector<Field> fields;
  OutputBuffer output;
  std::size_t held = 0;  // bytes of an unfinished line at the start of `input`
  bool atEnd = false;
  while (!atEnd) {
    if (input.size() - held < kReadChunkBytes) input.resize(held + kReadChunkBytes);
    const std::size_t got = std::fread(input.data() + held, 1, input.size() - held, stdin);
    if (got == 0) {
      if (std::ferror(stdin)) {
        std::fprintf(stderr, "floatop: cannot read standard input\n");
        return kExitFailure;
      }
      atEnd = true;
    }
    const char* cursor = input.data();
    const char* end = input.data() + held + got;
    for (;;) {
      const void* lineFeed = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor));
      if (lineFeed == nullptr) break;
      const char* lineEnd = static_cast<const char*>(lineFeed);
      if (!RunLine(caller, cursor, static_cast<std::size_t>(lineEnd - cursor), fields, output)) {
        std::fprintf(stderr, "floatop: cannot allocate a stack entry\n");
        return kExitFailure;
      }
      cursor = lineEnd + 1;
    }
    held = static_cast<std::size_t>(end - cursor);
    // A last line without LF is a line all the same.
    if (atEnd && held > 0 && !RunLine(caller, cursor, held, fields, output)) {
      std::fprintf(stderr, "floatop: cannot allocate a stack entry\n");
      return kExitFailure;
    }
    std::memmove(input.data(), cursor, held);
  }
  if (!output.Finish()) {
    std::fprintf(stderr, "floatop: cannot write the output\n");
    return kExitFailure;
  }
  return 0;
}

int Main(int argc, char** argv) {
  HostOptions options;
  const char* problem = nullptr;
  if (!ParseHostOptions(argc, argv, kModuleIsLoaded, options, problem)) {
    std::fprintf(stderr, "floatop: %s; usage: floatop [--string-size N]%s TEXT... | --batch\n", problem,
                 kModuleIsLoaded ? " [--module PATH]" : "");
    return kExitUsage;
  }
  UseBinaryStreams();
  ModuleBinding binding;
  if (!BindModule(options.modulePath, binding)) return kExitFailure;
  int status;
  {
    Caller caller(binding, options.stringSize);
    status = options.batch ? RunBatch(caller) : RunOneCall(caller, options, argv);
  }
  ReleaseModule(binding);
  return status;
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) { return host::Main(argc, argv); }
