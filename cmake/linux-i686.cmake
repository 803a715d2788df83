# Builds natively for 32-bit x86 Linux (the shipped module's instruction
# set) on an x86-64 Debian host: g++ -m32 (g++-multilib) and the :i386
# packages of the libraries the tests and the benchmark link with.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
# Packages and libraries from /usr/lib/i386-linux-gnu only, never the
# x86-64 ones beside them.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
