# The publisher keys compiled into the programs that judge an update (the
# application's updater, the swap helper and orlen-seal): one base64 key per
# line of resources/update-publisher-keys, read into ORLEN_PUBLISHER_KEYS,
# comma-separated (a compile definition cannot hold a semicolon).
set(_orlen_key_file ${PROJECT_SOURCE_DIR}/resources/update-publisher-keys)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orlen_key_file})
file(STRINGS ${_orlen_key_file} _orlen_key_lines REGEX "^[ \t]*[^# \t]")
set(ORLEN_PUBLISHER_KEYS "")
foreach(_line IN LISTS _orlen_key_lines)
  string(STRIP "${_line}" _line)
  if(NOT _line MATCHES "^[A-Za-z0-9+/=]+$")
    message(FATAL_ERROR "resources/update-publisher-keys: '${_line}' is not a base64 key")
  endif()
  if(ORLEN_PUBLISHER_KEYS)
    string(APPEND ORLEN_PUBLISHER_KEYS ",")
  endif()
  string(APPEND ORLEN_PUBLISHER_KEYS "${_line}")
endforeach()
