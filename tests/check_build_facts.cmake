# The checks of a Windows build's facts (cmake/flavours.cmake) on wrong ones:
# each configure of the project below must fail, saying why; and right ones
# must give the version resource's description.
#
#   cmake -DSOURCE=DIR -DWORK=DIR -P check_build_facts.cmake
cmake_minimum_required(VERSION 3.25)
set(cases
  # toolchain, TAMBERLO_FLAVOUR, TAMBERLO_ENGINE_FOLDER, what the failure says
  "mingw-x86_64|win32|x86-ansi|The engine folder x86-ansi serves 32-bit engines"
  "mingw-i686|win64-wide|amd64-unicode|The engine folder amd64-unicode serves 64-bit engines"
  "mingw-i686|win32|x86-wide|TAMBERLO_ENGINE_FOLDER \"x86-wide\""
  "mingw-i686|win32||TAMBERLO_ENGINE_FOLDER \"\""
  "mingw-i686||x86-ansi|TAMBERLO_FLAVOUR is \"\""
  "mingw-x86_64|win64-wide|amd64-unicode|")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 toolchain)
  list(GET fields 1 flavour)
  list(GET fields 2 folder)
  list(GET fields 3 expected)
  set(build ${WORK}/${toolchain}-${flavour}-${folder})
  file(REMOVE_RECURSE ${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G Ninja
                          -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/${toolchain}.cmake
                          -DTAMBERLO_FLAVOUR=${flavour} -DTAMBERLO_ENGINE_FOLDER=${folder}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected STREQUAL "")
    # Right facts: the description the version resource gets.
    file(READ ${build}/plugin/version.rc resource)
    if(NOT status EQUAL 0 OR NOT resource MATCHES "tamberlo FloatOp plug-in, win64-wide: 64-bit engines, UTF-16 texts")
      string(APPEND failures "  ${case}: the right facts, exit status ${status}, no description: ${output}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "  ${case}: configured\n")
  else()
    string(FIND "${output}" "${expected}" found)
    if(found EQUAL -1)
      string(APPEND failures "  ${case}: failed without saying \"${expected}\": ${output}\n")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "check_build_facts.cmake:\n${failures}")
endif()
list(LENGTH cases count)
message(STATUS "check_build_facts.cmake: ${count} cases as expected")
