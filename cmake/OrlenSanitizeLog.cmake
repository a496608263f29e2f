# Where a ctest entry's sanitizer reports go in the sanitizer tree: every
# process the entry starts (the test program or script and whatever it runs:
# the player, its helpers) writes its reports to
# <reports>/report.<entry>.<program>.<pid>. The entry's name (each character
# other than a letter, a digit, '_', '.' or '-' as '-') is laid over the
# log_path scripts/sanitize sets; the sanitizer adds the program's name and
# the process id (log_exe_name). Included by cmake/OrlenModules.cmake and by
# cmake/OrlenSuiteDiscovery.cmake, which runs inside ctest.

# The ENVIRONMENT_MODIFICATION items that send entry `name`'s reports to
# folder `reports`, appended to the list `out`.
function(orlen_sanitize_log_mods reports name out)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "-" file_name "${name}")
  set(log "${reports}/report.${file_name}")
  set(${out} ${${out}} "ASAN_OPTIONS=string_append::log_path=${log}" "UBSAN_OPTIONS=string_append::log_path=${log}"
      PARENT_SCOPE)
endfunction()
