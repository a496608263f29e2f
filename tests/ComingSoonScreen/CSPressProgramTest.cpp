// The press plan in the built program: a test copy of orlen-player with the
// press switch and the Up Next fixture data, on an X display of the test's
// own (Xvfb with openbox), inside a user, mount and network namespace of the
// test's own (unshare -rmn: loopback only, so nothing leaves the machine).
// There /tmp is a folder the test made, so the trace the program writes to
// "/tmp/orlen-comingsoon.txt" is this run's alone. The test's phone pairs
// with the copy over TLS on loopback and shows Coming Soon as a remote would;
// the section's first appearance starts the plan, whose XTEST clicks land on
// the program's own windows, and its lines are read back from the trace.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ComingSoon/ComingSoonLayout.hpp"
#include "ComingSoonScreen/CSPressPlan.hpp"
#include "ComingSoonScreen/ComingSoonTrace.hpp"
#include "ComingSoonScreenVerify/ComingSoonVerify.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/PairingLink.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/AtomicFile.hpp"
#include "UpNextVerify/UpNextVerify.hpp"
#include "support/LoopWaits.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/WallNow.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

constexpr const char* insideMarker = "ORLEN_TEST_PRESS_NAMESPACE";
// The program's start; the plan's 9 s and 34 steps of 1.8 s, each press
// waiting up to 3 s for its control, on a loaded machine.
constexpr double startCeiling = 90, planCeiling = 220;

// Runs `test` of this program again inside namespaces of its own, with /tmp
// a fresh folder of this run (the X server's sockets bound into it); true
// when it ran there (its outcome checked here), false in the inner run.
bool ranInOwnNamespace(const std::string& test) {
    if (std::getenv(insideMarker)) return false;
    std::string unshare;
    for (const char* at : {"/usr/bin/unshare", "/bin/unshare"})
        if (fs::exists(at)) unshare = at;
    if (unshare.empty()) {
        [] { GTEST_SKIP() << "no unshare here"; }();
        return true;
    }
    // The clicks move the pointer: the program gets an X display of its own,
    // started out here so that it is an ordinary display of this machine's.
    test::PrivateDisplay display;
    if (!display.start()) {
        [] { GTEST_SKIP() << "no display of the test's own"; }();
        return true;
    }
    const fs::path privateTmp = test::freshFolder("press-tmp");
    // A checkout under /tmp (a CI clone, say) stays where it is in there: the
    // folder of /tmp that holds this program (and so the build and, beside
    // it, the sources) is bound back over the fresh /tmp, from the machine's
    // own /tmp kept reachable below it.
    const auto self = fs::read_symlink("/proc/self/exe");
    std::string kept;
    if (const auto rel = self.lexically_relative("/tmp"); !rel.empty() && *rel.begin() != "..")
        kept = rel.begin()->string();
    const std::string setup =
        "PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo up || exit 77; "
        "mkdir -p \"$2/.X11-unix\" \"$2/.outer\" && mount --bind /tmp/.X11-unix \"$2/.X11-unix\" && "
        "mount --bind /tmp \"$2/.outer\" && mount --rbind \"$2\" /tmp || exit 77; "
        "if [ -n \"$3\" ]; then mkdir -p \"/tmp/$3\" && mount --bind \"/tmp/.outer/$3\" \"/tmp/$3\" || exit 77; fi; "
        "exec \"$0\" \"$1\"";
    auto r = test::run({unshare, "-rmn", "/bin/sh", "-c", setup, self.string(), "--gtest_filter=" + test,
                        privateTmp.string(), kept},
                       {{insideMarker, "1"},
                        {"DISPLAY", display.name()},
                        {"GTEST_OUTPUT", std::nullopt},
                        {"GTEST_TOTAL_SHARDS", std::nullopt},
                        {"GTEST_SHARD_INDEX", std::nullopt}},
                       startCeiling + planCeiling + 30);
    if (r.status == 77 || (r.status != 0 && r.err.find("unshare:") != std::string::npos)) {
        [&] { GTEST_SKIP() << "no namespace of the test's own here: " << r.err; }();
        return true;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
    // The program wrote its trace into the run's own /tmp, not the machine's.
    EXPECT_TRUE(fs::exists(privateTmp / fs::path(ComingSoonTrace::logPath).filename()));
    return true;
}

// The trace's texts, the time in front taken off; a line still being written
// is left out.
std::vector<std::string> traceLines() {
    std::vector<std::string> out;
    const std::string text = AtomicFile::read(ComingSoonTrace::logPath).value_or("");
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        const auto space = line.find(' ');
        out.push_back(space == std::string::npos ? line : line.substr(space + 1));
        at = end + 1;
    }
    return out;
}

int count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.starts_with(prefix);
    return n;
}

std::optional<std::string> userLayout(const fs::path& folder) {
    const auto text = AtomicFile::read(folder / "home/.config/com.marivone.orlen/com.marivone.orlen.json");
    if (!text) return std::nullopt;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    const std::string key("orlen.comingSoon.layout");
    if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return std::nullopt;
    return json[key].get<std::string>();
}

TEST(CSPressProgram, TheLaunchedProgramRunsThePlanToItsEndWithNoFailure) {
    if (ranInOwnNamespace("CSPressProgram.TheLaunchedProgramRunsThePlanToItsEndWithNoFailure")) return;
    ASSERT_TRUE(fs::exists(test::playerBinary())) << "the program is not built";
    ASSERT_FALSE(fs::exists(ComingSoonTrace::logPath)) << "/tmp is not the run's own";

    const fs::path folder = test::freshFolder("press-program");
    const fs::path linkFile = folder / "link";
    auto env = test::instanceEnv(folder);
    env[ComingSoonVerify::pressVariable] = "1";
    env[UpNextVerify::variable] = "1";
    env["ORLEN_MAXLIFE"] = "300";
    // A test copy keeps a pairing link for the phone only with its relay
    // asked for (none is configured, so none starts).
    env["ORLEN_VERIFY_RELAY"] = "1";
    env["ORLEN_VERIFY_PAIRING_LINK_FILE"] = linkFile.string();
    env["GDK_BACKEND"] = "x11";
    env["WAYLAND_DISPLAY"] = std::nullopt;
    // The user's own layout choice, which a verifying run never touches; the
    // posters' server on a closed loopback port.
    test::writeInstancePreferences(folder, nlohmann::json{{std::string("orlen.comingSoon.layout"), "showBoard"},
                                                          {"orlen.tmdb.imageBase", "http://127.0.0.1:9/"}}
                                               .dump());

    std::vector<std::string> argv = test::privateSessionBus();
    argv.push_back(test::playerBinary().string());
    auto player = std::async(std::launch::async, [argv, env] {
        return test::run(argv, env, startCeiling + planCeiling + 20);
    });
    // Ends the program once the test has what it came for (or gave up): the
    // life limit only ends a copy that did not take the signal.
    struct Stop {
        fs::path folder;
        std::future<test::ProcessResult>& player;
        std::optional<test::ProcessResult> result;
        test::ProcessResult& get() {
            if (result) return *result;
            std::ifstream timing(folder / "home/.local/share/Orlen/quickplayer.log");
            std::string first;
            std::getline(timing, first);
            if (auto at = first.find(" pid="); at != std::string::npos) {
                const pid_t pid = static_cast<pid_t>(std::strtol(first.c_str() + at + 5, nullptr, 10));
                if (pid > 0) kill(pid, SIGTERM);
            }
            result = player.get();
            return *result;
        }
        ~Stop() { get(); }
    } stop{folder, player, std::nullopt};

    std::optional<std::string> text;
    ASSERT_TRUE(test::pollFor([&] { return (text = AtomicFile::read(linkFile)).has_value(); }, startCeiling))
        << "no pairing link was written\n"
        << stop.get().err;
    // The program's window over the whole screen, as a living room's
    // television shows it: the month grid then has its side panel.
    {
        std::ifstream timing(folder / "home/.local/share/Orlen/quickplayer.log");
        std::string first;
        std::getline(timing, first);
        const auto at = first.find(" pid=");
        ASSERT_NE(at, std::string::npos) << first;
        const std::string pid = std::to_string(std::strtol(first.c_str() + at + 5, nullptr, 10));
        std::vector<std::string> windows;
        ASSERT_TRUE(test::pollFor(
            [&] {
                const auto r = test::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", pid}, {}, 10);
                windows.clear();
                std::istringstream in(r.out);
                for (std::string w; in >> w;) windows.push_back(w);
                return !windows.empty();
            },
            startCeiling));
        for (const auto& w : windows) {
            test::run({"/usr/bin/xdotool", "windowmove", "--sync", w, "0", "0"}, {}, 10);
            test::run({"/usr/bin/xdotool", "windowsize", "--sync", w, "1920", "1080"}, {}, 10);
        }
    }
    auto link = PairingLink::fromURL(*text);
    ASSERT_TRUE(link);
    ControlClient phone(link->controlURL(), "5E6F7A8B-phone", "Phone", std::nullopt, link->fingerprint(), nullptr, test::wallNow());
    ASSERT_TRUE(phone.pair(link->code()).paired);
    EXPECT_EQ(phone.send(ControlRequest::Command::OpenSurface{"comingSoon"}).note, "showing Coming soon");

    ASSERT_TRUE(test::pollFor(
        [] {
            const auto lines = traceLines();
            return !lines.empty() && lines.back().starts_with("press-plan done ");
        },
        planCeiling))
        << "the plan did not end\n"
        << [] {
               std::string all;
               for (const auto& l : traceLines()) all += l + "\n";
               return all;
           }()
        << stop.get().err;

    const auto lines = traceLines();
    std::string run;
    for (const auto& l : lines) run += l + "\n";
    // Started once, by the section's first appearance: no refusal, one summary.
    EXPECT_EQ(count(lines, CSPressPlan::refusal), 0) << run;
    EXPECT_EQ(count(lines, "press-plan done "), 1) << run;
    std::smatch n;
    ASSERT_TRUE(std::regex_match(lines.back(), n,
                                 std::regex("press-plan done pass=(\\d+) fail=(\\d+) not-measured=(\\d+)")))
        << run;
    EXPECT_EQ(std::stoi(n[1]), count(lines, "PASS ")) << run;
    EXPECT_EQ(std::stoi(n[2]), count(lines, "FAIL ")) << run;
    EXPECT_EQ(std::stoi(n[3]), count(lines, "NOT MEASURED ")) << run;
    EXPECT_EQ(n[2], "0") << run;
    // Every capsule was clicked and took.
    for (const char* l : {"showBoard", "agenda", "posterTimeline", "shelves", "monthGrid"}) {
        const std::string title(ComingSoonLayout::fromId(l)->title());
        EXPECT_EQ(count(lines, "PASS the " + title + " capsule selects " + l + " (now " + l + ")"), 1)
            << l << "\n"
            << run;
    }
    EXPECT_EQ(lines[lines.size() - 2], "stored layout=agenda") << run;
    // The user's own choice stays as it was.
    stop.get();
    EXPECT_EQ(userLayout(folder), std::optional<std::string>("showBoard"));
}

}  // namespace
}  // namespace orlen
