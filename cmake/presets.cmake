# What the presets say (CMakePresets.json and the files it includes), for
# CMake projects and, run as a script, for the scripts: the presets are the
# one place that names the Windows builds and each one's facts.
#
# Included:
#   tamberlo_windows_builds(VARIABLE SOURCE_DIR): the Windows builds, the
#     configure presets that are not hidden and set TAMBERLO_ENGINE_FOLDER
#     (themselves or by a preset they inherit), each the name of its build
#     folder build/PRESET and its flavour.
#   tamberlo_preset_cache_value(VARIABLE SOURCE_DIR PRESET NAME): the cache
#     variable NAME that the configure preset PRESET sets (or one it
#     inherits); empty if none sets it.
#
# Run as a script, printing one line each:
#   cmake -D QUERY=windows-builds [-D SOURCE=DIR] -P cmake/presets.cmake
#     each Windows build: its preset and its TAMBERLO_ENGINE_FOLDER
#   cmake -D QUERY=workflows [-D SOURCE=DIR] -P cmake/presets.cmake
#     each workflow preset: its name, "build" if it has a build step ("-" if
#     not), and the workflow presets whose builds its tests need. A workflow
#     preset names those in its vendor field, "vendor": {"tamberlo":
#     {"testsNeed": [CONFIGURE_PRESET...]}}, each standing for every workflow
#     preset whose configure preset is it or inherits it. Fails where a
#     configure preset that is not hidden has no workflow preset, as its tests
#     would then never run.
# SOURCE is the source tree, by default the one this file is in.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Reads SOURCE_DIR's presets once, into global properties:
# tamberlo_presets_KIND (the names of the KIND presets, configure or
# workflow) and tamberlo_preset_KIND_NAME (each one's JSON).
function(_tamberlo_presets_load source_dir)
  get_property(loaded GLOBAL PROPERTY tamberlo_presets_loaded)
  if(loaded STREQUAL source_dir)
    return()
  elseif(loaded)
    message(FATAL_ERROR "presets.cmake: the presets of ${loaded} are read already, not those of ${source_dir}")
  endif()
  set_property(GLOBAL PROPERTY tamberlo_presets_loaded "${source_dir}")
  _tamberlo_presets_read("${source_dir}/CMakePresets.json")
endfunction()

function(_tamberlo_presets_read file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "presets.cmake: there is no ${file}")
  endif()
  file(READ "${file}" json)
  foreach(kind configure workflow)
    string(JSON count ERROR_VARIABLE missing LENGTH "${json}" ${kind}Presets)
    if(missing OR count EQUAL 0)
      continue()
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON preset GET "${json}" ${kind}Presets ${index})
      string(JSON name GET "${preset}" name)
      set_property(GLOBAL APPEND PROPERTY tamberlo_presets_${kind} "${name}")
      set_property(GLOBAL PROPERTY tamberlo_preset_${kind}_${name} "${preset}")
    endforeach()
  endforeach()
  string(JSON count ERROR_VARIABLE missing LENGTH "${json}" include)
  if(NOT missing AND count GREATER 0)
    get_filename_component(folder "${file}" DIRECTORY)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON included GET "${json}" include ${index})
      _tamberlo_presets_read("${folder}/${included}")
    endforeach()
  endif()
endfunction()

# _tamberlo_json_strings(VARIABLE JSON KEY...): the strings at KEY... in JSON,
# one string or an array of them; empty where there is none.
function(_tamberlo_json_strings variable json)
  set(strings "")
  string(JSON type ERROR_VARIABLE missing TYPE "${json}" ${ARGN})
  if(type STREQUAL STRING)
    string(JSON strings GET "${json}" ${ARGN})
  elseif(type STREQUAL ARRAY)
    string(JSON count LENGTH "${json}" ${ARGN})
    if(count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(index RANGE ${last})
        string(JSON item GET "${json}" ${ARGN} ${index})
        list(APPEND strings "${item}")
      endforeach()
    endif()
  endif()
  set(${variable} "${strings}" PARENT_SCOPE)
endfunction()

# _tamberlo_preset_lineage(VARIABLE PRESET): the configure preset PRESET and
# every preset it inherits, nearest first.
function(_tamberlo_preset_lineage variable preset)
  set(lineage ${preset})
  get_property(json GLOBAL PROPERTY tamberlo_preset_configure_${preset})
  _tamberlo_json_strings(parents "${json}" inherits)
  foreach(parent IN LISTS parents)
    _tamberlo_preset_lineage(parent_lineage ${parent})
    list(APPEND lineage ${parent_lineage})
  endforeach()
  set(${variable} ${lineage} PARENT_SCOPE)
endfunction()

function(tamberlo_preset_cache_value variable source_dir preset name)
  _tamberlo_presets_load("${source_dir}")
  _tamberlo_preset_lineage(lineage ${preset})
  set(value "")
  foreach(ancestor IN LISTS lineage)
    get_property(json GLOBAL PROPERTY tamberlo_preset_configure_${ancestor})
    string(JSON type ERROR_VARIABLE missing TYPE "${json}" cacheVariables ${name})
    if(type STREQUAL STRING)
      string(JSON value GET "${json}" cacheVariables ${name})
      break()
    elseif(type STREQUAL OBJECT)
      string(JSON value GET "${json}" cacheVariables ${name} value)
      break()
    endif()
  endforeach()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# _tamberlo_visible_configure_presets(VARIABLE): the configure presets that
# are not hidden.
function(_tamberlo_visible_configure_presets variable)
  set(visible "")
  get_property(presets GLOBAL PROPERTY tamberlo_presets_configure)
  foreach(preset IN LISTS presets)
    get_property(json GLOBAL PROPERTY tamberlo_preset_configure_${preset})
    string(JSON hidden ERROR_VARIABLE missing GET "${json}" hidden)
    if(missing OR NOT hidden)
      list(APPEND visible ${preset})
    endif()
  endforeach()
  set(${variable} ${visible} PARENT_SCOPE)
endfunction()

function(tamberlo_windows_builds variable source_dir)
  _tamberlo_presets_load("${source_dir}")
  _tamberlo_visible_configure_presets(presets)
  set(builds "")
  foreach(preset IN LISTS presets)
    tamberlo_preset_cache_value(folder "${source_dir}" ${preset} TAMBERLO_ENGINE_FOLDER)
    if(folder)
      list(APPEND builds ${preset})
    endif()
  endforeach()
  set(${variable} ${builds} PARENT_SCOPE)
endfunction()

# _tamberlo_workflows(VARIABLE SOURCE_DIR): the lines of QUERY=workflows.
function(_tamberlo_workflows variable source_dir)
  _tamberlo_presets_load("${source_dir}")
  get_property(workflows GLOBAL PROPERTY tamberlo_presets_workflow)
  # Each workflow's configure preset and that preset's lineage.
  foreach(workflow IN LISTS workflows)
    get_property(json GLOBAL PROPERTY tamberlo_preset_workflow_${workflow})
    string(JSON configure GET "${json}" steps 0 name)
    list(APPEND configured ${configure})
    _tamberlo_preset_lineage(lineage_${workflow} ${configure})
  endforeach()
  _tamberlo_visible_configure_presets(presets)
  foreach(preset IN LISTS presets)
    if(NOT preset IN_LIST configured)
      message(FATAL_ERROR "presets.cmake: no workflow preset runs the tests of the configure preset ${preset}")
    endif()
  endforeach()
  set(lines "")
  foreach(workflow IN LISTS workflows)
    get_property(json GLOBAL PROPERTY tamberlo_preset_workflow_${workflow})
    set(builds -)
    string(JSON count LENGTH "${json}" steps)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON type GET "${json}" steps ${index} type)
      if(type STREQUAL build)
        set(builds build)
      endif()
    endforeach()
    set(needed "")
    _tamberlo_json_strings(wanted "${json}" vendor tamberlo testsNeed)
    foreach(want IN LISTS wanted)
      set(found OFF)
      foreach(other IN LISTS workflows)
        if(want IN_LIST lineage_${other})
          list(APPEND needed ${other})
          set(found ON)
        endif()
      endforeach()
      if(NOT found)
        message(FATAL_ERROR "presets.cmake: the workflow preset ${workflow} needs the builds of ${want}, "
          "and no workflow preset builds it")
      endif()
    endforeach()
    list(JOIN needed " " needed)
    string(STRIP "${workflow} ${builds} ${needed}" line)
    string(APPEND lines "${line}\n")
  endforeach()
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED SOURCE)
    get_filename_component(SOURCE "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  endif()
  set(lines "")
  if(QUERY STREQUAL windows-builds)
    tamberlo_windows_builds(builds "${SOURCE}")
    foreach(build IN LISTS builds)
      tamberlo_preset_cache_value(folder "${SOURCE}" ${build} TAMBERLO_ENGINE_FOLDER)
      string(APPEND lines "${build} ${folder}\n")
    endforeach()
  elseif(QUERY STREQUAL workflows)
    _tamberlo_workflows(lines "${SOURCE}")
  else()
    message(FATAL_ERROR "usage: cmake -D QUERY=windows-builds|workflows [-D SOURCE=DIR] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
endif()
