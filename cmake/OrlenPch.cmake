# Precompiled headers. About two thirds of the compile time of a source that
# uses the toolkit went to parsing gtkmm's, GLib's and the standard library's
# headers once more; GoogleTest's header costs every test source another
# second. orlen_precompile_headers() (called once every target exists) sorts
# the C++ targets into groups whose compile flags agree, makes each group's
# header once in a small target of its own, and has every member reuse it.
#
#   toolkit-library   static libraries compiled against gtkmm (-fPIC, -O2)
#   toolkit-tests     test programs compiled against gtkmm (-fPIE, -O0, gtest)
#   base-library      the other static libraries
#   base-tests        the other test programs
#
# Other targets (the programs themselves, benchmarks, helpers) keep the plain
# compile: each group's header would be made for a handful of sources. A
# source whose flags do not match its group's header still compiles, parsing
# its headers as before (-Winvalid-pch says so).
option(ORLEN_PCH "Precompile the common headers of each group of targets" ON)

# A header is used only where the macros it looked at are defined alike: GLib,
# gtkmm and GoogleTest compile with -pthread (_REENTRANT), so every source does.
if(ORLEN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-pthread>)
endif()

set(_orlen_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <string_view> <thread> <unordered_map> <utility> <variant> <vector>)

# Whether compiling against LIB's interface puts gtkmm's headers on the
# include path (through any chain of public dependencies). Remembered per name.
function(_orlen_pch_brings_gtkmm lib out)
  string(MAKE_C_IDENTIFIER "${lib}" key)
  get_property(known GLOBAL PROPERTY _orlen_pch_gtkmm_${key} SET)
  if(known)
    get_property(value GLOBAL PROPERTY _orlen_pch_gtkmm_${key})
    set(${out} ${value} PARENT_SCOPE)
    return()
  endif()
  set(value OFF)
  if(lib STREQUAL "PkgConfig::GTKMM")
    set(value ON)
  elseif(TARGET ${lib})
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      foreach(dep IN LISTS deps)
        # $<LINK_ONLY:...> carries a static library's private links: no headers.
        if(dep MATCHES "^\\$<" OR dep STREQUAL lib)
          continue()
        endif()
        _orlen_pch_brings_gtkmm(${dep} sub)
        if(sub)
          set(value ON)
          break()
        endif()
      endforeach()
    endif()
  endif()
  set_property(GLOBAL PROPERTY _orlen_pch_gtkmm_${key} ${value})
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The group of TARGET, or "" for one compiled as it is.
function(_orlen_pch_group target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  # C++ only: a target with C sources (a compiled-in resource) would want a C
  # header from the group too.
  get_target_property(sources ${target} SOURCES)
  set(c_sources ${sources})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(FILTER c_sources INCLUDE REGEX "\\.c$")
  if(NOT sources OR c_sources)
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links "")
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(type STREQUAL "EXECUTABLE")
    if(NOT "-O0" IN_LIST options OR NOT "GTest::gtest" IN_LIST links)
      return()
    endif()
    set(kind tests)
  else()
    set(kind library)
  endif()
  set(layer base)
  foreach(lib IN LISTS links)
    _orlen_pch_brings_gtkmm(${lib} gtk)
    if(gtk)
      set(layer toolkit)
      break()
    endif()
  endforeach()
  set(${out} ${layer}-${kind} PARENT_SCOPE)
endfunction()

# The target that makes GROUP's header, compiled with the group's flags.
function(_orlen_pch_maker group out)
  set(maker orlen_pch_${group})
  string(REPLACE "-" "_" maker ${maker})
  set(${out} ${maker} PARENT_SCOPE)
  if(TARGET ${maker})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${maker}.cpp)
  set(headers ${_orlen_pch_std})
  if(group MATCHES "^toolkit-")
    list(APPEND headers <gtk/gtk.h> <gtkmm.h>)
  endif()
  if(group MATCHES "-tests$")
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${maker} EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${maker} PRIVATE GTest::gtest)
    orlen_test_code(${maker})
    list(APPEND headers <gtest/gtest.h>)
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own source.\n")
    add_library(${maker} STATIC EXCLUDE_FROM_ALL ${source})
  endif()
  if(group MATCHES "^toolkit-")
    target_link_libraries(${maker} PRIVATE PkgConfig::GTKMM)
  endif()
  target_precompile_headers(${maker} PRIVATE ${headers})
  # Through the compiler cache, the header is made by pch_compile.py, which
  # also writes the digest of what it was made from beside it; the sources
  # that use the header are hashed with that digest (CCACHE_PCH_EXTSUM in the
  # launcher), not with the header's bytes, which differ each time GCC makes it.
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set_property(TARGET ${maker} PROPERTY CXX_COMPILER_LAUNCHER
      ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pch_compile.py --base ${CMAKE_SOURCE_DIR}
      ${CMAKE_CXX_COMPILER_LAUNCHER} --)
  endif()
endfunction()

function(orlen_precompile_headers)
  if(NOT ORLEN_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  orlen_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    _orlen_pch_group(${target} group)
    if(NOT group)
      continue()
    endif()
    _orlen_pch_maker(${group} maker)
    target_precompile_headers(${target} REUSE_FROM ${maker})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endforeach()
endfunction()
