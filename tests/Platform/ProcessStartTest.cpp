// A child whose standard output goes to a descriptor of the caller's: its
// output lands there and its standard error nowhere, the extra variables
// replace this process's ones of the same name and leave the rest, and a
// program that cannot be started gives no pid.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "Platform/ProcessStart.hpp"
#include "support/EnvScope.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ProcessStart, WithOutputWritesOnlyStandardOutputToTheDescriptorWithTheVariablesReplaced) {
    auto folder = test::freshFolder("process-start");
    const auto out = folder / "out.txt";
    test::EnvScope kept("ORLEN_PS_KEPT", "kept");
    test::EnvScope replaced("ORLEN_PS_WORD", "old");
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const int pid = ProcessStart::withOutput(
        {"/bin/sh", "-c", "echo \"$ORLEN_PS_WORD $ORLEN_PS_KEPT $ORLEN_PS_NEW\"; echo to-error >&2; exit 3"},
        {"ORLEN_PS_WORD=new", "ORLEN_PS_NEW=added"}, fd);
    ::close(fd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProcessStart::waitForExit(pid), 3);
    EXPECT_EQ(read(out), "new kept added\n");
}

TEST(ProcessStart, WithOutputOnNoDescriptorAndAProgramThatCannotStart) {
    const int pid = ProcessStart::withOutput({"/bin/sh", "-c", "echo nowhere; exit 0"}, {}, -1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProcessStart::waitForExit(pid), 0);
    EXPECT_EQ(ProcessStart::withOutput({"/nonexistent/program"}, {}, -1), -1);
    EXPECT_EQ(ProcessStart::withOutput({}, {}, -1), -1);
}

TEST(ProcessStart, AChildPastItsLimitIsKilledAndReaped) {
    const int pid = ProcessStart::withOutput({"/bin/sleep", "30"}, {}, -1);
    ASSERT_GT(pid, 0);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(ProcessStart::waitForExit(pid, std::chrono::milliseconds(200), std::chrono::milliseconds(50)),
              std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(::kill(pid, 0), -1) << "the killed child was not reaped";
}

}  // namespace
}  // namespace orlen
