# cmake -DZIP=FILE -DBUILDS=LIST -DWORK=DIR -DWINE_RUN=scripts/wine-run -P package_hosts.cmake
# Unzips the release package into WORK, as an author unzips it into the
# engine's folder, checks it there with sha256sum -c Docs/tamberlo/SHA256SUMS
# (the author's check: every file listed must match), and runs each build's
# floatop.exe there
# (Bin/tamberlo/FOLDER, FOLDER the build's engine folder) on 10 4 3 3, which
# must print 2.5: each finds and calls the module of its build in
# Plugins/FOLDER, with no tamberlo.dll beside it.
include(${CMAKE_CURRENT_LIST_DIR}/windows_build.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unzip ${ZIP}")
endif()
find_program(SHA256SUM sha256sum REQUIRED)
execute_process(COMMAND "${SHA256SUM}" --check --strict --quiet Docs/tamberlo/SHA256SUMS WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sha256sum -c Docs/tamberlo/SHA256SUMS in the unzipped package: exit ${status}")
endif()
foreach(build IN LISTS BUILDS)
  engine_folder("${build}" folder)
  set(host "${WORK}/Bin/tamberlo/${folder}/floatop.exe")
  if(EXISTS "${WORK}/Bin/tamberlo/${folder}/tamberlo.dll")
    message(FATAL_ERROR "the package has a tamberlo.dll beside ${host}")
  endif()
  host_divides("${host}" "in the unzipped package's Bin/tamberlo/${folder}")
  message(STATUS "Bin/tamberlo/${folder}/floatop.exe 10 4 3 3: 2.5")
endforeach()
