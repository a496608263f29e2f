// The other processes of a program: a forked copy of this test program is
// found by its program file, this process never is, and a program nobody runs
// finds none.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/Process.hpp"
#include "Platform/ProcessTable.hpp"

namespace orlen {
namespace {

TEST(ProcessTable, OthersRunningTheSameProgram) {
    const auto self = ProcessTable::program(::getpid());
    ASSERT_TRUE(self);
    EXPECT_TRUE(ProcessTable::othersRunning("/nonexistent/orlen-player").empty());
    auto before = ProcessTable::othersRunning(self->path);
    EXPECT_EQ(std::count(before.begin(), before.end(), ::getpid()), 0) << "this process is not another";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) ::pause();
    }
    auto found = ProcessTable::othersRunning(self->path);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), child), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), ::getpid()), 0);
}

}  // namespace
}  // namespace orlen
