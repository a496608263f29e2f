// The main window's verification hooks in the real application, run as a test
// instance (its own home, preferences and support folder) on the program's
// display with its reports in the test's folder ($TMPDIR) and a short life:
// the toggle line and the window report of two windows, the page mode on a
// loopback page with a full-screen button, the channel verification under
// way, the flip probe with its quit, and the library playback check playing a
// generated film from the instance's own library folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Platform/AtomicFile.hpp"
#include "support/FakeService.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::optional<std::string>>;
using Strings = std::vector<std::string>;

struct ProgramRun {
    fs::path folder = test::freshFolder("window-hooks");
    fs::path out = folder / "reports";
    Env env = test::instanceEnv(folder);
    test::ProcessResult result;

    explicit ProgramRun(Env asked) {
        fs::create_directories(out);
        env["TMPDIR"] = out.string();
        env["ORLEN_VERIFY_MAXLIFE"] = "9";
        for (auto& [name, value] : asked) env[name] = value;
    }
    void run() {
        ASSERT_TRUE(fs::exists(test::playerBinary())) << "the program is not built";
        result = test::run({test::playerBinary().string()}, env, 90);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0) << result.err;
    }
    std::optional<std::string> report(const std::string& name) const { return AtomicFile::read(out / name); }
    Strings lines(const std::string& name) const {
        Strings lines;
        std::istringstream in(report(name).value_or(""));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST(ProgramHooks, ToggleLineWindowReportAndMissingMembers) {
    ProgramRun run({{"ORLEN_VERIFY_FULLSCREEN", "toggle"},
                    {"ORLEN_VERIFY_WAIT", "1"},
                    {"ORLEN_VERIFY_WINDOW", "1"},
                    {"ORLEN_OPEN_SETTINGS", "1"},
                    {"ORLEN_VERIFY_CHANNEL", "netflix"},
                    {"ORLEN_VERIFY_KEYSPACE", ""},
                    {"ORLEN_VERIFY_PLAY", "1"}});
    run.run();
    // Toggled at 1 s, reported 2 s later.
    const auto line = run.report("orlen-fullscreen.txt");
    ASSERT_TRUE(line) << run.result.err;
    EXPECT_TRUE(std::regex_match(*line, std::regex("mode=toggle inPlace=false native=(true|false) frame=\\{\\{.*\\}\\} "
                                                   "screen=\\{\\{0, 0\\}, \\{1920, 1080\\}\\} coversScreen=(true|false) "
                                                   "menuBarAutoHides=(true|false) titleHidden=(true|false) \n")))
        << *line;
    // At 3 s: the Settings window (opened at 2 s) and the main window.
    const auto windows = run.lines("orlen-window.txt");
    ASSERT_EQ(windows.size(), 2u) << run.report("orlen-window.txt").value_or("none");
    std::set<std::string> titles;
    for (const auto& w : windows) titles.insert(w.substr(0, w.find(" visible=")));
    EXPECT_EQ(titles, (std::set<std::string>{"title=Orlen", "title=Settings"}));
    for (const auto& w : windows) EXPECT_NE(w.find(" contentClass="), std::string::npos) << w;
    // The channel-page and playback hooks are part of the program: none is
    // said to be missing, and the channel report is under way (its snapshot
    // comes at 25 s, after this short life). The empty key space asks for nothing.
    EXPECT_EQ(run.result.err.find("is set, but its hook is not part of this build"), std::string::npos)
        << run.result.err;
    const auto channel = run.report("orlen-channel-verify.txt");
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->starts_with("channel=netflix\n")) << *channel;
    EXPECT_FALSE(channel->contains("state=done")) << *channel;
    EXPECT_FALSE(run.report("orlen-keyspace.txt"));
    // Nothing of the run is in the shared /tmp under the test's names.
    EXPECT_FALSE(fs::exists(run.folder / "orlen-window.txt"));
}

TEST(ProgramHooks, PageModeOnALoopbackPageAndWithoutAPage) {
    test::FakeService site;
    site.route("/", test::FakeReply{200,
                              {{"Content-Type", "text/html"}},
                              "<html><body><button class=\"big-fs\" aria-label=\"Full screen\"></button>"
                              "<video width=\"320\" height=\"180\"></video></body></html>"});
    const std::string prefs =
        R"({"orlen.channel.custom": [{"id": "site-local", "name": "Local", "url": ")" + site.origin() +
        R"(/", "hex": "2c2c2e"}]})";
    {
        // The warm check opens the site at 2 s; the page check asks at 6 s.
        ProgramRun run({{"ORLEN_VERIFY_WARM", "site-local"},
                        {"ORLEN_VERIFY_FULLSCREEN", "page"},
                        {"ORLEN_VERIFY_WAIT", "6"},
                        {"ORLEN_VERIFY_MAXLIFE", "12"}});
        test::writeInstancePreferences(run.folder, prefs);
        run.run();
        const auto line = run.report("orlen-fullscreen.txt");
        ASSERT_TRUE(line) << run.result.err;
        EXPECT_NE(line->find(" request=clicked big-fs page={\"fsEl\":"), std::string::npos) << *line;
        EXPECT_NE(line->find("\"v\":[320,180,"), std::string::npos) << *line;
        EXPECT_EQ(line->rfind("mode=page inPlace=", 0), 0u) << *line;
        // The warm check removed the file at the dispatch; the page's open was appended since.
        const auto opens = run.report("orlen-open-times.txt");
        ASSERT_TRUE(opens);
        EXPECT_EQ(opens->rfind("ORLEN_OPEN site-local ms=", 0), 0u) << *opens;
    }
    {
        ProgramRun run({{"ORLEN_VERIFY_FULLSCREEN", "page"}, {"ORLEN_VERIFY_WAIT", "1"}, {"ORLEN_VERIFY_MAXLIFE", "4"}});
        run.run();
        EXPECT_FALSE(fs::exists(run.out / "orlen-fullscreen.txt"));
    }
}

TEST(ProgramHooks, TheEscapeReportInTheApplication) {
    ProgramRun run({{"ORLEN_VERIFY_FULLSCREEN", "escape"}, {"ORLEN_VERIFY_WAIT", "1"}, {"ORLEN_VERIFY_MAXLIFE", "7"}});
    run.run();
    const auto text = run.report("orlen-fullscreen-escape.txt");
    ASSERT_TRUE(text) << run.result.err;
    // Whatever Escape does here, the report is whole and the window leaves in-place full screen.
    EXPECT_TRUE(std::regex_match(*text, std::regex("screen=\\{\\{0, 0\\}, \\{1920, 1080\\}\\}\n"
                                                   "after enter: inPlace=true coversScreen=(true|false) frame=.*\n"
                                                   "firstResponder=\\w+\n"
                                                   "after Escape: inPlace=(true|false) .*\n"
                                                   "VERDICT: Escape (left|did NOT leave) in-place full screen\n"
                                                   "state=done\n")))
        << *text;
    const auto on = run.result.err.find("ORLEN_FULLSCREEN in place: on");
    ASSERT_NE(on, std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find("ORLEN_FULLSCREEN in place: off", on), std::string::npos);
}

TEST(ProgramHooks, TheFlipProbePassesAndQuits) {
    ProgramRun run(Env{{"ORLEN_VERIFY_MAXLIFE", "60"}});
    run.env["ORLEN_VERIFY_SIDEBAR_FLIP"] = (run.out / "flip.txt").string();
    run.run();
    const auto lines = run.lines("flip.txt");
    ASSERT_EQ(lines.size(), 6u) << run.result.err;
    EXPECT_EQ(lines.back(), "PASS: one press opened it, the next closed it");
    for (const auto& l : lines)
        EXPECT_NE(run.result.err.find("ORLEN_VERIFY_SIDEBAR_FLIP: " + l + "\n"), std::string::npos) << l;
    // It quit itself long before its life ran out.
    EXPECT_EQ(run.result.err.find("max life reached"), std::string::npos);

    ProgramRun forced({{"ORLEN_VERIFY_MAXLIFE", "60"}, {"ORLEN_VERIFY_RAIL", "pinned"}});
    forced.env["ORLEN_VERIFY_SIDEBAR_FLIP"] = (forced.out / "flip.txt").string();
    forced.run();
    EXPECT_EQ(forced.lines("flip.txt"),
              (Strings{"sidebar flip probe, onChannel=false",
                       "NOT MEASURED: RemoteRailBridge.toggle is nil, so the app never filled the hook the sidebar "
                       "verb calls"}));
    EXPECT_EQ(forced.result.err.find("max life reached"), std::string::npos);
}

TEST(ProgramHooks, TheLibraryPlayCheckPlaysTheLibrarysFilm) {
    // The hook comes 9 s after the dispatch and reports 11 s after its start.
    ProgramRun run({{"ORLEN_VERIFY_PLAY", "1"}, {"ORLEN_VERIFY_MAXLIFE", "26"}});
    // A shown test instance keeps its library in its own data folder and,
    // with no folder chosen yet, indexes the default ones: its home's Videos.
    const fs::path videos = run.folder / "home/Videos";
    fs::create_directories(videos);
    fs::copy_file(ORLEN_WINDOWCHECKS_FILM, videos / "Harbour Lights (2019).mp4");
    run.run();
    const auto lines = run.lines("orlen-verify-play.txt");
    ASSERT_GE(lines.size(), 8u) << run.result.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m,
                                 std::regex(R"(engine=alive time-pos t\+5=(\d+\.\d\d) t\+11=(\d+\.\d\d) advancing=true)")))
        << lines[0];
    EXPECT_GT(std::stod(m[2]) - std::stod(m[1]), 4.0) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(hwdec-current=\S+ video=\S+)"))) << lines[1];
    EXPECT_EQ(lines[2], "layer-first-frame-on-screen=true");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(main-thread-worst-gap-ms=\d+)"))) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("main-thread-gaps-over-50ms=")) << lines[4];
    EXPECT_TRUE(std::any_of(lines.begin() + 5, lines.end() - 2, [](const std::string& l) {
        return std::regex_match(l, std::regex(R"(window class=\S+ visible=true title=Orlen)"));
    })) << run.report("orlen-verify-play.txt").value_or("");
    EXPECT_EQ(lines[lines.size() - 2], "stray-mpv-windows=0");
    EXPECT_EQ(lines.back(), "state=done");
    // The steps and the first frame went to the log; the engine's own frame
    // is a private picture beside the report.
    const std::string& err = run.result.err;
    EXPECT_NE(err.find("ORLEN_VERIFY_PLAY: starting 'Harbour Lights"), std::string::npos) << err;
    EXPECT_NE(err.find("ORLEN_VERIFY_PLAY: first frame on screen t+"), std::string::npos) << err;
    EXPECT_NE(err.find("ORLEN_VERIFY_PLAY: t+5s engine=alive"), std::string::npos) << err;
    const fs::path frame = run.out / "orlen-mpv-frame.png";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(frame))) << err;
    EXPECT_EQ(fs::status(frame).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_GT(fs::file_size(frame), 1000u);
}

}  // namespace
}  // namespace orlen
