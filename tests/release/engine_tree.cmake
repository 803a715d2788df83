# cmake -DENGINE=DIR -DBUILDS=LIST -DWORK=DIR -DWINE_RUN=scripts/wine-run -P engine_tree.cmake
# Installs the Windows builds in BUILDS (each its component flavour, the
# first its documents too) into a copy of the engine's tree ENGINE
# (/usr/share/nsis), as `cmake --install` installs them into the engine,
# and compiles the example script there for each build's engine folder,
# -X"Target FOLDER" with warnings as errors, with nothing but NSISDIR
# naming the tree: the engine must find the include file in Include/ and
# each module in Plugins/FOLDER. Each installer must then run silently to
# its end under Wine (exit status 0).
include(${CMAKE_CURRENT_LIST_DIR}/windows_build.cmake)
find_program(MAKENSIS makensis)
if(NOT MAKENSIS OR NOT IS_DIRECTORY "${ENGINE}/Plugins")
  message(FATAL_ERROR "no makensis, or no engine tree in ${ENGINE}: scripts/install-deps.sh installs them (Debian's nsis)")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${ENGINE}/" DESTINATION "${WORK}/engine")
list(GET BUILDS 0 documents_build)
foreach(install IN LISTS BUILDS ITEMS documents)
  if(install STREQUAL "documents")
    set(command --install "${documents_build}" --component documents)
  else()
    set(command --install "${install}" --component flavour)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" ${command} --prefix "${WORK}/engine" OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake ${command} --prefix ${WORK}/engine failed")
  endif()
endforeach()
foreach(build IN LISTS BUILDS)
  engine_folder("${build}" folder)
  # The script's OutFile, tamberlo-example.exe, in WORK/FOLDER (-NOCD: the
  # current folder, not the script's).
  file(MAKE_DIRECTORY "${WORK}/${folder}")
  set(installer "${WORK}/${folder}/tamberlo-example.exe")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "NSISDIR=${WORK}/engine"
                          "${MAKENSIS}" -NOCD -WX -V2 "-XTarget ${folder}" "${WORK}/engine/Examples/tamberlo/example.nsi"
                  WORKING_DIRECTORY "${WORK}/${folder}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "makensis -X\"Target ${folder}\" Examples/tamberlo/example.nsi in the engine's tree "
                        "failed (exit ${status}):\n${output}${errors}")
  endif()
  execute_process(COMMAND "${WINE_RUN}" "${installer}" /S RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${folder}/tamberlo-example.exe /S: exit ${status}: ${output}${errors}")
  endif()
  message(STATUS "Examples/tamberlo/example.nsi compiled for ${folder} in the engine's tree with the installed files, "
                 "and its installer ran to its end")
endforeach()
