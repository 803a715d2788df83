# include(engine_folder.cmake) in a script, then engine_folder(BUILD VARIABLE):
# sets VARIABLE to the engine folder of the Windows build in BUILD (its
# plug-in folder, Plugins/FOLDER), as that build's own cache holds it.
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
