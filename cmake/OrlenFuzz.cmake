# Fuzz targets: an entry point (LLVMFuzzerTestOneInput) over the product code
# it exercises, with a seed corpus, each run by a ctest entry (named
# <folder>.fuzz.<TEST>, labelled with the folder and "fuzz").
#
# ORLEN_FUZZ_ENGINE picks what the build makes of them:
# - "replay" (the default, what scripts/test and CI build): each target is an
#   ordinary program of the build, its entry linked against the libraries that
#   already hold the product code it names, with tests/support/FuzzReplayMain.cpp
#   as its main; its test replays every saved input of the corpus. Nothing is
#   compiled a second time, so the tests cost the build only the entries.
# - "libfuzzer" (scripts/fuzz): every source is built with clang++ under
#   libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and the test
#   runs the seed corpus and then a fixed count of seeded mutations (RUNS
#   inputs in all; tests/support/run-fuzz says why a count and not a time).
#
# orlen_fuzz_target(NAME <binary> SOURCES <files...> CORPUS <folder> WHAT <text>
#                   [DICT <file>] [MAX_LEN <bytes>] [RUNS <inputs>] [PACKAGES <pkg-config modules...>]
#                   [LIBS <linker arguments...>])
# declares one in the calling test folder and adds its test there. The build
# rules are made once for all targets by orlen_fuzz_build() at the end of the
# top-level CMakeLists.txt. Under libFuzzer every source is compiled once, with
# one set of flags, however many targets use it; each compile and link is a
# step of the build itself, so it keeps to the build's job count and goes
# through the compiler cache like the rest, and header changes are followed
# through the compiler's dependency files.

set(ORLEN_FUZZ_ENGINE replay CACHE STRING "What the fuzz targets are built as: replay (their corpora through the ordinary build) or libfuzzer (clang++ with sanitizers; scripts/fuzz)")
set_property(CACHE ORLEN_FUZZ_ENGINE PROPERTY STRINGS replay libfuzzer)
if(NOT ORLEN_FUZZ_ENGINE MATCHES "^(replay|libfuzzer)$")
  message(FATAL_ERROR "ORLEN_FUZZ_ENGINE is replay or libfuzzer, not '${ORLEN_FUZZ_ENGINE}'")
endif()

find_program(ORLEN_CLANGXX NAMES clang++ clang++-14)
find_program(ORLEN_PKG_CONFIG NAMES pkg-config)

set(ORLEN_FUZZ_RUNNER ${CMAKE_SOURCE_DIR}/tests/support/run-fuzz)

function(orlen_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME;CORPUS;DICT;MAX_LEN;RUNS;TEST;WHAT" "SOURCES;PACKAGES;LIBS" ${ARGN})
  if(NOT ORLEN_BUILD_FUZZERS OR (ORLEN_FUZZ_ENGINE STREQUAL "libfuzzer" AND NOT ORLEN_CLANGXX))
    return()
  endif()
  foreach(required NAME SOURCES CORPUS TEST WHAT)
    if(NOT ARG_${required})
      message(FATAL_ERROR "orlen_fuzz_target: ${required} is missing")
    endif()
  endforeach()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 8192)
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ORLEN_FUZZ_TARGETS ${ARG_NAME})
  set_property(GLOBAL PROPERTY ORLEN_FUZZ_${ARG_NAME}_SOURCES ${sources})
  set_property(GLOBAL PROPERTY ORLEN_FUZZ_${ARG_NAME}_PACKAGES ${ARG_PACKAGES})
  set_property(GLOBAL PROPERTY ORLEN_FUZZ_${ARG_NAME}_LIBS ${ARG_LIBS})

  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  set(dict "")
  if(ARG_DICT)
    get_filename_component(dict ${ARG_DICT} ABSOLUTE)
  endif()
  set(test ${folder}.fuzz.${ARG_TEST})
  if(ORLEN_FUZZ_ENGINE STREQUAL "replay")
    add_test(NAME ${test} COMMAND ${CMAKE_BINARY_DIR}/fuzz/${ARG_NAME} ${ARG_MAX_LEN} ${ARG_WHAT} ${corpus})
  else()
    add_test(NAME ${test}
             COMMAND ${ORLEN_FUZZ_RUNNER} ${CMAKE_BINARY_DIR}/fuzz/${ARG_NAME} ${corpus} "${dict}"
                     ${ARG_MAX_LEN} ${ARG_RUNS} ${ARG_WHAT})
  endif()
  set_tests_properties(${test} PROPERTIES LABELS "${folder};fuzz" TIMEOUT 400)
  orlen_sanitize_entries(${test})
endfunction()

# Object file of one source: its path under the source tree, under fuzz/obj/.
function(_orlen_fuzz_object source out)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
  if(relative MATCHES "^\\.\\.")
    message(FATAL_ERROR "orlen_fuzz_target: ${source} is outside the source tree")
  endif()
  set(${out} ${CMAKE_BINARY_DIR}/fuzz/obj/${relative}.o PARENT_SCOPE)
endfunction()

# pkg-config's answer (--cflags or --libs) for the given modules, as a list;
# empty when there are none.
function(_orlen_pkg_config out what)
  set(answer "")
  if(ARGN)
    execute_process(COMMAND ${ORLEN_PKG_CONFIG} ${what} ${ARGN}
                    OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(answer UNIX_COMMAND "${answer}")
  endif()
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# The library target that compiles <source> in the ordinary build: the one of
# the nearest folder above it that lists it. Empty when none does.
function(_orlen_owning_library source out)
  get_filename_component(dir ${source} DIRECTORY)
  set(found "")
  while(NOT found AND dir MATCHES "^${CMAKE_SOURCE_DIR}/")
    if(EXISTS ${dir}/CMakeLists.txt)
      get_property(known DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target IN LISTS known)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
          continue()
        endif()
        get_target_property(target_sources ${target} SOURCES)
        foreach(listed IN LISTS target_sources)
          get_filename_component(listed ${listed} ABSOLUTE BASE_DIR ${dir})
          if(listed STREQUAL source)
            set(found ${target})
            break()
          endif()
        endforeach()
        if(found)
          break()
        endif()
      endforeach()
    endif()
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The replay programs: each target's sources that a library of the build holds
# come in by linking it; the others (the entry, and any source no library
# lists) are compiled into the program with the replay main.
function(_orlen_fuzz_replay_build targets)
  add_library(orlen_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
  foreach(name IN LISTS targets)
    get_property(sources GLOBAL PROPERTY ORLEN_FUZZ_${name}_SOURCES)
    get_property(packages GLOBAL PROPERTY ORLEN_FUZZ_${name}_PACKAGES)
    get_property(libs GLOBAL PROPERTY ORLEN_FUZZ_${name}_LIBS)
    set(own $<TARGET_OBJECTS:orlen_fuzz_replay_main>)
    set(linked "")
    foreach(source IN LISTS sources)
      _orlen_owning_library(${source} library)
      if(library)
        list(APPEND linked ${library})
      else()
        list(APPEND own ${source})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES linked)
    add_executable(${name} ${own})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/OrlenApp)
    _orlen_pkg_config(package_cflags --cflags-only-I ${packages})
    string(REPLACE "-I" "" package_includes "${package_cflags}")
    target_include_directories(${name} SYSTEM PRIVATE ${package_includes})
    _orlen_pkg_config(package_libs --libs ${packages})
    target_link_libraries(${name} PRIVATE ${linked} ${package_libs} ${libs})
  endforeach()
endfunction()

function(orlen_fuzz_build)
  get_property(targets GLOBAL PROPERTY ORLEN_FUZZ_TARGETS)
  if(NOT targets)
    return()
  endif()
  # `fuzz`: every fuzz target, whichever way it is built.
  add_custom_target(fuzz)
  if(ORLEN_FUZZ_ENGINE STREQUAL "replay")
    _orlen_fuzz_replay_build("${targets}")
    add_dependencies(fuzz ${targets})
    return()
  endif()
  if(NOT ORLEN_PKG_CONFIG)
    message(FATAL_ERROR "the fuzz targets need pkg-config")
  endif()

  set(all_sources "")
  set(all_packages "")
  foreach(name IN LISTS targets)
    get_property(sources GLOBAL PROPERTY ORLEN_FUZZ_${name}_SOURCES)
    get_property(packages GLOBAL PROPERTY ORLEN_FUZZ_${name}_PACKAGES)
    list(APPEND all_sources ${sources})
    list(APPEND all_packages ${packages})
  endforeach()
  list(REMOVE_DUPLICATES all_sources)
  list(REMOVE_DUPLICATES all_packages)

  _orlen_pkg_config(package_cflags --cflags ${all_packages})
  # One set of flags for every object, so that a source several targets use
  # is compiled once.
  set(flags -std=c++2b -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
            -fno-omit-frame-pointer -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR}/src/OrlenApp ${package_cflags})

  foreach(source IN LISTS all_sources)
    _orlen_fuzz_object(${source} object)
    get_filename_component(object_dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_dir})
    file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${ORLEN_CLANGXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Building fuzz object ${shown} with clang++"
      VERBATIM)
  endforeach()

  foreach(name IN LISTS targets)
    get_property(sources GLOBAL PROPERTY ORLEN_FUZZ_${name}_SOURCES)
    get_property(packages GLOBAL PROPERTY ORLEN_FUZZ_${name}_PACKAGES)
    get_property(libs GLOBAL PROPERTY ORLEN_FUZZ_${name}_LIBS)
    set(objects "")
    foreach(source IN LISTS sources)
      _orlen_fuzz_object(${source} object)
      list(APPEND objects ${object})
    endforeach()
    _orlen_pkg_config(package_libs --libs ${packages})
    set(binary ${CMAKE_BINARY_DIR}/fuzz/${name})
    add_custom_command(
      OUTPUT ${binary}
      COMMAND ${ORLEN_CLANGXX} -fsanitize=fuzzer,address,undefined ${objects} ${package_libs} ${libs} -o ${binary}.part
      COMMAND ${CMAKE_COMMAND} -E rename ${binary}.part ${binary}
      DEPENDS ${objects}
      COMMENT "Linking fuzz target ${name} with clang++"
      VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${binary})
  endforeach()
  add_dependencies(fuzz ${targets})
endfunction()
