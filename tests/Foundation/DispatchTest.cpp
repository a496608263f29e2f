#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/Keyring.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

test::ProcessResult player(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> extra = {},
                           double timeout = 30) {
    static int n = 0;
    auto env = test::instanceEnv(test::freshFolder("instance" + std::to_string(++n)));
    env["ORLEN_MAXLIFE"] = "0.5";
    for (auto& [k, v] : extra) env[k] = v;
    args.insert(args.begin(), test::playerBinary().string());
    return test::run(args, env, timeout);
}

// A tool row either runs (its own output) or says it is not built: never a launch.
bool ranTool(const test::ProcessResult& r, const std::string& flag) {
    return r.err.find("NOT MEASURED: " + flag) != std::string::npos || r.status != 0 ||
           r.out.find("PASS") != std::string::npos || (flag == "--pellimar-rows" && r.out.starts_with("["));
}

}  // namespace

TEST(Dispatch, ToolRunsNeverTouchTheDisplayOrTheBus) {
    // No display and no bus: a tool run must still answer.
    auto r = player({"--selftest-help"}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(ranTool(r, "--selftest-help")) << r.err;
    EXPECT_EQ(r.err.find("cannot open display"), std::string::npos);
}

// A windowed launch that finds no display ends at once with the reason and
// status 1, a file launch too: the toolkit starts only once, and the launch
// that went on without a display crashed while making the player.
TEST(Dispatch, AWindowedLaunchWithoutADisplayEndsWithTheReason) {
    auto film = test::freshFolder("no-display") / "film.mp4";
    std::ofstream(film) << "not a film";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{film.string()}}) {
        SCOPED_TRACE(args.empty() ? "no file" : "a file");
        auto r = player(args, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Orlen: cannot open display"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Gtk-CRITICAL"), std::string::npos) << r.err;
    }
}

// The objects the dynamic loader brought into the process, as it reports
// them (every library it maps, at start or loaded later).
std::vector<std::string> loadedObjects(const test::ProcessResult& r) {
    std::vector<std::string> files;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find("file=");
        if (at == std::string::npos || line.find("[0]") == std::string::npos) continue;
        auto end = line.find_first_of(" ;", at);
        files.push_back(line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
    }
    return files;
}

bool anyOf(const std::vector<std::string>& files, const std::string& part) {
    return std::any_of(files.begin(), files.end(), [&](auto& f) { return f.find(part) != std::string::npos; });
}

// A tool run whose self-test needs no display never maps the toolkit, the
// player's engine, GL or the web engine; a windowed launch loads the
// application's library and the toolkit with it (the web engine comes with
// the first web page: the Quick Player's launch test shows a file launch
// without it).
TEST(Dispatch, ToolRunsLeaveTheWindowedLibrariesUnloaded) {
    for (auto [flag, summary] : {std::pair{"--selftest-rail-focus", "rail-focus: PASS (0 failures)\n"},
                                 std::pair{"--selftest-help", "help: PASS (0 failures)\n"},
                                 std::pair{"--selftest-window-shape", "window-shape: PASS (0 failures)\n"},
                                 std::pair{"--selftest-menu-kit",
                                           "selftest-menu-kit: 2 themes, 14 pairings, 0 under the bar; tightest dark: "
                                           "text on red button 5.08:1 (bar 4.5); control 2.85:1 correctly fails\n"}}) {
        SCOPED_TRACE(flag);
        auto tool = player({flag}, {{"LD_DEBUG", "files"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                    {"MENU_KIT_SABOTAGE", std::nullopt}});
        EXPECT_EQ(tool.status, 0) << tool.err.substr(tool.err.size() > 2000 ? tool.err.size() - 2000 : 0);
        EXPECT_EQ(tool.out, summary);
        auto files = loadedObjects(tool);
        ASSERT_TRUE(anyOf(files, "liborlen-base.so")) << tool.err;
        for (const char* heavy : {"libgtk", "libmpv", "libEGL", "libGL", "libepoxy", "libwebkit", "libjavascriptcore",
                                  "liborlen-app.so"})
            EXPECT_FALSE(anyOf(files, heavy)) << heavy << " mapped by a tool run";
    }

    if (!haveDisplay()) GTEST_SKIP() << "the windowed half needs a display (scripts/test runs under Xvfb)";
    auto windowed = player({}, {{"LD_DEBUG", "files"}});
    EXPECT_EQ(windowed.status, 0) << windowed.err;
    const auto files = loadedObjects(windowed);
    for (const char* heavy : {"liborlen-app.so", "libgtk-4"})
        EXPECT_TRUE(anyOf(files, heavy)) << heavy << " not loaded by a windowed launch";
    EXPECT_NE(windowed.err.find("max life reached"), std::string::npos) << "the application did not run";
}

// The menu kit's contrast self-test reads only the palettes: with no display
// and no bus it still gives its verdict, and only "1" sabotages it.
TEST(Dispatch, MenuKitSelftestRunsWithoutDisplayOrBus) {
    const std::map<std::string, std::optional<std::string>> bare = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}, {"MENU_KIT_SABOTAGE", std::nullopt}};
    const std::string pass =
        "selftest-menu-kit: 2 themes, 14 pairings, 0 under the bar; tightest dark: text on red button 5.08:1 (bar 4.5); "
        "control 2.85:1 correctly fails\n";
    for (const char* value : {"", "true", "01"}) {
        auto env = bare;
        if (*value) env["MENU_KIT_SABOTAGE"] = value;
        auto r = player({"--selftest-menu-kit", "--shot-menu-kit"}, env);
        EXPECT_EQ(r.status, 0) << value << ": " << r.err;
        EXPECT_EQ(r.out, pass) << value;
    }
    auto env = bare;
    env["MENU_KIT_SABOTAGE"] = "1";
    auto r = player({"--selftest-menu-kit"}, env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "selftest-menu-kit: 2 themes, 14 pairings, 2 under the bar; tightest light: muted text on panel 1.00:1 "
              "(bar 4.5); control 2.85:1 correctly fails\n"
              "FAIL light: muted text on panel 1.00:1 < 4.5\n"
              "FAIL dark: muted text on panel 1.00:1 < 4.5\n");
    EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << r.err;
}

// The Settings window's two self-tests give their verdict with no display and
// no bus: the search rule in the system library, the shape report's numbers in
// the application's library.
TEST(Dispatch, SettingsSelftestsRunWithoutDisplayOrBus) {
    const std::map<std::string, std::optional<std::string>> bare = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    for (auto [flag, summary] : {std::pair{"--selftest-settings-search", "settings-search: PASS (0 failures)\n"},
                                 std::pair{"--selftest-window-shape", "window-shape: PASS (0 failures)\n"}}) {
        auto r = player({flag}, bare);
        EXPECT_FALSE(r.timedOut) << flag;
        EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
        EXPECT_EQ(r.out, summary) << flag;
        EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << r.err;
    }
}

// The screenshot run as the user starts it: 22 pictures and the count line.
TEST(Dispatch, MenuKitShotRunWritesItsPictures) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
    auto folder = test::freshFolder("menu-kit-shots") / "out";
    auto r = player({"--shot-menu-kit", folder.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("wrote " + (folder / "pick-close-after-light.png").string() + "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nshot-menu-kit: 22 of 22 pictures\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("NOT MEASURED"), std::string::npos) << r.err;
}

// "--version" answers the name and the version the install folder states,
// wherever it stands and with no display or bus, and ends with 0 without
// starting the program; "--help" stands before it in the table.
TEST(Dispatch, VersionPrintsTheNameAndVersionAndEnds) {
    std::ifstream identity(test::playerBinary().parent_path().parent_path() / "share" / "orlen-player" / "bundle.json");
    const std::string json(std::istreambuf_iterator<char>(identity), {});
    const auto at = json.find("\"version\":\"");
    ASSERT_NE(at, std::string::npos) << json;
    const auto from = at + std::string("\"version\":\"").size();
    const std::string version = json.substr(from, json.find('"', from) - from);
    ASSERT_FALSE(version.empty());
    const std::map<std::string, std::optional<std::string>> bare = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}, {"LD_DEBUG", "files"}};
    const std::vector<std::vector<std::string>> calls = {
        {"--version"}, {"film.mkv", "--version"}, {"--banana", "--version"}, {"--version", "--selftest-rail-focus"}};
    for (const auto& args : calls) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        auto r = player(args, bare);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        EXPECT_EQ(r.out, "orlen-player (Orlen Player) " + version + "\n");
        EXPECT_EQ(r.err.find("max life reached"), std::string::npos) << "the program started";
        const auto files = loadedObjects(r);
        for (const char* heavy : {"libgtk", "libwebkit", "liborlen-app.so", "liborlen-system.so"})
            EXPECT_FALSE(anyOf(files, heavy)) << heavy << " mapped by a version run";
    }
    auto help = player({"--version", "--help"}, bare);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: orlen-player")) << help.out;
}

TEST(Dispatch, FirstRowInTableOrderWinsWhateverTheArgumentOrder) {
    auto r = player({"--selftest-rail-focus", "--selftest-help"}, {{"DISPLAY", std::nullopt}});
    EXPECT_TRUE(ranTool(r, "--selftest-help"));
    EXPECT_EQ((r.out + r.err).find("rail-focus"), std::string::npos) << r.out << r.err;
}

TEST(Dispatch, RowsWithTheirArgumentsRunAsTools) {
    struct Case {
        std::vector<std::string> args;
        std::string flag;
    } cases[] = {
        {{"--meta-eval", (test::freshFolder("metaeval") / "set.json").string(),
          (test::freshFolder("metaeval") / "report.txt").string()},
         "--meta-eval"},
        {{"--snapshot-wizard", "/tmp/none.png"}, "--snapshot-wizard"},
        {{"--selftest-focus-guard"}, "--selftest-focus-guard"},
        {{"--pellimar-rows"}, "--pellimar-rows"},  // its query is optional
    };
    for (auto& c : cases) {
        auto r = player(c.args, {{"DISPLAY", std::nullopt}});
        EXPECT_TRUE(ranTool(r, c.flag)) << c.flag << ": " << r.err;
    }
}

// The wizards' and the settings kit's picture runs start the toolkit without
// OpenGL, keeping the toolkit flags the caller gave; every picture of each is
// written.
TEST(Dispatch, TheWizardsPictureRunsWriteBothPictures) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
    struct Case {
        std::string flag;
        std::vector<std::string> names;
    } cases[] = {
        {"--snapshot-wizard", {"wizard-light.png", "wizard-dark.png"}},
        {"--snapshot-clamshell-wizard", {"clamshell-light.png", "clamshell-dark.png"}},
        {"--snapshot-settings-kit",
         {"settings-kit-rows-light.png", "settings-kit-rows-dark.png", "settings-kit-dense-light.png",
          "settings-kit-dense-dark.png", "settings-kit-tidy-light.png", "settings-kit-tidy-dark.png"}},
        {"--snapshot-settings",
         {"settings-plain-light.png", "settings-plain-dark.png", "settings-batt-light.png", "settings-batt-dark.png"}},
        {"--snapshot-episodes",
         {"episode-checklist-light.png", "episode-checklist-dark.png", "links-button-light.png", "links-button-dark.png",
          "links-menu-light.png", "links-menu-dark.png"}},
        {"--snapshot-upnext", {"upnext-row-light.png", "upnext-row-dark.png"}},
        {"--snapshot-watching", {"watching-light.png", "watching-dark.png"}},
        {"--snapshot-coming-soon-detail",
         {"detail-film-light.png", "detail-film-dark.png", "detail-show-light.png", "detail-show-dark.png",
          "detail-day-light.png", "detail-day-dark.png"}},
        {"--snapshot-music",
         {"music-home-albums-light.png", "music-home-albums-dark.png", "music-home-artists-light.png",
          "music-home-artists-dark.png", "music-album-light.png", "music-album-dark.png", "music-transport-light.png",
          "music-transport-dark.png"}},
        {"--snapshot-signin-chooser",
         {"signin-chooser-light.png", "signin-chooser-dark.png", "signin-chooser-failed-light.png",
          "signin-chooser-failed-dark.png"}},
        {"--snapshot-account-signed-in",
         {"account-row-signed-in-light.png", "account-row-signed-in-dark.png", "notice-account-signed-in-light.png",
          "notice-account-signed-in-dark.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const auto folder = test::freshFolder("pictures");
        auto r = player({c.flag, folder.string()}, {{"GDK_DEBUG", "vulkan-disable"}}, 60);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& name : c.names)
            EXPECT_GT(std::filesystem::exists(folder / name) ? std::filesystem::file_size(folder / name) : 0u, 0u)
                << name << ": " << r.out << r.err;
        EXPECT_EQ(r.err.find("Unrecognized value"), std::string::npos) << r.err;
    }
}

TEST(Dispatch, MissingArgumentsCaseAndUnknownFlagsLaunchNormally) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
    const std::vector<std::vector<std::string>> cases = {
        {"--snapshot-wizard"},           // its image path is missing
        {"--meta-eval", "set.json"},      // the report path is missing
        {"--shot-menu-kit"},             // its output folder is missing
        {"--SELFTEST-HELP"},             // flags are case-sensitive
        {"--selftest-helpx"},            // a flag's prefix is no flag
        {"--banana"},                    // unknown flags launch
    };
    for (auto& args : cases) {
        auto r = player(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find("NOT MEASURED"), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("max life reached"), std::string::npos) << args[0] << ": " << r.err;
    }
}

TEST(Dispatch, ArgumentZeroIsNeverAFlag) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
    auto env = test::instanceEnv(test::freshFolder("argv0"));
    env["ORLEN_MAXLIFE"] = "0.5";
    auto r = test::run({"/bin/bash", "-c", "exec -a --selftest-help \"$0\"", test::playerBinary().string()}, env, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("NOT MEASURED"), std::string::npos);
}

TEST(SingleInstance, ASecondLaunchHandsItsLinkToTheRunningCopy) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
    auto env = test::instanceEnv(test::freshFolder("single"));
    env["ORLEN_MAXLIFE"] = "120";  // it is ended below, once the link has arrived
    // A private bus for this test alone; the first copy owns the name, the
    // second hands over its link and leaves; the first, once it has the link,
    // is asked to quit.
    const char* script = R"SH(
bin="$0"
"$bin" 2>primary.err & p=$!
for i in $(seq 1 600); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -q "com.marivone.orlen.test.h" && break
  sleep 0.05
done
"$bin" orlen://home; echo "secondary=$?"
for i in $(seq 1 600); do grep -q "ORLEN_LINK opened orlen://home" primary.err && break; sleep 0.05; done
kill -TERM $p
wait $p; echo "primary=$?"
cat primary.err >&2
)SH";
    auto dir = test::freshFolder("single-cwd");
    auto argv = test::privateSessionBus();
    argv.insert(argv.end(), {"/bin/bash", "-c", std::string("cd '") + dir.string() + "' && " + script,
                             test::playerBinary().string()});
    auto r = test::run(argv, env, 120);
    EXPECT_NE(r.out.find("secondary=0"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("primary=0"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("Orlen: opened orlen://home"), std::string::npos) << r.err;
    // The link reaches the link router, which runs the palette's Home row.
    EXPECT_NE(r.err.find("ORLEN_LINK opened orlen://home active=none channelsRoom=true"), std::string::npos) << r.err;
}

TEST(SingleInstance, TestInstancesNeverReachTheUsersCopy) {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/test runs under Xvfb)";
    auto env = test::instanceEnv(test::freshFolder("names"));
    env["ORLEN_MAXLIFE"] = "120";  // it is ended below, once its name is known
    // The names on the bus once the instance has taken one of its own.
    const char* script = R"SH(
"$0" & p=$!
for i in $(seq 1 600); do
  names=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames)
  case "$names" in *com.marivone.orlen*) break ;; esac
  sleep 0.05
done
echo "$names"
kill -TERM $p
wait $p
)SH";
    auto argv = test::privateSessionBus();
    argv.insert(argv.end(), {"/bin/bash", "-c", script, test::playerBinary().string()});
    auto r = test::run(argv, env, 120);
    EXPECT_NE(r.out.find("com.marivone.orlen.test.h"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("'com.marivone.orlen'"), std::string::npos) << r.out;
}

// The sign-in code tool reads the session's keyring (not a test instance's
// memory): without a Secret Service it tests nothing and says so; on the
// suite's keyring it reads, probes and passes.
TEST(Dispatch, TheKeychainToolRunsOnTheSessionsKeyring) {
    auto env = test::instanceEnv(test::freshFolder("keychain-tool"));
    env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
    auto none = env;
    none["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/orlen-no-bus";
    auto refused = test::run({test::playerBinary().string(), "--selftest-keychain"}, none, 60);
    EXPECT_EQ(refused.status, 3) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("keychain selftest: NOT MEASURED, no Secret Service on this session\n"),
              std::string::npos)
        << refused.out;
    if (std::string reason = test::keyringUnusable(); !reason.empty()) GTEST_SKIP() << reason;
    auto r = test::run({test::playerBinary().string(), "--sync-probe", "clear", "--selftest-keychain"}, env, 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"keychain: no keyring here carries items to other computers (OSStatus -34018)\n",
                             "sync probe: cleared (OSStatus -25300)\n",
                             "marivone keyring: reachable, none in the keyring yet\n",
                             "keychain selftest: PASS (0 failures)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}
