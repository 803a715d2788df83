# cmake -DBUILD=DIR -DWORK=DIR -DWINE_RUN=scripts/wine-run -P host_module_path.cmake
# Installs the Windows build in BUILD (its module and floatop.exe, as the
# package lays them out) into a folder below WORK so deep that floatop.exe's
# folder, Bin\tamberlo\FOLDER, is 231 characters long under Wine (drive Z:,
# the root), and its module's path from there, ..\..\..\Plugins\FOLDER\
# tamberlo.dll unresolved, is longer than MAX_PATH (260). floatop.exe 10 4 3 3
# must print 2.5 there. Then, with the module taken away, it must fail
# (exit 1, nothing on standard output) naming the resolved path it tried,
# with the system's error 126 (no such module).
include(${CMAKE_CURRENT_LIST_DIR}/windows_build.cmake)
engine_folder("${BUILD}" folder)
set(host_folder_length 231)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(REAL_PATH "${WORK}" work)
# Windows' form of a path under Wine: drive Z: is the root.
function(windows_path path variable)
  string(REPLACE "/" "\\" path "Z:${path}")
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()

# Folders of 100 characters, then one of what is left.
windows_path("${work}/Bin/tamberlo/${folder}" shortest)
string(LENGTH "${shortest}" length)
math(EXPR left "${host_folder_length} - ${length}")
if(left LESS 2)
  message(FATAL_ERROR "${work} is too long to make a host folder of ${host_folder_length} characters below it")
endif()
string(REPEAT "d" 100 part)
set(root "${work}")
while(left GREATER 120)
  string(APPEND root "/${part}")
  math(EXPR left "${left} - 101")
endwhile()
math(EXPR left "${left} - 1")
string(REPEAT "e" ${left} part)
string(APPEND root "/${part}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${root}" --component flavour
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${root} --component flavour failed")
endif()
set(host "${root}/Bin/tamberlo/${folder}/floatop.exe")
windows_path("${root}/Bin/tamberlo/${folder}" host_folder)
windows_path("${root}/Plugins/${folder}/tamberlo.dll" module)
string(LENGTH "${host_folder}" length)
string(LENGTH "${host_folder}\\..\\..\\..\\Plugins\\${folder}\\tamberlo.dll" unresolved_length)
string(LENGTH "${module}" module_length)
if(NOT length EQUAL host_folder_length OR NOT unresolved_length GREATER 260)
  message(FATAL_ERROR "the host's folder is ${length} characters long and the unresolved module path "
                      "${unresolved_length}: not what this test needs")
endif()

host_divides("${host}" "in ${host_folder} (${length} characters)")
message(STATUS "floatop.exe 10 4 3 3 in a folder of ${length} characters, its module's unresolved path "
               "${unresolved_length} characters, resolved ${module_length}: 2.5")

file(REMOVE "${root}/Plugins/${folder}/tamberlo.dll")
execute_process(COMMAND "${WINE_RUN}" "${host}" 10 4 3 3 RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected "floatop: cannot load ${module}: error 126 (")
string(FIND "${errors}" "${expected}" at)
if(NOT status EQUAL 1 OR NOT output STREQUAL "" OR NOT at EQUAL 0)
  message(FATAL_ERROR "floatop.exe 10 4 3 3 with no module: exit ${status}, printed \"${output}\", "
                      "standard error \"${errors}\" (expected exit 1 and \"${expected}...\")")
endif()
string(STRIP "${errors}" errors)
message(STATUS "with no module: ${errors}")
