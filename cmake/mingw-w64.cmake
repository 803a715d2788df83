# The part of the MinGW-w64 toolchain files that both targets share: the
# including file sets CMAKE_SYSTEM_PROCESSOR and TAMBERLO_TOOLCHAIN_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${TAMBERLO_TOOLCHAIN_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TAMBERLO_TOOLCHAIN_PREFIX}-g++)
set(CMAKE_RC_COMPILER  ${TAMBERLO_TOOLCHAIN_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAMBERLO_TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A test whose command is a Windows program of the build runs under Wine, in
# the project's private prefix, through this wrapper.
cmake_path(SET CMAKE_CROSSCOMPILING_EMULATOR NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
