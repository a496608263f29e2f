// The player's two shared libraries (the base every run maps, and the windowed
// application loaded only for a windowed launch) are made of the folders'
// static libraries, as the CMakeLists.txt beside this file lists them; this
// file gives each library a translation unit of its own.
