# cmake -DPACKAGE=cmake/package.cmake -DFIRST_BUILDS=LIST -DSECOND_BUILDS=LIST -DOUTPUT=DIR -P same_package.cmake
# Makes the release package twice with PACKAGE: from the first builds as
# OUTPUT/first.zip, from the second ones as OUTPUT/second.zip (each staged in
# OUTPUT/first or OUTPUT/second); the two must have the same bytes.
foreach(set first second)
  string(TOUPPER ${set} SET)
  file(REMOVE "${OUTPUT}/${set}.zip")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DBUILDS=${${SET}_BUILDS}" "-DSTAGE=${OUTPUT}/${set}"
                          "-DOUTPUT=${OUTPUT}/${set}.zip" -P "${PACKAGE}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the package from the ${set} builds failed: ${PACKAGE}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}/first.zip" "${OUTPUT}/second.zip"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OUTPUT}/first.zip and ${OUTPUT}/second.zip differ")
endif()
file(SIZE "${OUTPUT}/first.zip" size)
file(SHA256 "${OUTPUT}/first.zip" hash)
message(STATUS "first.zip and second.zip: ${size} bytes, the same (SHA-256 ${hash})")
