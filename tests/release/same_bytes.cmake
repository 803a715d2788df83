# cmake -DFIRST=DIR -DSECOND=DIR -DFLAVOUR=NAME -P same_bytes.cmake
# tamberlo.dll and floatop.exe of the flavour's first build (FIRST) and of its
# second build (SECOND) must have the same bytes.
foreach(file tamberlo.dll floatop.exe)
  if(NOT EXISTS "${FIRST}/${file}")
    message(FATAL_ERROR "no ${FIRST}/${file}: build the ${FLAVOUR} preset first "
                        "(cmake --preset ${FLAVOUR} && cmake --build --preset ${FLAVOUR})")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FIRST}/${file}" "${SECOND}/${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FLAVOUR}: ${FIRST}/${file} and ${SECOND}/${file} differ")
  endif()
  file(SIZE "${FIRST}/${file}" size)
  message(STATUS "${FLAVOUR}: ${file}, ${size} bytes, the same in both builds")
endforeach()
