# Cross-compiles the module for 64-bit x86 (x86-64) Windows with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMBERLO_TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
