# The facts of a Windows build, which its configure preset gives
# (cmake/windows-presets.json): its toolchain file, TAMBERLO_FLAVOUR (the
# preset's name) and TAMBERLO_ENGINE_FOLDER, the engine's plug-in folder for
# the engine build its module serves. The folder's name, the engine's own,
# says the rest: x86 or amd64, 32- or 64-bit engines, whose pointer size the
# toolchain must give; ansi or unicode, the unit of the engine's stack texts
# (TAMBERLO_CHARSET: narrow, single bytes, or wide, UTF-16 units). This
# checks them and sets TAMBERLO_CHARSET, TAMBERLO_ENGINE_BITS and
# TAMBERLO_FILE_DESCRIPTION (the version resource's). Native builds build
# both units and name no flavour.
set(TAMBERLO_FLAVOUR "" CACHE STRING "The Windows flavour built: its preset's name")
set(TAMBERLO_ENGINE_FOLDER "" CACHE STRING
    "The engine's plug-in folder whose engine build the Windows module serves: x86-ansi, x86-unicode or amd64-unicode")
set(TAMBERLO_CHARSET narrow)
if(WIN32)
  if(TAMBERLO_FLAVOUR STREQUAL "" OR NOT TAMBERLO_ENGINE_FOLDER MATCHES "^(x86|amd64)-(ansi|unicode)$")
    message(FATAL_ERROR "A Windows build names its flavour and the engine's plug-in folder its module serves "
      "(x86-ansi, x86-unicode or amd64-unicode), as its preset in cmake/windows-presets.json does: "
      "TAMBERLO_FLAVOUR is \"${TAMBERLO_FLAVOUR}\", TAMBERLO_ENGINE_FOLDER \"${TAMBERLO_ENGINE_FOLDER}\"")
  endif()
  if(CMAKE_MATCH_1 STREQUAL x86)
    set(TAMBERLO_ENGINE_BITS 32)
  else()
    set(TAMBERLO_ENGINE_BITS 64)
  endif()
  if(CMAKE_MATCH_2 STREQUAL unicode)
    set(TAMBERLO_CHARSET wide)
    set(texts "UTF-16 texts")
  else()
    set(texts "single-byte texts")
  endif()
  math(EXPR build_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  if(NOT build_bits EQUAL TAMBERLO_ENGINE_BITS)
    message(FATAL_ERROR "The engine folder ${TAMBERLO_ENGINE_FOLDER} serves ${TAMBERLO_ENGINE_BITS}-bit engines; "
      "this build's toolchain file \"${CMAKE_TOOLCHAIN_FILE}\" gives ${build_bits}-bit code")
  endif()
  set(TAMBERLO_FILE_DESCRIPTION
      "tamberlo FloatOp plug-in, ${TAMBERLO_FLAVOUR}: ${TAMBERLO_ENGINE_BITS}-bit engines, ${texts}")
endif()
