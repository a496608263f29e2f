// The player's shared libraries (the base every run maps, the system library
// loaded for a gated or windowed launch and for the tools that need it, and the
// windowed application) are made of the folders' static libraries, as the
// CMakeLists.txt beside this file lists them; this file gives each library a
// translation unit of its own.
