# Third-party libraries, all from Debian packages (see scripts/packages/).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
# Listing pages of the Dropbox source, read far faster than through nlohmann::json.
find_package(simdjson 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
if(ORLEN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(benchmark QUIET)
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gobject-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(SIGC REQUIRED IMPORTED_TARGET sigc++-3.0)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-4.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-6.0)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The website data of a sign-in jar: gzip tars made and read in memory.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# Registrable domains (the public suffix list) for the playback sweep's site rule.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# The playback engine: libmpv and the OpenGL resolvers its render context needs.
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLX REQUIRED IMPORTED_TARGET gl)
