# Run by ctest (from the include file orlen_tests writes) before it runs any
# test, and only when the test program is newer than the list it made last
# time: asks the program for its tests and writes one ctest entry per test
# suite, so a suite's tests share one process and pay the program's start
# (libraries, toolkit, display, shaders) once.
#
# Inputs (set by the caller): ORLEN_EXE, ORLEN_WORKDIR, ORLEN_CTEST_FILE,
# ORLEN_TIMEOUT (a test's ceiling, or empty), ORLEN_TESTS_PER_ENTRY (0: a
# suite is never split), ORLEN_PER_TEST (a process per test), ORLEN_PROPS
# (more properties for every entry), ORLEN_ENV_MODS (environment changes for
# every entry, as ENVIRONMENT_MODIFICATION takes them), ORLEN_SANITIZE_REPORTS
# (the sanitizer tree's report folder, or empty), ORLEN_DISCOVERY_TIMEOUT.
# In the sanitizer tree each entry's processes name the entry in their report
# files (cmake/OrlenSanitizeLog.cmake).
#
# Entries: "<Suite>" runs `--gtest_filter=<Suite>.*`; a suite with more
# tests than ORLEN_TESTS_PER_ENTRY is split with GoogleTest's own sharding
# into "<Suite>/<i>of<n>" (GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX). Tests
# named DISABLED_ stay out of the run (GoogleTest skips them without
# --gtest_also_run_disabled_tests); a suite with nothing else shows as one
# disabled entry.

# The ceiling of an entry of `count` tests: each test's own ceiling per test,
# but never more than 600 s (the ceiling the test session gives a test that
# names none) unless a single test was allowed more. A hung test still ends
# its entry within ten minutes, and a slow but healthy entry (under a minute
# on a quiet machine, a few under heavy load) is not cut short.
function(orlen_entry_timeout count out)
  if(ORLEN_TIMEOUT STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  math(EXPR t "${ORLEN_TIMEOUT} * ${count}")
  set(cap 600)
  if(ORLEN_TIMEOUT GREATER cap)
    set(cap ${ORLEN_TIMEOUT})
  endif()
  if(t GREATER cap)
    set(t ${cap})
  endif()
  set(${out} ${t} PARENT_SCOPE)
endfunction()

# GoogleTest's filter has no escape: '*', '?', ':' and '-' are its own
# operators, so any of them in a name is matched by '?' (one character).
function(orlen_filter_name name out)
  string(REGEX REPLACE "[*?:-]" "?" name "${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/OrlenSanitizeLog.cmake")

set(script "")
macro(orlen_add_entry name filter env count)
  string(APPEND script "add_test([==[${name}]==] [==[${ORLEN_EXE}]==] [==[--gtest_filter=${filter}]==])\n")
  set(p "WORKING_DIRECTORY [==[${ORLEN_WORKDIR}]==]")
  orlen_entry_timeout(${count} entry_timeout)
  if(NOT entry_timeout STREQUAL "")
    string(APPEND p " TIMEOUT ${entry_timeout}")
  endif()
  if(NOT "${env}" STREQUAL "")
    # "A=1|B=2": one property value holding both variables
    string(REPLACE "|" ";" env_list "${env}")
    string(APPEND p " ENVIRONMENT \"${env_list}\"")
  endif()
  set(mods "${ORLEN_ENV_MODS}")
  if(NOT ORLEN_SANITIZE_REPORTS STREQUAL "")
    orlen_sanitize_log_mods("${ORLEN_SANITIZE_REPORTS}" "${name}" mods)
  endif()
  if(mods)
    string(APPEND p " ENVIRONMENT_MODIFICATION \"${mods}\"")
  endif()
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES ${p} ${ORLEN_PROPS})\n")
endmacro()

execute_process(
  COMMAND "${ORLEN_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${ORLEN_WORKDIR}"
  TIMEOUT ${ORLEN_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${ORLEN_EXE} failed (${result}):\n${output}")
endif()

# Suites in the program's order, with their enabled tests.
set(suites "")
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "[" "<osb>" output "${output}")
string(REPLACE "]" "<csb>" output "${output}")
string(REPLACE "\n" ";" output "${output}")
set(suite "")
foreach(line IN LISTS output)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^  ")
    # "Suite.", "Prefix/Suite.", "Suite/0.  # TypeParam = int"
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set(on_${key} 0)
    set(tests_${key} "")
  else()
    string(STRIP "${line}" test)
    string(REGEX REPLACE " +#.*" "" test "${test}")
    if(NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
      math(EXPR on_${key} "${on_${key}} + 1")
      list(APPEND tests_${key} "${test}")
    endif()
  endif()
endforeach()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  orlen_filter_name("${suite}" fsuite)
  set(on ${on_${key}})
  if(on EQUAL 0)
    # Only children that other tests start: listed, never run by ctest.
    string(APPEND script "add_test([==[${suite}]==] [==[${ORLEN_EXE}]==] [==[--gtest_filter=${fsuite}.*]==])\n")
    string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES DISABLED TRUE)\n")
  elseif(ORLEN_PER_TEST)
    foreach(test IN LISTS tests_${key})
      orlen_filter_name("${test}" ftest)
      orlen_add_entry("${suite}.${test}" "${fsuite}.${ftest}" "" 1)
    endforeach()
  elseif(ORLEN_TESTS_PER_ENTRY GREATER 0 AND on GREATER ORLEN_TESTS_PER_ENTRY)
    math(EXPR shards "(${on} + ${ORLEN_TESTS_PER_ENTRY} - 1) / ${ORLEN_TESTS_PER_ENTRY}")
    math(EXPR per "(${on} + ${shards} - 1) / ${shards}")
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      math(EXPR n "${i} + 1")
      orlen_add_entry("${suite}/${n}of${shards}" "${fsuite}.*"
        "GTEST_TOTAL_SHARDS=${shards}|GTEST_SHARD_INDEX=${i}" ${per})
    endforeach()
  else()
    orlen_add_entry("${suite}" "${fsuite}.*" "" ${on})
  endif()
endforeach()

string(REPLACE "<osb>" "[" script "${script}")
string(REPLACE "<csb>" "]" script "${script}")
file(WRITE "${ORLEN_CTEST_FILE}" "${script}")
