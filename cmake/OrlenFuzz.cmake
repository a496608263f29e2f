# libFuzzer targets, built with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer as part of the build, and run by a test over its
# seed corpus and then a fixed count of seeded mutations (RUNS inputs in all;
# tests/support/run-fuzz says why a count and not a time).
#
# orlen_fuzz_target(NAME <binary> SOURCES <files...> CORPUS <folder> WHAT <text>
#                   [DICT <file>] [MAX_LEN <bytes>] [RUNS <inputs>] [PACKAGES <pkg-config modules...>]
#                   [LIBS <linker arguments...>])
# declares one in the calling test folder and adds its test there (named
# <folder>.fuzz.<TEST>, labelled with the folder and "fuzz"). The build rules
# are made once for all targets by orlen_fuzz_build() at the end of the
# top-level CMakeLists.txt: every source is compiled once, with one set of
# flags, however many targets use it; each compile and link is a step of the
# build itself, so it keeps to the build's job count and goes through the
# compiler cache like the rest, and header changes are followed through the
# compiler's dependency files.

find_program(ORLEN_CLANGXX NAMES clang++ clang++-14)
find_program(ORLEN_PKG_CONFIG NAMES pkg-config)

set(ORLEN_FUZZ_RUNNER ${CMAKE_SOURCE_DIR}/tests/support/run-fuzz)

function(orlen_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME;CORPUS;DICT;MAX_LEN;RUNS;TEST;WHAT" "SOURCES;PACKAGES;LIBS" ${ARGN})
  if(NOT ORLEN_CLANGXX OR NOT ORLEN_BUILD_FUZZERS)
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
  add_test(NAME ${test}
           COMMAND ${ORLEN_FUZZ_RUNNER} ${CMAKE_BINARY_DIR}/fuzz/${ARG_NAME} ${corpus} "${dict}"
                   ${ARG_MAX_LEN} ${ARG_RUNS} ${ARG_WHAT})
  set_tests_properties(${test} PROPERTIES LABELS "${folder};fuzz" TIMEOUT 400)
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

function(orlen_fuzz_build)
  get_property(targets GLOBAL PROPERTY ORLEN_FUZZ_TARGETS)
  if(NOT ORLEN_CLANGXX OR NOT targets)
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
endfunction()
