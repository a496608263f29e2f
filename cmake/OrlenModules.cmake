# Adds every immediate child folder of DIR that has a CMakeLists.txt, in name order.
function(orlen_add_children dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  if(NOT EXISTS ${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Every target defined in DIR and the folders below it.
function(orlen_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    orlen_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Adds NAME, a target that builds every program, shared library and
# generated-file target defined in the folders below the top-level folders
# DIRS (added so far) that a plain build builds, and through their
# dependencies the static libraries they link; nothing else.
function(orlen_product_target name)
  get_property(added DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(parts "")
  foreach(sub IN LISTS added)
    set(inside OFF)
    foreach(dir IN LISTS ARGN)
      if(sub STREQUAL dir OR sub MATCHES "^${dir}/")
        set(inside ON)
      endif()
    endforeach()
    if(NOT inside)
      continue()
    endif()
    orlen_targets_below(${sub} found)
    foreach(target IN LISTS found)
      get_target_property(type ${target} TYPE)
      get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
      if(excluded OR type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
        continue()
      endif()
      list(APPEND parts ${target})
    endforeach()
  endforeach()
  if(NOT parts)
    message(FATAL_ERROR "orlen_product_target: nothing to build in ${ARGN}")
  endif()
  add_custom_target(${name})
  add_dependencies(${name} ${parts})
  message(STATUS "The ${name} target builds: ${parts}")
endfunction()

# orlen_module(NAME [DEPS libs...] [PRIVATE_DEPS libs...] [EXTRA_SOURCES files...])
# A static library from every .cpp beside this CMakeLists.txt (and in its
# subfolders), with the folder's parent on the include path of the library and
# of whatever links it, so that its headers are included as
# "<Module>/<Header>.hpp". DEPS are what the module's own headers include (its
# users need them too); PRIVATE_DEPS only its sources. Which modules may use
# which is declared in docs/architecture.md and checked by scripts/layer-check,
# which every library waits for (cmake/OrlenLayerCheck.cmake).
function(orlen_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs} ${ARG_EXTRA_SOURCES})
  add_dependencies(${name} orlen_layer_check)
  get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  target_include_directories(${name} PUBLIC ${parent})
  orlen_unity(${name} ORLEN_UNITY_MODULES)
  # Each function and object in a section of its own, so that the application
  # library's link drops those nothing in it reaches (its --gc-sections: it
  # takes whole archives and exports only its entries); the module's own
  # functions are not expected to be replaced by others at run time.
  target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections -fno-semantic-interposition)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# Test code is not optimised for speed: the code under test keeps its own
# optimisation, and a test program's sources are compiled at -O0: a batch of
# test sources took 20 to 35 % less time than at -O1 (GoogleTest's and the
# toolkit's templates are no longer optimised), and the suite ran as fast.
# The test code's libraries (support, harness, fakes) stay at -O1, the level
# the libraries' precompiled header accepts. Where the test programs are
# linked without debug information (ORLEN_TEST_STRIPPED), test code is
# compiled without it as well.
function(orlen_test_code target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE -O1)
  endif()
  if(ORLEN_TEST_STRIPPED)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

# The modules' libraries and the test programs are compiled as unity builds:
# each batch of ORLEN_UNITY_BATCH sources (in name order) is one compile, so
# the toolkit's, the standard library's and the project's headers and their
# templates are parsed, instantiated and optimised once per batch instead of
# once per source. The sources of a batch share one translation unit: what a
# file declares outside a class (in an anonymous namespace too), its
# using-directives and its macros are seen by the files after it, so two files
# of a library or program never define the same name at file scope, and a
# helper several files need lives once in a header. Editing one source
# recompiles its batch. Turn an option off to compile each source alone (to
# see which file a compiler message belongs to, for instance).
option(ORLEN_UNITY_MODULES "Compile the modules' libraries in batches (unity build)" ON)
option(ORLEN_UNITY_TESTS "Compile the test programs' sources in batches (unity build)" ON)
# Four sources a batch: in the kit's GUI tests, batches of eight cost more CPU
# in all than batches of four (the compiler's work grew faster than the
# batch), and editing one file recompiled about 18 s at four, 40 s at eight.
# For the modules, batches of four cut the cold build's CPU by about a third
# (all modules batched: 6,400 to 4,200 CPU seconds), and editing one of the
# channel pages' sources rebuilds in about 17 s instead of 15. The modules the
# base and system libraries take single objects from stay source by source
# (src/OrlenApp/CMakeLists.txt says why).
set(ORLEN_UNITY_BATCH 4 CACHE STRING "Sources per unity batch (0: the whole library or program)")
function(orlen_unity target switch)
  if(${switch})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${ORLEN_UNITY_BATCH})
  endif()
endfunction()

include(OrlenSanitizeLog)

# orlen_sanitize_entries([SHORT_WHOLE_STACKS] names...)
# In the sanitizer tree, entries made with add_test directly (scripts that run
# the player, fuzz replays) name themselves in their report files as
# orlen_tests' entries do (cmake/OrlenSanitizeLog.cmake); elsewhere nothing.
# SHORT_WHOLE_STACKS: their processes record whole allocation stacks of at
# most 12 frames, the sanitizer's own half a dozen included: enough for a
# suppression to name the library function above g_malloc, which a fast
# stack never reaches (GLib has no frame pointers), at half to two thirds of
# the cost of whole stacks of the usual 30 frames (say why where it is used).
function(orlen_sanitize_entries)
  if(NOT ORLEN_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(ARG "SHORT_WHOLE_STACKS" "" "" ${ARGN})
  set(reports "${CMAKE_BINARY_DIR}/sanitizer-reports")
  file(MAKE_DIRECTORY "${reports}")
  foreach(name IN LISTS ARG_UNPARSED_ARGUMENTS)
    set(mods "")
    if(ARG_SHORT_WHOLE_STACKS)
      list(APPEND mods "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0:malloc_context_size=12")
    endif()
    orlen_sanitize_log_mods("${reports}" "${name}" mods)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${mods})
  endforeach()
endfunction()

# orlen_tests(LINK libs... [GUI] [SERIAL] [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK names...]
#             [TESTS_PER_ENTRY n] [PER_TEST] [SANITIZE_WHOLE_STACKS] [EXTRA_SOURCES ...])
# One GoogleTest program per folder, test_<folder>, from every *Test.cpp beside
# this CMakeLists.txt. ctest runs each test suite in one process (an entry
# named after the suite; see cmake/OrlenSuiteDiscovery.cmake), so its tests
# must leave nothing behind for the next one. TESTS_PER_ENTRY splits a suite
# with more tests than that into entries of at most that many ("Suite/2of4"),
# for programs whose tests take seconds each; PER_TEST keeps one process per
# test for a program that truly needs it (say why where it is used).
# TIMEOUT is one test's ceiling (an entry gets it once per test, within the
# cap the discovery script explains). Tests that need the display carry the
# GUI label; every test runs as a test instance (see tests/support/TestEnv.hpp).
# RESOURCE_LOCK keeps the folder's entries from running at the same time as
# each other (and as any other entry holding that lock), for tests that share
# one outside thing such as a keyring item with a fixed name; a list names
# several locks.
# SANITIZE_WHOLE_STACKS: in the sanitizer tree (ORLEN_SANITIZE), the program's
# entries record whole allocation stacks, for a leak of a library built
# without frame pointers that the fast stacks end before naming (say which
# where it is used; scripts/sanitize-suppressions/lsan.supp names it). The
# player records whole stacks wherever it runs (scripts/sanitize).
function(orlen_tests)
  cmake_parse_arguments(ARG "GUI;SERIAL;PER_TEST;SANITIZE_WHOLE_STACKS" "TIMEOUT;TESTS_PER_ENTRY" "LINK;LABELS;EXTRA_SOURCES;RESOURCE_LOCK" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(NOT tests)
    return()
  endif()
  get_filename_component(suite ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(exe test_${suite})
  add_executable(${exe} ${tests} ${ARG_EXTRA_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_LINK} orlen_testsupport GTest::gtest GTest::gmock)
  orlen_test_code(${exe})
  orlen_unity(${exe} ORLEN_UNITY_TESTS)
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(labels ${suite} ${ARG_LABELS})
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  # Labels go on the folder, so every entry of the program carries them all.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${labels})
  set(props "")
  if(ARG_SERIAL)
    string(APPEND props " RUN_SERIAL TRUE")
  endif()
  if(ARG_RESOURCE_LOCK)
    string(APPEND props " RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\"")
  endif()
  set(env_mods "")
  set(reports "")
  if(ORLEN_SANITIZE)
    set(reports "${CMAKE_BINARY_DIR}/sanitizer-reports")
    if(ARG_SANITIZE_WHOLE_STACKS)
      set(env_mods "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
    endif()
  endif()
  if(NOT ARG_TESTS_PER_ENTRY)
    set(ARG_TESTS_PER_ENTRY 0)
  endif()
  set(per_test OFF)
  if(ARG_PER_TEST)
    set(per_test ON)
  endif()
  # Discovery runs when ctest starts (never during the build), and only when
  # the program changed since the entries were last written.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${exe}")
  set(entries "${base}_suites.cmake")
  set(script "${PROJECT_SOURCE_DIR}/cmake/OrlenSuiteDiscovery.cmake")
  set(content "")
  if(reports)
    # The entries' report files go there (the discovery script says how they
    # are named); made here too for ctest run by hand in the sanitizer tree.
    set(content "file(MAKE_DIRECTORY [==[${reports}]==])\n")
  endif()
  string(APPEND content
    "if(EXISTS \"$<TARGET_FILE:${exe}>\")\n"
    "  if(NOT EXISTS \"${entries}\" OR\n"
    "     NOT \"${entries}\" IS_NEWER_THAN \"$<TARGET_FILE:${exe}>\" OR\n"
    "     NOT \"${entries}\" IS_NEWER_THAN \"${script}\" OR\n"
    "     NOT \"${entries}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(ORLEN_EXE [==[$<TARGET_FILE:${exe}>]==])\n"
    "    set(ORLEN_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(ORLEN_CTEST_FILE [==[${entries}]==])\n"
    "    set(ORLEN_TIMEOUT [==[${ARG_TIMEOUT}]==])\n"
    "    set(ORLEN_TESTS_PER_ENTRY ${ARG_TESTS_PER_ENTRY})\n"
    "    set(ORLEN_PER_TEST ${per_test})\n"
    "    set(ORLEN_PROPS [==[${props}]==])\n"
    "    set(ORLEN_ENV_MODS [==[${env_mods}]==])\n"
    "    set(ORLEN_SANITIZE_REPORTS [==[${reports}]==])\n"
    "    set(ORLEN_DISCOVERY_TIMEOUT 60)\n"
    "    include([==[${script}]==])\n"
    "  endif()\n"
    "  include(\"${entries}\")\n"
    "else()\n"
    "  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
