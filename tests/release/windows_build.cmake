# include(windows_build.cmake) in a release check's script: what the checks
# ask of a Windows build and its floatop.exe.

# engine_folder(BUILD VARIABLE): sets VARIABLE to the engine folder of the
# Windows build in BUILD (its plug-in folder, Plugins/FOLDER), as that
# build's own cache holds it.
function(engine_folder build variable)
  if(NOT EXISTS "${build}/CMakeCache.txt")
    message(FATAL_ERROR "no Windows build in ${build}: configure and build its preset first")
  endif()
  load_cache("${build}" READ_WITH_PREFIX build_ TAMBERLO_ENGINE_FOLDER)
  if(NOT build_TAMBERLO_ENGINE_FOLDER)
    message(FATAL_ERROR "${build}/CMakeCache.txt names no TAMBERLO_ENGINE_FOLDER: not a Windows build")
  endif()
  set(${variable} "${build_TAMBERLO_ENGINE_FOLDER}" PARENT_SCOPE)
endfunction()

# host_divides(HOST WHERE): HOST (a floatop.exe) run under Wine (WINE_RUN)
# on 10 4 3 3 must exit with 0 and print 2.5; WHERE says where it stands in
# the failure's message.
function(host_divides host where)
  execute_process(COMMAND "${WINE_RUN}" "${host}" 10 4 3 3 RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "2.5\n")
    message(FATAL_ERROR "floatop.exe 10 4 3 3 ${where}: exit ${status}, printed \"${output}\", "
                        "standard error \"${errors}\" (expected 2.5)")
  endif()
endfunction()
