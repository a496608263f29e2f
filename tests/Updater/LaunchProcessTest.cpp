// The real player in a temporary install tree: a copy whose program is replaced
// while it waits at the swap gate relaunches the new program exactly once, with
// its links and files; tool runs never reach the gate.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "Platform/AppIdentity.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "UpdaterTestSupport.hpp"

using namespace qx;
using namespace updatertest;

namespace {

struct Installation {
    fs::path top, home, state, bundle, exe, log;
    std::string gate;
};

// The places of an installation at `bundle` under the test folder `top`. Its
// log folder is named by the identity's name, else by the folder's name.
Installation at(const fs::path& top, const fs::path& bundle, const std::string& appName) {
    Installation i;
    i.top = top;
    i.home = top / "home";
    i.state = top / "state";
    i.bundle = bundle;
    i.exe = bundle / "bin/orlen-player";
    i.gate = QXUpdate::swapGatePath(bundle.string());
    i.log = i.state / (appName.empty() ? bundle.filename().string() : appName) / "Logs/updater.log";
    return i;
}

// A copy of the built player in an install folder under a fresh home's
// .local/opt: the program, with the built libraries linked beside it where
// an installed copy has its own (the program finds them only there).
Installation install(const std::string& hint, const std::string& folder = "Orlen Player",
                     const std::string& appName = "Orlen Player") {
    fs::path top = test::freshFolder(hint);
    Installation i = at(top, installTree(top / "home", folder), appName);
    writeFile(i.bundle / BundleIdentity::kRelativePath, BundleIdentity{"com.marivone.orlen", appName, "1.0", "1"}.json());
    fs::copy_file(test::playerBinary(), i.exe, fs::copy_options::overwrite_existing);
    const fs::path builtLibraries = test::playerBinary().parent_path().parent_path() / "lib/orlen-player";
    fs::create_directories(i.bundle / "lib/orlen-player");
    for (const auto& library : fs::directory_iterator(builtLibraries))
        fs::create_symlink(library.path(), i.bundle / "lib/orlen-player" / library.path().filename());
    return i;
}

// The player's environment: a user's normal launch (no test-instance marker),
// with the home and log folders of the installation.
std::map<std::string, std::optional<std::string>> userEnv(const Installation& i) {
    std::map<std::string, std::optional<std::string>> env = {
        {"HOME", i.home.string()},       {"XDG_STATE_HOME", i.state.string()},
        {"DISPLAY", std::nullopt},       {"WAYLAND_DISPLAY", std::nullopt},
        {"QXU_RELAUNCHED", std::nullopt}, {"QX_BACKGROUND_LAUNCH", std::nullopt},
        {"DESKTOP_STARTUP_ID", std::nullopt}, {"XDG_ACTIVATION_TOKEN", std::nullopt},
    };
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        if (kv.rfind("ORLEN_VERIFY_", 0) == 0 || kv.rfind("ORLEN_PROBE_", 0) == 0)
            env[kv.substr(0, kv.find('='))] = std::nullopt;
    }
    return env;
}

struct Swap {
    const char* name;
    // What the swap does while the copy waits at the gate.
    std::function<void(const Installation&)> swap;
    std::map<std::string, std::string> extraEnv;
    std::string reason, how, recorded;
    std::string folder = "Orlen Player", appName = "Orlen Player";
};

void replaceProgram(const Installation& i) { fs::rename(i.top / "new-program", i.exe); }

// Starts the copy while a swap holds its gate, runs the swap, lets go, and
// checks that the new program was started exactly once with the copy's
// link and file.
void expectOneRelaunch(const Installation& inst, const Swap& c) {
    fs::path record = inst.top / "record";
    LockHolder swap(inst.gate);
    ASSERT_TRUE(swap.held()) << c.name;
    fs::path doc = inst.top / "film one.mkv";
    auto env = userEnv(inst);
    for (auto& [k, v] : c.extraEnv) env[k] = v;
    auto copy = std::async(std::launch::async,
                           [&] { return test::run({inst.exe.string(), "orlen://watch/1", doc.string()}, env, 60); });
    // The copy waits at the gate while the swap runs...
    ASSERT_TRUE(pollFor([&] { return slurp(inst.log).find("an install holds " + inst.gate) != std::string::npos; }))
        << c.name << "\n" << slurp(inst.log);
    // ...which puts a new program in place and lets go.
    writeFile(inst.top / "new-program", recorderScript(record), fs::perms(0755));
    c.swap(inst);
    swap.release();

    auto r = copy.get();
    EXPECT_FALSE(r.timedOut) << c.name;
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    // The relaunched program has written its whole line.
    ASSERT_TRUE(pollFor([&] { return recordedWhole(record); })) << c.name << "\n" << slurp(inst.log);
    EXPECT_EQ(slurp(record), "start relaunched=1 " + c.recorded + " args=" + doc.string() + " orlen://watch/1\n")
        << c.name;
    std::string log = slurp(inst.log);
    EXPECT_EQ(countOf(log, "app: launch-check event: decision=relaunch failed-query=none reason=" + c.reason + "\n"), 1)
        << c.name << "\n" << log;
    EXPECT_NE(log.find("app: the install let go of " + inst.gate + " after "), std::string::npos) << log;
    std::string sender = c.extraEnv.empty() ? "unknown" : "startup-notification";
    EXPECT_NE(log.find("app: relaunching " + c.how), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find("once this copy has ended (launch event odoc, sender " + sender +
                       ", 1 document and a link carried over; the message was delivered whole)"),
              std::string::npos)
        << c.name << "\n" << log;
    // No window and no application object in the stale copy.
    EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << r.err;
}

}  // namespace

TEST(LaunchProcess, StaleCopyRelaunchesTheCurrentCopyExactlyOnce) {
    Swap cases[] = {
        {"replaced program", replaceProgram, {}, "differs", "the bundle at its path in the background",
         "background=1 token=unset"},
        {"launched from the desktop", replaceProgram, {{"DESKTOP_STARTUP_ID", "launcher-42"}}, "differs",
         "the bundle at its path in front", "background=unset token=launcher-42"},
        {"moved installation",
         [](const Installation& i) {
             fs::path renamed = i.home / ".local/opt/Orlen Player Renamed";
             fs::rename(i.bundle, renamed);
             fs::rename(i.top / "new-program", renamed / "bin/orlen-player");
         },
         {}, "moved", "the bundle now at ", "background=1 token=unset"},
        {"identity without a name", replaceProgram, {}, "differs", "the bundle at its path in the background",
         "background=1 token=unset", "Nameless Copy", ""},
    };
    for (auto& c : cases) expectOneRelaunch(install("relaunch", c.folder, c.appName), c);
}

// What `cmake --install` makes under a home's .local/opt is an installation in
// place: the whole program with its libraries, identity and shipped data, and
// a desktop entry that starts it and takes orlen: links. A swap's gate holds
// it at launch like any installed copy.
TEST(LaunchProcess, ACopyInstalledByTheBuildIsGatedAndRelaunched) {
    fs::path top = test::freshFolder("installed");
    Installation inst = at(top, top / "home/.local/opt/Orlen Player", "Orlen Player");
    auto made = test::run({ORLEN_CMAKE_COMMAND, "--install", test::binaryDir().string(), "--prefix", inst.bundle.string()}, {}, 300);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    for (auto* part : {"bin/orlen-player", "lib/orlen-player/liborlen-base.so", "lib/orlen-player/liborlen-system.so",
                       "lib/orlen-player/liborlen-app.so",
                       "share/orlen-player/bundle.json", "share/orlen-player/feedback.json",
                       "share/orlen-player/Rules", "share/applications/orlen-player.desktop"})
        EXPECT_TRUE(fs::exists(inst.bundle / part)) << part;
    EXPECT_EQ(BundleIdentity::read(inst.bundle.string())->identifier, "com.marivone.orlen");
    // The program is started directly, never through a wrapper script: the
    // kernel would name the interpreter as what runs, and the swap helper's
    // scan for running copies would pass it unseen.
    EXPECT_EQ(slurp(inst.exe).substr(0, 4), std::string("\x7f" "ELF"));
    auto dynamic = test::run({"/usr/bin/env", "readelf", "-d", inst.exe.string()});
    EXPECT_NE(dynamic.out.find("[$ORIGIN/../lib/orlen-player]"), std::string::npos) << dynamic.out;
    std::string entry = slurp(inst.bundle / "share/applications/orlen-player.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + inst.exe.string() + "\" %U\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("x-scheme-handler/orlen;"), std::string::npos) << entry;
    auto valid = test::run({"/usr/bin/env", "desktop-file-validate", (inst.bundle / "share/applications/orlen-player.desktop").string()});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    // The program finds its own name in the entry it installed, before any
    // other copy's in the user's or the system's folders.
    EXPECT_EQ(orlen::AppIdentity::desktopEntryName(orlen::AppIdentity::dataFolders({{"HOME", inst.home.string()}}, inst.bundle)), "Orlen Player");
    EXPECT_TRUE(QXUpdate::installsInPlace(inst.bundle.string(), inst.home.string()));

    // The copy stands on its own: its tools run from its own libraries.
    auto location = test::run({inst.exe.string(), "--selftest-updater-location"}, userEnv(inst), 30);
    EXPECT_EQ(location.out, "updater-location: PASS (0 failures)\n") << location.err;
    expectOneRelaunch(inst, {"installed copy", replaceProgram, {}, "differs",
                             "the bundle at its path in the background", "background=1 token=unset"});
}

TEST(LaunchProcess, ToolRunsNeverCallTheGate) {
    auto inst = install("tools");
    LockHolder swap(inst.gate);
    ASSERT_TRUE(swap.held());
    // A run that waited at the held gate would never end by itself: the runs'
    // own ceilings catch it, however slow the machine.
    auto help = test::run({inst.exe.string(), "--selftest-help"}, userEnv(inst), 20);
    auto location = test::run({inst.exe.string(), "--selftest-updater-location"}, userEnv(inst), 20);
    EXPECT_FALSE(help.timedOut);
    EXPECT_FALSE(location.timedOut);
    EXPECT_EQ(location.status, 0) << location.err;
    EXPECT_EQ(location.out, "updater-location: PASS (0 failures)\n");
    EXPECT_EQ(slurp(inst.log).find("launch-check event"), std::string::npos) << slurp(inst.log);
}
