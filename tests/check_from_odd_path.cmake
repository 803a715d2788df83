# Runs tests/check_release_version.py from a folder whose name holds a space
# and a non-ASCII letter, on a copy there of the documents it reads: it must
# pass on the copy as it is, and fail, naming the file, once a document there
# names another version. (A checker that splits or re-encodes its paths
# fails the first run or passes the second.)
#
#   cmake -DPYTHON=... -DSOURCE=... -DWORK=... -DVERSION=... -P check_from_odd_path.cmake
foreach(variable PYTHON SOURCE WORK VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_from_odd_path.cmake needs -D${variable}=...")
  endif()
endforeach()

set(copy "${WORK}/source é")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${copy}/tests")
file(COPY "${SOURCE}/CHANGELOG.md" "${SOURCE}/README.md" "${SOURCE}/GUIDE.md" DESTINATION "${copy}")
file(COPY "${SOURCE}/tests/check_release_version.py" DESTINATION "${copy}/tests")

execute_process(COMMAND "${PYTHON}" "${copy}/tests/check_release_version.py" --version "${VERSION}" --root "${copy}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "in \"${copy}\": ${output}")
if(NOT status EQUAL 0 OR NOT output MATCHES "[1-9][0-9]* places name version")
  message(FATAL_ERROR "check_release_version.py failed on the copy in \"${copy}\" (exit ${status})")
endif()

set(other 0.0.1)
file(WRITE "${copy}/tests/named elsewhere é.md" "Download tamberlo ${other} here.\n")
execute_process(COMMAND "${PYTHON}" "${copy}/tests/check_release_version.py" --version "${VERSION}" --root "${copy}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "with a document naming ${other}: ${output}")
if(status EQUAL 0 OR NOT output MATCHES "named elsewhere é.md:1: names 'tamberlo ${other}'")
  message(FATAL_ERROR "check_release_version.py missed \"tests/named elsewhere é.md\", which names ${other} (exit ${status})")
endif()
