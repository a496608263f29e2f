/*
 * Runs the program's GoogleTest suites between setUpRoot and tearDownRoot, with the toolkit log
 * writer installed before any test.
 */
#include <gtest/gtest.h>

#include "support/ToolkitWarnings.hpp"

namespace orlen::test {
void setUpRoot();
void tearDownRoot();
}  // namespace orlen::test

int main(int argc, char** argv) {
    orlen::test::setUpRoot();
    orlen::test::watchToolkitWarnings();
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    orlen::test::tearDownRoot();
    return status;
}
