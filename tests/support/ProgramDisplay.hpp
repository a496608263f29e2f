#pragma once
// A test file whose tests draw asks for the program's own display (see
// WmDisplay::forThisProgram) once, at namespace scope:
//     ORLEN_TEST_FILE_DRAWS();                  // 1920x1080x24
//     ORLEN_TEST_FILE_DRAWS(test::kWideScreen); // another screen
// The display starts before the first suite that holds a test of such a file,
// so a process that runs only the program's other suites (their own ctest
// entry) starts no display at all. Each use gets a name of its own: the files
// of a program are compiled together in batches.
#include "support/WmDisplay.hpp"

#define ORLEN_TEST_DISPLAY_JOIN2(a, b) a##b
#define ORLEN_TEST_DISPLAY_JOIN(a, b) ORLEN_TEST_DISPLAY_JOIN2(a, b)
#define ORLEN_TEST_FILE_DRAWS(...)                                                      \
    [[maybe_unused]] static const bool ORLEN_TEST_DISPLAY_JOIN(orlenFileDraws, __COUNTER__) = \
        ::orlen::test::WmDisplay::forThisProgram(__VA_ARGS__)
