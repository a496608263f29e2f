# Run at install time: writes the desktop entry for the program installed under
# CMAKE_INSTALL_PREFIX and installs it into share/applications there.
set(program "${CMAKE_INSTALL_PREFIX}/bin/orlen-player")
# The program as one quoted argument of the Exec key: inside the quotes ", `, $
# and \ take a backslash; then the key's string rules double every backslash,
# and a literal % is written %%.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(ORLEN_EXEC "\"${quoted}\"")
configure_file("${ORLEN_DESKTOP_SOURCE}" "${ORLEN_DESKTOP_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${ORLEN_DESKTOP_OUTPUT}")
