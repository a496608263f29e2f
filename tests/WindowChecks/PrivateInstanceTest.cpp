// The real program as a test instance in a fresh home made with umask 022,
// whose support folder an earlier run left open (0755), opening one channel
// on a loopback page that sets a cookie: while it runs, every socket it
// listens on is a loopback one; afterwards its own folders and the channel's
// website data folders are 0700, the open one said once in the log, and its
// databases, stores and keys 0600.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Platform/MainQueue.hpp"
#include "support/FakeService.hpp"
#include "support/FileBytes.hpp"
#include "support/ListeningSockets.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The process running the player with this HOME, 0 when none is.
pid_t playerWithHome(const fs::path& home) {
    const auto players = test::playersWithHome(home);
    return players.empty() ? 0 : players.front();
}

TEST(PrivateInstance, ListensOnLoopbackOnlyAndKeepsItsFoldersAndSecretsPrivate) {
    ASSERT_TRUE(fs::exists(test::playerBinary())) << "the program is not built";
    test::FakeService site;
    site.route("/", test::FakeReply{200,
                                    {{"Content-Type", "text/html"},
                                     {"Set-Cookie", "orlen_session=kept; Max-Age=86400; Path=/; HttpOnly"}},
                                    "<html><body><p>signed in</p></body></html>"});
    const fs::path folder = test::freshFolder("private-instance");
    auto env = test::instanceEnv(folder);
    // The warm check opens the channel at 2 s.
    env["ORLEN_VERIFY_WARM"] = "site-local";
    env["ORLEN_VERIFY_MAXLIFE"] = "16";
    env["TMPDIR"] = (folder / "tmp").string();
    fs::create_directories(folder / "tmp");
    test::writeInstancePreferences(folder, R"({"orlen.channel.custom": [{"id": "site-local", "name": "Local", "url": ")" +
                                               site.origin() + R"(/", "hex": "2c2c2e"}]})");
    const fs::path home = folder / "home";
    const fs::path data = home / ".local/share", cache = home / ".cache", state = home / ".local/state",
                   config = home / ".config";
    fs::create_directories(data / "Orlen");
    fs::permissions(data / "Orlen", fs::perms(0755));

    test::ProcessResult result;
    // The usual umask, for the program alone.
    std::thread running([&] {
        result = test::run({"/bin/sh", "-c", "umask 022 && exec \"$0\"", test::playerBinary().string()}, env, 120);
    });
    pid_t pid = 0;
    std::vector<test::ListeningSocket> listeners;
    // The control server and the library server (which serves the calendar
    // and the Coming Soon snapshot too) are up a few seconds in.
    const bool up = MainQueue::runUntil(
        [&] {
            if (!pid) pid = playerWithHome(home);
            if (pid) listeners = test::listeningSocketsOf(pid);
            return listeners.size() >= 2;
        },
        test::waitCeiling);
    const bool pageOpened = site.waitForRequests(1, test::waitCeiling);
    if (pid && up) listeners = test::listeningSocketsOf(pid);  // again, with the channel open
    running.join();
    ASSERT_TRUE(up) << "pid " << pid << ", " << listeners.size() << " listeners\n" << result.err;
    for (const auto& l : listeners) EXPECT_TRUE(l.loopback) << "a test instance listens on " << l.address << ":" << l.port;
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(pageOpened) << "the channel's page was never asked for\n" << result.err;

    // The program's own folders, and the one left open said once.
    for (const fs::path& own : {data / "Orlen", cache / "com.marivone.orlen", cache / "Orlen Player",
                                cache / "orlen-player", state / "Orlen Player", config / "com.marivone.orlen"})
        EXPECT_EQ(test::modeOf(own), 0700u) << own;
    const std::string tightened =
        "Orlen: " + (data / "Orlen").string() + " could be read by other users (mode 0755); made private (0700)";
    std::size_t lines = 0;
    for (std::size_t at = result.err.find(tightened); at != std::string::npos; at = result.err.find(tightened, at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << result.err;

    // The channel's website data: its folders private, its cookie kept there.
    std::vector<fs::path> sites;
    for (const auto& entry : fs::directory_iterator(data / "Orlen" / "WebsiteData")) sites.push_back(entry.path());
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(test::modeOf(data / "Orlen" / "WebsiteData"), 0700u);
    EXPECT_EQ(test::modeOf(sites[0]), 0700u) << sites[0];
    EXPECT_EQ(test::modeOf(cache / "com.marivone.orlen" / "WebsiteData"), 0700u);
    EXPECT_EQ(test::modeOf(cache / "com.marivone.orlen" / "WebsiteData" / sites[0].filename()), 0700u);
    ASSERT_TRUE(fs::exists(sites[0] / "cookies.sqlite"));
    EXPECT_NE((test::procText(sites[0] / "cookies.sqlite") + test::procText(sites[0] / "cookies.sqlite-wal")).find("orlen_session"),
              std::string::npos);

    // Databases, stores and keys: each that the run made is the user's alone.
    std::vector<std::string> secrets;
    for (const auto& entry : fs::directory_iterator(data / "Orlen")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (name.find(".sqlite") != std::string::npos || name.ends_with(".json") ||
                                        name.ends_with(".p12") || name.ends_with(".pass"))) {
            secrets.push_back(name);
            EXPECT_EQ(test::modeOf(entry.path()), 0600u) << name;
        }
    }
    for (const char* expected : {"library.sqlite", "progress.sqlite", "ledger-meta.json", "remote-identity.json"})
        EXPECT_NE(std::find(secrets.begin(), secrets.end(), expected), secrets.end()) << expected;
}

}  // namespace
}  // namespace orlen
