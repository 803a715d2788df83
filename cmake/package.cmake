# cmake -DBUILDS="DIR;DIR;DIR" -DSTAGE=DIR -DOUTPUT=FILE.zip -P cmake/package.cmake
# Writes the release package: installs each Windows build in BUILDS (its
# component flavour: its module and host program) into the staging tree
# STAGE, afresh, then the first build's component documents (the include
# file, the documents with Docs/tamberlo/SHA256SUMS over every other file,
# the example), and zips that tree, laid out as the engine's own folder, as
# OUTPUT. The same builds give the same bytes wherever and whenever they
# were built: the entries are the files alone, in sorted order, each dated
# 1980-01-01 00:00 UTC with the mode its install rule gives it and no
# extra fields (zip -X), so that no time or owner of the staged files gets
# in.
find_program(ZIP zip)
if(NOT ZIP)
  message(FATAL_ERROR "no zip program, which writes the package: scripts/install-deps.sh installs it (Debian's zip)")
endif()
file(REMOVE_RECURSE "${STAGE}")
list(GET BUILDS 0 documents_build)
foreach(install IN LISTS BUILDS ITEMS documents)
  if(install STREQUAL "documents")
    set(component documents)
    set(build "${documents_build}")
  else()
    set(component flavour)
    set(build "${install}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${STAGE}" --component ${component}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${build} --component ${component} failed")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
# 1980-01-01 00:00:00 UTC, the earliest time a zip entry can carry.
execute_process(COMMAND touch -h -d @315532800 -- ${files} WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot set the times of the files in ${STAGE}")
endif()
get_filename_component(output "${OUTPUT}" ABSOLUTE)
get_filename_component(output_folder "${output}" DIRECTORY)
file(MAKE_DIRECTORY "${output_folder}")
file(REMOVE "${output}.partial")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${ZIP}" -X -D -9 -q "${output}.partial" -- ${files}
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip failed on the files in ${STAGE}")
endif()
file(RENAME "${output}.partial" "${output}")
list(LENGTH files count)
message(STATUS "${output}: ${count} files, from ${BUILDS}")
