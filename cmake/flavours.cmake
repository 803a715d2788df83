# The flavour of a Windows build, from its line in cmake/flavours.txt: a
# Windows build names it (-DTAMBERLO_FLAVOUR=win32, with the toolchain file
# of that line), and this sets TAMBERLO_CHARSET (narrow or wide: the unit of
# the engine's stack texts), TAMBERLO_FLAVOUR_TEXTS (for the version
# resource) and TAMBERLO_ENGINE_FOLDER (the engine's plug-in folder for the
# module, Plugins/FOLDER, in the cache for the release checks), and stops
# where the toolchain's bits or file are not the flavour's. Native builds
# build both units and name no flavour.
set(TAMBERLO_FLAVOUR "" CACHE STRING "The Windows flavour built: a name in cmake/flavours.txt")
set(TAMBERLO_CHARSET narrow)
if(WIN32)
  set(flavours_file ${CMAKE_CURRENT_LIST_DIR}/flavours.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${flavours_file})
  file(STRINGS ${flavours_file} flavour_lines REGEX "^[^# ]")
  set(flavour_names "")
  foreach(line IN LISTS flavour_lines)
    if(NOT line MATCHES "^([^ ]+) +([^ ]+) +(narrow|wide) +(32|64) +([^ ]+) +([^ ].*)$")
      message(FATAL_ERROR "cmake/flavours.txt: cannot read the line \"${line}\"")
    endif()
    list(APPEND flavour_names ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_1 STREQUAL TAMBERLO_FLAVOUR)
      set(flavour_toolchain ${CMAKE_MATCH_2})
      set(TAMBERLO_CHARSET ${CMAKE_MATCH_3})
      set(flavour_bits ${CMAKE_MATCH_4})
      set(TAMBERLO_ENGINE_FOLDER ${CMAKE_MATCH_5} CACHE INTERNAL "The engine's plug-in folder")
      set(TAMBERLO_FLAVOUR_TEXTS ${CMAKE_MATCH_6})
    endif()
  endforeach()
  list(JOIN flavour_names ", " flavour_names)
  if(NOT DEFINED flavour_bits)
    message(FATAL_ERROR "A Windows build names its flavour, one of ${flavour_names} (cmake/flavours.txt): "
      "-DTAMBERLO_FLAVOUR=NAME; TAMBERLO_FLAVOUR is \"${TAMBERLO_FLAVOUR}\"")
  endif()
  get_filename_component(toolchain_name "${CMAKE_TOOLCHAIN_FILE}" NAME_WE)
  math(EXPR build_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  if(NOT toolchain_name STREQUAL flavour_toolchain OR NOT build_bits EQUAL flavour_bits)
    message(FATAL_ERROR "The flavour ${TAMBERLO_FLAVOUR} is built with cmake/${flavour_toolchain}.cmake "
      "(${flavour_bits} bits); this build's toolchain file is \"${CMAKE_TOOLCHAIN_FILE}\" (${build_bits} bits)")
  endif()
endif()
