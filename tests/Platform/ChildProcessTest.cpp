// A kept child: its standard error lands only in the user's own regular log
// file, never through a planted link and never in a file it would create;
// the handle sees the child end and ends it; the loopback port probe.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <fstream>

#include "Platform/ChildProcess.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a shell that writes to standard error (and its extra variable), until it ends.
void runWriting(const std::optional<std::filesystem::path>& log) {
    auto child = ChildProcess::start({"/bin/sh", "-c", "echo \"said $WORD\" >&2"}, {"WORD=hello"}, log);
    ASSERT_TRUE(child);
    ASSERT_TRUE(test::waitFor([&] { return !child->running(); }));
}

TEST(ChildProcess, StandardErrorGoesOnlyToTheUsersOwnRegularLog) {
    auto folder = test::freshFolder("child-process");
    auto log = folder / "serve.log";
    std::ofstream(log) << "old text that is longer\n";
    runWriting(log);
    EXPECT_EQ(read(log), "said hello\nat is longer\n");  // written from its start, not emptied

    auto victim = folder / "victim.txt";
    std::ofstream(victim) << "keep me\n";
    auto planted = folder / "planted.log";
    std::filesystem::create_symlink(victim, planted);
    runWriting(planted);
    EXPECT_EQ(read(victim), "keep me\n");

    auto missing = folder / "missing.log";
    runWriting(missing);
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::create_directory(folder / "dir.log");
    runWriting(folder / "dir.log");
}

TEST(ChildProcess, TerminateEndsARunningChild) {
    auto child = ChildProcess::start({"/bin/sh", "-c", "while :; do sleep 1; done"}, {}, std::nullopt);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->running());
    child->terminate();
    EXPECT_TRUE(test::waitFor([&] { return !child->running(); }));
    std::string failure;
    EXPECT_FALSE(ChildProcess::start({"/nonexistent/program"}, {}, std::nullopt, &failure));
    EXPECT_FALSE(failure.empty());
}

TEST(ChildProcess, TheLoopbackProbeRefusesAHeldPortAndNamesAFreeOne) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor held(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    auto port = held.local_endpoint().port();
    EXPECT_FALSE(ChildProcess::canBindLoopback(port));
    auto any = ChildProcess::canBindLoopback(0);
    ASSERT_TRUE(any);
    EXPECT_NE(*any, 0);
}

}  // namespace
}  // namespace orlen
