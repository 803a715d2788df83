# cmake -DPACKAGE=COMMAND -DFIRST_DOCUMENTS=DIR -DFIRST_BUILDS=LIST
#       -DSECOND_DOCUMENTS=DIR -DSECOND_BUILDS=LIST -DOUTPUT=DIR -P same_package.cmake
# Makes the release package twice with COMMAND (scripts/package.py): from the
# first builds (FLAVOUR=DIR each) with the documents in FIRST_DOCUMENTS, as
# OUTPUT/first.zip, and from the second ones with SECOND_DOCUMENTS, as
# OUTPUT/second.zip; the two must have the same bytes.
foreach(set first second)
  string(TOUPPER ${set} SET)
  file(REMOVE "${OUTPUT}/${set}.zip")
  execute_process(COMMAND ${PACKAGE} --documents "${${SET}_DOCUMENTS}" --output "${OUTPUT}/${set}.zip"
                          ${${SET}_BUILDS} RESULT_VARIABLE status)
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
message(STATUS "first.zip and second.zip: ${size} bytes, the same")
