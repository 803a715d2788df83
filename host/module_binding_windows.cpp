// Windows host: loads tamberlo.dll and calls FloatOp as the engine does.
#include "host/module_binding.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace host {

namespace {

// Newer engines pass a fifth argument, the address of a record of extra
// parameters; the caller removes the arguments, so the module may ignore it.
using FloatOpWithExtra = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                        StackEntry** stackTop, void* extraParameters);

struct ExtraParameters {
  std::int32_t execFlags[8];
  void* callbacks[4];
};

constexpr wchar_t kModuleFileName[] = L"tamberlo.dll";
// The module of this build in the release package, from the folder that
// floatop.exe has there (Bin\tamberlo\FOLDER\): the engine's plug-in folder
// of the build (TAMBERLO_ENGINE_FOLDER, set by CMake from the flavour).
constexpr wchar_t kPackageModulePath[] = L"..\\..\\..\\Plugins\\" TAMBERLO_ENGINE_FOLDER L"\\tamberlo.dll";
// The longest path Windows has: 32,767 units and the terminator.
constexpr DWORD kPathCapacity = 32768;

// The module floatop.exe loads when given none: the tamberlo.dll beside it
// where there is one (a build folder), otherwise its build's module in the
// package tree it stands in: that path resolved, with no ".." left in it,
// so that it is as long as the module's real path and a folder deep enough
// for the unresolved path to pass MAX_PATH still loads it.
bool DefaultModulePath(wchar_t (&path)[kPathCapacity]) {
  static wchar_t candidate[kPathCapacity];
  const DWORD length = GetModuleFileNameW(nullptr, candidate, kPathCapacity);
  if (length == 0 || length >= kPathCapacity) return false;
  DWORD directoryEnd = length;
  while (directoryEnd > 0 && candidate[directoryEnd - 1] != L'\\' && candidate[directoryEnd - 1] != L'/') {
    --directoryEnd;
  }
  if (directoryEnd + sizeof kPackageModulePath / sizeof(wchar_t) > kPathCapacity) return false;
  std::wmemcpy(candidate + directoryEnd, kModuleFileName, sizeof kModuleFileName / sizeof(wchar_t));
  if (GetFileAttributesW(candidate) == INVALID_FILE_ATTRIBUTES) {
    std::wmemcpy(candidate + directoryEnd, kPackageModulePath, sizeof kPackageModulePath / sizeof(wchar_t));
  }
  const DWORD resolved = GetFullPathNameW(candidate, kPathCapacity, path, nullptr);
  return resolved != 0 && resolved < kPathCapacity;
}

// The path in the system's ANSI code page, as floatop's other output is.
const char* NarrowPath(const wchar_t* path) {
  static char narrow[kPathCapacity * 2];
  if (WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr) == 0) return "(unprintable)";
  return narrow;
}

// One line on standard error: "floatop: WHAT PATH: error N (the system's
// text for it, where it has one)".
void ReportFailure(const char* what, const char* path, DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
  if (length == 0) {
    std::fprintf(stderr, "floatop: %s %s: error %lu\n", what, path, error);
  } else {
    std::fprintf(stderr, "floatop: %s %s: error %lu (%.*s)\n", what, path, error, static_cast<int>(length), text);
  }
}

}  // namespace

bool BindModule(const char* modulePath, ModuleBinding& binding) {
  HMODULE library;
  if (modulePath == nullptr) {
    static wchar_t defaultPath[kPathCapacity];
    if (!DefaultModulePath(defaultPath)) {
      std::fputs("floatop: cannot find the folder of floatop.exe to load tamberlo.dll from\n", stderr);
      return false;
    }
    library = LoadLibraryW(defaultPath);
    const DWORD error = GetLastError();
    modulePath = NarrowPath(defaultPath);
    SetLastError(error);
  } else {
    library = LoadLibraryA(modulePath);
  }
  if (library == nullptr) {
    ReportFailure("cannot load", modulePath, GetLastError());
    return false;
  }
  FARPROC entryPoint = GetProcAddress(library, "FloatOp");
  if (entryPoint == nullptr) {
    ReportFailure("no export FloatOp in", modulePath, GetLastError());
    FreeLibrary(library);
    return false;
  }
  binding.library = reinterpret_cast<void*>(library);
  binding.entryPoint = reinterpret_cast<void*>(entryPoint);
  return true;
}

void CallFloatOp(const ModuleBinding& binding, std::int32_t stringSize, void* variables, StackEntry** stackTop) {
  static_assert(sizeof(FloatOpWithExtra) == sizeof(void*));
  FloatOpWithExtra floatOp;
  std::memcpy(&floatOp, &binding.entryPoint, sizeof floatOp);
  ExtraParameters extra{};
  floatOp(nullptr, stringSize, variables, stackTop, &extra);
}

void ReleaseModule(ModuleBinding& binding) {
  if (binding.library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(binding.library));
  binding = ModuleBinding{};
}

}  // namespace host
