// floatop: the engine's side of the module's protocol, for trying the module
// from a shell and for tests. See host_options.h for the command line.
//
// One call: the TEXTs form the stack, the first on top; after the call every
// entry left is printed, top first, one per line.
// --batch: every LF-ended line of standard input is one call on a fresh
// stack whose texts are the line's fields (split at every TAB, the first on
// top); for each line the text then on top is written, or an empty line when
// the stack is empty, then LF. Bytes pass unchanged in both directions.
// A call that pushes no result (a string size below 1, or an entry the
// module cannot allocate) is no reason to stop: every line is run and
// written, then the first such line is named and the run ends with 1.
//
// The TEXTs are the bytes main is given. On Windows that is the C runtime's
// conversion of the command line to the system's ANSI code page: in code
// page 1252 U+00E9 arrives as 0xE9 and U+20AC as 0x80, a character outside
// it as a look-alike or "?" (under Wine U+03B1 as "a", U+FF15 as "5", U+3000
// as a space, so "floatop.exe <U+FF15> 1 6 1" prints "6." in every flavour,
// where a Unicode engine passing U+FF15 gets "1."). Natively it is the
// shell's bytes (in a UTF-8 locale U+00E9 is 0xC3 0xA9, two units in
// floatop_wide). The Unicode hosts widen each byte to the unit of the same
// value and narrow the output back, so one batch gives byte-identical output
// from every host, and no host passes a unit above U+00FF (the Windows test
// program builds such stacks itself).
//
// Natively the module is linked in (no --module); a closed pipe ends the
// host by SIGPIPE, silently, as Unix programs end (floatop.exe reports it as
// any failed write); and the 64-bit host makes entries of any string size,
// 2147483647 included, at the cost of the pages a call touches (the 32-bit
// modules cannot allocate that entry and push nothing).
//
// Nothing here allocates through the C++ library (which cannot report a
// failure without an exception): the input is held in a block from realloc,
// the output goes through a fixed buffer, and each stack entry is a block of
// global memory. So running out of memory is an ordinary error, reported
// with the number of the line, after every result already computed has been
// written out; and so is a failed write, at the first one.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/engine_stack.h"
#include "host/host_options.h"
#include "host/module_binding.h"

#if !defined(TAMBERLO_VERSION)
#error "the build passes the module's version as TAMBERLO_VERSION"
#endif

namespace host {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kOutputBufferBytes = std::size_t{1} << 16;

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

// Standard output through a fixed buffer. Every time the buffer is written
// out the write is checked; after the first failure nothing more is written
// and Failed() stays true.
class OutputBuffer {
 public:
  void Write(const char* text, std::size_t length) {
    while (length > 0 && !failed_) {
      const std::size_t piece = Room(length);
      std::memcpy(bytes_ + held_, text, piece);
      held_ += piece;
      text += piece;
      length -= piece;
    }
  }
  // The entry's text (nothing for no entry), then LF.
  void WriteEntryLine(const StackEntry* entry) {
    if (entry != nullptr) {
      const TextUnit* text = entry->text;
      for (std::size_t length = EntryTextLength(entry); length > 0 && !failed_;) {
        const std::size_t piece = Room(length);
        CopyBytesOfUnits(bytes_ + held_, text, piece);
        held_ += piece;
        text += piece;
        length -= piece;
      }
    }
    Write("\n", 1);
  }
  // Writes out what is held; false if this or an earlier write failed.
  bool Flush() {
    if (!failed_ && held_ > 0 && (std::fwrite(bytes_, 1, held_, stdout) != held_ || std::fflush(stdout) != 0)) {
      failed_ = true;
    }
    held_ = 0;
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  // How many of `wanted` bytes fit now, writing the buffer out first if it is full.
  std::size_t Room(std::size_t wanted) {
    if (held_ == sizeof bytes_) Flush();
    const std::size_t room = sizeof bytes_ - held_;
    return wanted < room ? wanted : room;
  }

  char bytes_[kOutputBufferBytes];
  std::size_t held_ = 0;
  bool failed_ = false;
};

// Ends the run with an error: the results already computed go out first,
// then one line on standard error.
int Fail(OutputBuffer& output, const char* why) {
  output.Flush();
  std::fprintf(stderr, "floatop: %s\n", why);
  return kExitFailure;
}

// A batch line's number as decimal text (every C runtime's printf takes a
// text, not all of them a 64-bit integer).
struct LineNumberText {
  explicit LineNumberText(std::uint64_t lineNumber) { std::to_chars(digits, digits + sizeof digits - 1, lineNumber); }
  char digits[24] = {};
};

// The same for a failure on a batch line, which the message names.
int FailOnLine(OutputBuffer& output, std::uint64_t lineNumber, const char* why) {
  output.Flush();
  std::fprintf(stderr, "floatop: line %s: %s\n", LineNumberText(lineNumber).digits, why);
  return kExitFailure;
}

constexpr char kNoEntryMemory[] = "out of memory (cannot allocate a stack entry)";
constexpr char kWriteFailed[] = "cannot write the output";
constexpr char kNoResult[] =
    "FloatOp pushed no result (the string size is below 1, or the module could not allocate its entry)";

// FloatOp pops up to four entries and pushes one. The entry that then lies
// below the result is linked before the call and stays allocated through it,
// so no new entry can have its address: the call pushed nothing exactly when
// it is on top afterwards.
const StackEntry* EntryBelowArguments(const EngineStack& stack) {
  const StackEntry* entry = stack.Top();
  for (int popped = 0; popped < 4 && entry != nullptr; ++popped) entry = entry->next;
  return entry;
}

class Caller {
 public:
  Caller(const ModuleBinding& binding, std::int32_t stringSize) : binding_(binding), stringSize_(stringSize) {}
  // One call on `stack`; false when it pushed no result.
  bool Call(EngineStack& stack) {
    const StackEntry* const below = EntryBelowArguments(stack);
    CallFloatOp(binding_, stringSize_, &variables_, stack.TopSlot());
    return stack.Top() != below;
  }

 private:
  const ModuleBinding& binding_;
  std::int32_t stringSize_;
  VariablesArea variables_{};
};

int RunOneCall(Caller& caller, const HostOptions& options, char** argv, OutputBuffer& output) {
  EngineStack stack;
  for (int i = 0; i < options.textCount; ++i) {
    const char* text = argv[options.firstText + i];
    if (!stack.Append(text, std::strlen(text))) return Fail(output, kNoEntryMemory);
  }
  const bool pushed = caller.Call(stack);
  for (const StackEntry* entry = stack.Top(); entry != nullptr; entry = entry->next) output.WriteEntryLine(entry);
  if (!output.Flush()) return Fail(output, kWriteFailed);
  return pushed ? 0 : Fail(output, kNoResult);
}

// Standard input, one line at a time, in one growing block. Each byte is
// searched for LF once and moved at most once, so a line of any length costs
// time in proportion to its length.
class LineReader {
 public:
  enum class Outcome { kLine, kEnd, kOutOfMemory, kReadError };

  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader() { std::free(bytes_); }

  // The next line, without its LF (a last line without LF is a line all
  // the same); valid until the next call.
  Outcome Next(const char*& line, std::size_t& length) {
    for (;;) {
      if (scanned_ < end_) {
        const void* lineFeed = std::memchr(bytes_ + scanned_, '\n', end_ - scanned_);
        if (lineFeed != nullptr)
          return Take(static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes_), 1, line, length);
        scanned_ = end_;
      }
      if (atEnd_) return start_ < end_ ? Take(end_, 0, line, length) : Outcome::kEnd;
      // The unfinished line moves to the front (once: it then starts there
      // until it ends), and the block grows when too little room is left.
      if (start_ > 0) {
        std::memmove(bytes_, bytes_ + start_, end_ - start_);
        end_ -= start_;
        scanned_ = end_;
        start_ = 0;
      }
      if (capacity_ - end_ < kReadChunkBytes && !Grow()) return Outcome::kOutOfMemory;
      const std::size_t got = std::fread(bytes_ + end_, 1, kReadChunkBytes, stdin);
      if (got == 0) {
        if (std::ferror(stdin)) return Outcome::kReadError;
        atEnd_ = true;
      }
      end_ += got;
    }
  }

 private:
  // The line from start_ to lineEnd, whose end mark takes `markBytes`.
  Outcome Take(std::size_t lineEnd, std::size_t markBytes, const char*& line, std::size_t& length) {
    line = bytes_ + start_;
    length = lineEnd - start_;
    start_ = scanned_ = lineEnd + markBytes;
    return Outcome::kLine;
  }

  // Room for one more chunk: twice the block if that can be had, else just enough.
  bool Grow() {
    if (end_ > SIZE_MAX - kReadChunkBytes) return false;
    const std::size_t least = end_ + kReadChunkBytes;
    std::size_t wanted = capacity_ <= SIZE_MAX / 2 ? 2 * capacity_ : least;
    if (wanted < least) wanted = least;
    void* grown = std::realloc(bytes_, wanted);
    if (grown == nullptr && wanted > least) grown = std::realloc(bytes_, wanted = least);
    if (grown == nullptr) return false;
    bytes_ = static_cast<char*>(grown);
    capacity_ = wanted;
    return true;
  }

  char* bytes_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;    // where the unfinished line starts
  std::size_t scanned_ = 0;  // no LF in [start_, scanned_)
  std::size_t end_ = 0;      // bytes held
  bool atEnd_ = false;
};

// One line (without its LF) is one call on a fresh stack: its fields,
// split at every TAB, the first on top.
enum class LineOutcome { kPushed, kNothingPushed, kOutOfEntryMemory };

LineOutcome RunLine(Caller& caller, const char* line, std::size_t length, OutputBuffer& output) {
  EngineStack stack;
  const char* const end = line + length;
  for (const char* start = line;;) {
    const void* tab = std::memchr(start, '\t', static_cast<std::size_t>(end - start));
    const char* fieldEnd = tab != nullptr ? static_cast<const char*>(tab) : end;
    if (!stack.Append(start, static_cast<std::size_t>(fieldEnd - start))) return LineOutcome::kOutOfEntryMemory;
    if (fieldEnd == end) break;
    start = fieldEnd + 1;
  }
  const bool pushed = caller.Call(stack);
  output.WriteEntryLine(stack.Top());
  return pushed ? LineOutcome::kPushed : LineOutcome::kNothingPushed;
}

int RunBatch(Caller& caller, OutputBuffer& output) {
  LineReader reader;
  std::uint64_t lineNumber = 0;
  std::uint64_t firstNoResultLine = 0;  // 0: every call so far pushed its result
  std::uint64_t noResultLines = 0;
  bool crNoted = false;
  bool nulNoted = false;
  for (;;) {
    const char* line = nullptr;
    std::size_t length = 0;
    const LineReader::Outcome outcome = reader.Next(line, length);
    if (outcome == LineReader::Outcome::kEnd) break;
    ++lineNumber;
    if (outcome == LineReader::Outcome::kOutOfMemory)
      return FailOnLine(output, lineNumber, "out of memory (the line does not fit in memory)");
    if (outcome == LineReader::Outcome::kReadError)
      return FailOnLine(output, lineNumber, "cannot read standard input");
    // Bytes pass unchanged, a CR and a NUL too; the first line that ends in
    // CR (a CRLF file) is said once, and so is the first that holds a NUL,
    // where the text that holds it ends for the module (the engine's texts
    // end at NUL).
    if (!crNoted && length > 0 && line[length - 1] == '\r') {
      crNoted = true;
      std::fprintf(stderr,
                   "floatop: note: line %s ends in CR (CRLF line ends?); the CR belongs to its last text, "
                   "which then reads otherwise\n",
                   LineNumberText(lineNumber).digits);
    }
    if (!nulNoted && std::memchr(line, '\0', length) != nullptr) {
      nulNoted = true;
      std::fprintf(stderr,
                   "floatop: note: line %s holds a NUL byte (UTF-16 input?); the NUL ends the text it stands in, "
                   "which then reads otherwise\n",
                   LineNumberText(lineNumber).digits);
    }
    const LineOutcome lineOutcome = RunLine(caller, line, length, output);
    if (lineOutcome == LineOutcome::kOutOfEntryMemory) return FailOnLine(output, lineNumber, kNoEntryMemory);
    if (lineOutcome == LineOutcome::kNothingPushed && noResultLines++ == 0) firstNoResultLine = lineNumber;
    if (output.Failed()) return FailOnLine(output, lineNumber, kWriteFailed);
  }
  if (!output.Flush()) return Fail(output, kWriteFailed);
  if (noResultLines == 0) return 0;
  const std::uint64_t later = noResultLines - 1;
  std::fprintf(stderr, "floatop: line %s: %s%s%s%s\n", LineNumberText(firstNoResultLine).digits, kNoResult,
               later == 0 ? "" : "; so did ", later == 0 ? "" : LineNumberText(later).digits,
               later == 0   ? ""
               : later == 1 ? " later line"
                            : " later lines");
  return kExitFailure;
}

// The usage; with the module loaded at run time, --module too.
void PrintUsageLines() {
  const char* moduleOption = kModuleIsLoaded ? " [--module PATH]" : "";
  std::printf("usage: floatop [--string-size N]%s TEXT...\n", moduleOption);
  std::printf("       floatop [--string-size N]%s --batch\n", moduleOption);
  std::fputs("       floatop --help | --version\n", stdout);
}

void PrintHelp() {
  PrintUsageLines();
  std::fputs(
      "\n"
      "Calls the module's FloatOp as the engine does, on a stack of texts.\n"
      "  TEXT...   the stack, the first TEXT on top; after the call every entry left\n"
      "            on the stack is printed, top first, one per line\n"
      "  --batch   each LF-ended line of standard input is one call on a fresh stack\n"
      "            of the line's fields, split at every TAB, the first on top; for\n"
      "            each line the text then on top is written (an empty line when the\n"
      "            stack is empty), then LF; bytes pass unchanged\n"
      "A call that pushes no result is named on standard error after the output,\n"
      "and the exit status is then 1.\n"
      "\n"
      "FloatOp pops four texts, in this order:\n"
      "  1st (top)  the first operand, a\n"
      "  2nd        the second operand, b\n"
      "  3rd        the precision: significant digits of the result\n"
      "  4th        the operator code, exactly one of these texts:\n"
      "               1  a + b\n"
      "               2  a - b\n"
      "               3  a / b\n"
      "               4  a * b\n"
      "             (any other code gives -1.#IND)\n"
      "and pushes the result: floatop 10 4 3 3 prints 2.5\n"
      "\n"
      "Options:\n"
      "  --string-size N  the engine's string size, any 32-bit integer (1024 unless given)\n",
      stdout);
  if (kModuleIsLoaded) {
    std::fputs("  --module PATH    the module to load instead of the tamberlo.dll beside floatop.exe\n", stdout);
  }
  std::fputs(
      "  --               ends the options, so a TEXT may begin with \"--\"\n"
      "  --help           prints this text\n"
      "  --version        prints the module's version\n",
      stdout);
}

int PrintHelpOrVersion(HostAction action) {
  if (action == HostAction::kVersion) {
    std::fputs("tamberlo " TAMBERLO_VERSION "\n", stdout);
  } else {
    PrintHelp();
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "floatop: %s\n", kWriteFailed);
    return kExitFailure;
  }
  return 0;
}

int Main(int argc, char** argv) {
  HostOptions options;
  const char* problem = nullptr;
  if (!ParseHostOptions(argc, argv, kModuleIsLoaded, options, problem)) {
    std::fprintf(stderr, "floatop: %s; usage: floatop [--string-size N]%s TEXT... | --batch (see floatop --help)\n",
                 problem, kModuleIsLoaded ? " [--module PATH]" : "");
    return kExitUsage;
  }
  UseBinaryStreams();
  if (options.action != HostAction::kCall) return PrintHelpOrVersion(options.action);
  ModuleBinding binding;
  if (!BindModule(options.modulePath, binding)) return kExitFailure;
  int status;
  {
    Caller caller(binding, options.stringSize);
    OutputBuffer output;
    status = options.batch ? RunBatch(caller, output) : RunOneCall(caller, options, argv, output);
  }
  ReleaseModule(binding);
  return status;
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) { return host::Main(argc, argv); }
