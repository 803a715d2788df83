# cmake -DSOURCES=DIR -DCOPY=DIR -DFLAVOUR=NAME -P build_again.cmake
# Copies the sources in SOURCES (all but .git, build, build-* and dist) to
# COPY, afresh, and builds the flavour's tamberlo.dll and floatop.exe there by
# its preset, as the first build was built (in COPY/build/FLAVOUR).
file(REMOVE_RECURSE "${COPY}")
file(MAKE_DIRECTORY "${COPY}")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCES}" "${SOURCES}/*")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(\\.git|build|build-.*|dist)$")
    file(COPY "${SOURCES}/${entry}" DESTINATION "${COPY}")
  endif()
endforeach()
foreach(step "--preset;${FLAVOUR}" "--build;--preset;${FLAVOUR};--target;tamberlo;floatop")
  execute_process(COMMAND "${CMAKE_COMMAND}" ${step} WORKING_DIRECTORY "${COPY}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the second ${FLAVOUR} build in ${COPY} failed: cmake ${step}")
  endif()
endforeach()
