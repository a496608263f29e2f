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

# orlen_module(NAME [DEPS libs...] [PRIVATE_DEPS libs...] [EXTRA_SOURCES files...])
# A static library from every .cpp beside this CMakeLists.txt (and in its
# subfolders), with the folder's parent on the include path of the library and
# of whatever links it, so that its headers are included as
# "<Module>/<Header>.hpp". DEPS are what the module's own headers include (its
# users need them too); PRIVATE_DEPS only its sources. Which modules may use
# which is declared in docs/architecture.md and checked by scripts/layer-check.
function(orlen_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs} ${ARG_EXTRA_SOURCES})
  get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  target_include_directories(${name} PUBLIC ${parent})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# Test code is compiled at -O1: GoogleTest's templates take about 40 % less
# time than at -O2, and the code under test keeps its own optimisation.
function(orlen_test_code target)
  target_compile_options(${target} PRIVATE -O1)
endfunction()

# orlen_tests(LINK libs... [GUI] [SERIAL] [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK name] [EXTRA_SOURCES ...])
# One GoogleTest program per folder, test_<folder>, from every *Test.cpp beside
# this CMakeLists.txt; ctest still runs each test in a process of its own.
# Tests that need the display carry the GUI label; every test runs as a test
# instance (see tests/support/TestEnv.hpp). RESOURCE_LOCK keeps the folder's
# tests from running at the same time as each other (and as any other test
# holding that lock), for tests that share one outside thing such as a
# keyring item with a fixed name.
function(orlen_tests)
  cmake_parse_arguments(ARG "GUI;SERIAL" "TIMEOUT;RESOURCE_LOCK" "LINK;LABELS;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(NOT tests)
    return()
  endif()
  get_filename_component(suite ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(exe test_${suite})
  add_executable(${exe} ${tests} ${ARG_EXTRA_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_LINK} orlen_testsupport GTest::gtest GTest::gmock)
  orlen_test_code(${exe})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(labels ${suite} ${ARG_LABELS})
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  # Labels go on the folder: a list inside the discovered tests' PROPERTIES
  # loses every item but the first.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${labels})
  set(props "")
  if(ARG_TIMEOUT)
    list(APPEND props TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(props)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  else()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
include(GoogleTest)
