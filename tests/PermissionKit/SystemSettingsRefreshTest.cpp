// The pane opener and its rules, the identity epoch, and ending a desktop
// application's running copies (real children launched from a desktop entry).
#include "PermissionKit/QXSystemSettingsRefresh.hpp"

#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "PermissionKit/QXPermissionProbes.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

using qx::QXSystemSettingsRefresh;
using Result = QXSystemSettingsRefresh::QuitResult;
namespace fs = std::filesystem;

namespace {

const std::string accessibility(qx::QXPermissionProbes::Pane::accessibility);
const std::string microphone(qx::QXPermissionProbes::Pane::microphone);

// Members are built in the order they are declared, so the folder, store and application list must
// stand before the refresh object that is made from them.
struct Refresh {
    fs::path folder = orlen::test::freshFolder("refresh");
    orlen::Defaults store{"qx", folder, orlen::Defaults::Mode::Memory};
    orlen::RunningApps apps{static_cast<unsigned>(::getuid())};
    QXSystemSettingsRefresh refresh{store, apps};
};

// A copy of a desktop application started the way the desktop starts it:
// from its entry, so GIO marks it with the entry's path.
struct LaunchedCopy {
    std::string id;
    pid_t pid = -1;
    // The copy's own folder; its script is "run" in it.
    std::filesystem::path folder = orlen::test::freshFolder("apps");

    // Writes a script and a desktop entry pointing at it, then launches the entry. If any step
    // fails, pid stays at -1, and the destructor and alive() then leave processes alone.
    LaunchedCopy(const std::string& id, const std::string& script) : id(id) {
        const auto program = folder / "run";
        EXPECT_EQ(orlen::AtomicFile::write(program, "#!/bin/sh\n" + script + "\n", 0755), std::nullopt);
        const auto entry = folder / (id + ".desktop");
        EXPECT_EQ(orlen::AtomicFile::write(entry, "[Desktop Entry]\nType=Application\nName=Copy\nExec=" +
                                                      program.string() + "\n"),
                  std::nullopt);
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        EXPECT_NE(info, nullptr);
        if (!info) return;
        GError* error = nullptr;
        // The flag leaves the child for this struct to reap; without it GLib would see to that
        // itself, and waitpid could not tell how the copy ended. The callback delivers the process
        // id before the launch returns.
        const bool launched = g_desktop_app_info_launch_uris_as_manager(
            info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
            [](GDesktopAppInfo*, GPid p, gpointer data) { *static_cast<pid_t*>(data) = p; }, &pid, &error);
        EXPECT_TRUE(launched) << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(info);
    }
    ~LaunchedCopy() {
        // A copy that was already reaped must not be signalled, because its id may belong to
        // another process by now. KILL is used since some scripts ignore TERM, and the wait leaves
        // no zombie behind.
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // With WNOHANG, waitpid returns 0 just while the child exists and has not ended.
    bool alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    // The signal that ended it (reaping it); 0 when it still runs.
    int endedBy() {
        // Does not wait, so it is called after quit has done its work. A copy that exited by
        // itself gives -1, which keeps it apart from both a signal and a copy still running.
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return 0;
        reaped = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    bool reaped = false;
};

// A random id for each copy keeps quit, which goes by id, away from the copies of other tests and
// from real applications.
std::string freshID() {
    gchar* uuid = g_uuid_string_random();
    std::string id = std::string("org.orlenplayer.QuitCopy-") + uuid;
    g_free(uuid);
    return id;
}

// The launch can return before the copy shows up in the list, hence the polling. The process id
// has to match as well as the desktop id; on a timeout the result is empty and the caller's ASSERT
// stops the test.
std::optional<orlen::RunningApps::App> listed(const orlen::RunningApps& apps, const LaunchedCopy& copy) {
    std::optional<orlen::RunningApps::App> found;
    EXPECT_TRUE(orlen::test::pollFor([&] {
        for (const auto& app : apps.list(copy.id))
            if (app.pid == copy.pid) found = app;
        return found.has_value();
    }));
    return found;
}

}  // namespace

TEST(QXSystemSettingsRefresh, OpenRecordsThePaneAndCarriesOnAtOnce) {
    Refresh r;
    qx::QXWizardProduct product;
    product.name = "Orlen Player";
    product.slug = "orlen-player";
    product.legacyBundleIdentifiers = {"old.id"};
    // An epoch far in the future makes any start time count as earlier. When wouldQuitNow still
    // says no below, that is because there is no application to quit, not because of the dates.
    r.refresh.recordIdentityChange("orlen-player", 2e9);
    int calls = 0;
    r.refresh.open(accessibility, product, [&] { ++calls; });
    EXPECT_EQ(calls, 1) << "then runs once, before open returns";
    EXPECT_EQ(r.refresh.lastOpenedPane(), accessibility);
    r.refresh.open(microphone, product, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r.refresh.lastOpenedPane(), microphone);
    EXPECT_FALSE(r.refresh.wouldQuitNow(product)) << "no settings list holds this application";
    EXPECT_FALSE(r.refresh.status().restartedAt.get());
    // Runs whatever open may have posted, so a second, late call of the callback would show in the
    // count.
    EXPECT_TRUE(orlen::test::drainPosted());
    EXPECT_EQ(calls, 2) << "nothing later";
}

TEST(QXSystemSettingsRefresh, TheIdentityAndPaneRules) {
    const double epoch = 1'000'000;
    // A quit needs both flags, a known epoch and a start before it: 60 s before counts, 60 s after
    // or exactly at the epoch does not.
    EXPECT_TRUE(QXSystemSettingsRefresh::shouldQuit(true, epoch, true, epoch - 60));
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldQuit(true, epoch, true, epoch + 60));
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldQuit(true, epoch, true, epoch)) << "at the epoch: left alone";
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldQuit(true, std::nullopt, true, epoch - 60));
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldQuit(false, epoch, true, epoch - 60));
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldQuit(true, epoch, false, epoch - 60));
    // An unknown start time is treated as earlier than the epoch, so such a copy is quit.
    EXPECT_TRUE(QXSystemSettingsRefresh::shouldQuit(true, epoch, true, std::nullopt));

    // A link does not move a pane that is already open, so a different last pane calls for a
    // relaunch. An unknown last pane counts as different, the same pane needs nothing, and with
    // the first flag false the panes do not matter.
    EXPECT_TRUE(QXSystemSettingsRefresh::shouldRelaunchForPane(true, microphone, accessibility));
    EXPECT_TRUE(QXSystemSettingsRefresh::shouldRelaunchForPane(true, std::nullopt, accessibility));
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldRelaunchForPane(true, accessibility, accessibility));
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldRelaunchForPane(false, microphone, accessibility));
    EXPECT_FALSE(QXSystemSettingsRefresh::shouldRelaunchForPane(false, std::nullopt, accessibility));

    // The flag picks the reason in the line: false for another open pane, true for the identity
    // change. A privacy pane is shortened to its name, while the address in the next case has no
    // such part and is written whole.
    EXPECT_EQ(QXSystemSettingsRefresh::logLine(accessibility, false, Result::quit),
              "wizard: System Settings quit in the background before opening Privacy_Accessibility, because it was "
              "open on another pane, and a link into an open pane does not move it: quit");
    EXPECT_EQ(QXSystemSettingsRefresh::logLine("x-apple.systempreferences:com.apple.LoginItems-Settings.extension",
                                               true, Result::notRunning),
              "wizard: System Settings quit in the background before opening "
              "x-apple.systempreferences:com.apple.LoginItems-Settings.extension, because it started before this "
              "app's identity changed: notRunning");
    // The names must survive the way to text and back. Matching is exact, so "Quit" with a capital
    // is no result.
    for (auto r : {Result::notRunning, Result::quit, Result::forced, Result::failed})
        EXPECT_EQ(QXSystemSettingsRefresh::quitResult(QXSystemSettingsRefresh::rawValue(r)), r);
    EXPECT_EQ(QXSystemSettingsRefresh::quitResult("Quit"), std::nullopt);
}

TEST(QXSystemSettingsRefresh, TheEpochOnlyMovesForward) {
    Refresh r;
    // Spelled out in full because the test writes bad values straight into the store, past
    // recordIdentityChange.
    const std::string key = "QXSystemSettingsRefresh.identityEpoch.orlen-player";
    EXPECT_EQ(r.refresh.epoch("orlen-player"), std::nullopt);
    r.refresh.recordIdentityChange("orlen-player", 2000);
    r.refresh.recordIdentityChange("orlen-player", 1000);
    EXPECT_EQ(r.refresh.epoch("orlen-player"), 2000.0) << "an earlier change keeps the stored epoch";
    r.refresh.recordIdentityChange("orlen-player", 3000);
    EXPECT_EQ(r.refresh.epoch("orlen-player"), 3000.0);
    EXPECT_EQ(r.refresh.epoch("other"), std::nullopt) << "per product";
    // Text, a negative number and zero all read as no epoch. Recording 10 then succeeds, since the
    // rule against moving back applies only to a valid stored epoch.
    for (const auto& bad : {orlen::Defaults::Value("abc"), orlen::Defaults::Value(-5), orlen::Defaults::Value(0)}) {
        r.store.set(key, bad);
        EXPECT_EQ(r.refresh.epoch("orlen-player"), std::nullopt) << bad.dump();
        r.refresh.recordIdentityChange("orlen-player", 10);
        EXPECT_EQ(r.refresh.epoch("orlen-player"), 10.0) << "a value that is no epoch is replaced";
    }
}

TEST(QXSystemSettingsRefresh, QuitEndsOnlyTheCopiesStartedBeforeTheCutoff) {
    Refresh r;
    EXPECT_EQ(r.refresh.quit(freshID(), std::nullopt, 0.2), Result::notRunning) << "nothing runs under that id";

    // With exec, sleep takes over the shell's process id, so the signal goes to sleep itself and
    // ends it at once.
    LaunchedCopy copy(freshID(), "exec sleep 1000");
    const auto app = listed(r.apps, copy);
    ASSERT_TRUE(app);
    // The start time is compared with the wall clock because cutoffs are given in that form. The
    // 30 s leave room for a slow machine.
    EXPECT_NEAR(app->launchTime, orlen::Clock::system()->wall(), 30);
    // The cutoff lies 60 s before the launch, so this copy is too new to be quit and the answer is
    // the same as if nothing ran.
    EXPECT_EQ(r.refresh.quit(copy.id, app->launchTime - 60, 0.5), Result::notRunning);
    EXPECT_TRUE(copy.alive());
    // A cutoff one second ahead of now takes the copy in. It ends on TERM within the 1.5 s
    // allowed, so the result is quit and not forced.
    EXPECT_EQ(r.refresh.quit(copy.id, orlen::Clock::system()->wall() + 1, 1.5), Result::quit);
    EXPECT_EQ(copy.endedBy(), SIGTERM);
}

TEST(QXSystemSettingsRefresh, ACopyThatIgnoresTheRequestIsForced) {
    Refresh r;
    // It says when the shell ignores TERM (sleep keeps that), so the request
    // never reaches a shell that has not set its trap yet.
    LaunchedCopy decoy(freshID(), "trap '' TERM\n: > \"$(dirname \"$0\")/ignoring\"\nexec sleep 1000");
    ASSERT_TRUE(listed(r.apps, decoy));
    ASSERT_TRUE(orlen::test::pollFor([&] { return std::filesystem::exists(decoy.folder / "ignoring"); }));
    // No cutoff means that age does not spare a copy. TERM is ignored, the 0.3 s run out, and the
    // KILL that follows gives forced.
    EXPECT_EQ(r.refresh.quit(decoy.id, std::nullopt, 0.3), Result::forced);
    EXPECT_EQ(decoy.endedBy(), SIGKILL);
}

TEST(RunningApps, AProcessWhoseStartChangedIsNeverSignalled) {
    const orlen::RunningApps apps(static_cast<unsigned>(::getuid()));
    LaunchedCopy copy(freshID(), "exec sleep 1000");
    auto app = listed(apps, copy);
    ASSERT_TRUE(app);
    // The id now names a process that started at another time: not ours.
    app->startTicks += 1;
    // The start in the record is compared with that of the running process before any signal is
    // sent. One tick of difference is enough to leave the process alone, which guards against an
    // id reused since the list was made.
    EXPECT_EQ(apps.end({*app}, 0.2), orlen::RunningApps::Ending::nothing);
    EXPECT_TRUE(copy.alive());
    EXPECT_TRUE(apps.list(copy.id + "x").empty()) << "the id must match whole";
}

TEST(RunningApps, ReadsTheLaunchMarkAndTheStart) {
    using std::string_literals::operator""s;
    // A process environment separates its entries with zero bytes. The s suffix keeps them in the
    // string; a plain literal would be cut off at the first one.
    const auto env = "HOME=/root\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.gnome.Settings.desktop\0X=1\0"s;
    EXPECT_TRUE(orlen::RunningApps::launchedFrom(env, "org.gnome.Settings"));
    EXPECT_FALSE(orlen::RunningApps::launchedFrom(env, "Settings")) << "a whole name after the slash";
    EXPECT_FALSE(orlen::RunningApps::launchedFrom(env, "org.gnome"));
    // The variable name must match up to its equals sign, so a longer name that begins the same
    // way is not the mark. The next case has extra text in front, so the name must also stand at
    // the start of an entry.
    EXPECT_FALSE(orlen::RunningApps::launchedFrom("GIO_LAUNCHED_DESKTOP_FILE_PID=4\0"s, "org.gnome.Settings"));
    EXPECT_FALSE(orlen::RunningApps::launchedFrom("NOT_GIO_LAUNCHED_DESKTOP_FILE=/a/org.gnome.Settings.desktop\0"s,
                                                  "org.gnome.Settings"));
    EXPECT_FALSE(orlen::RunningApps::launchedFrom(env, ""));

    // The program name here contains spaces and parentheses, so counting fields from the left
    // would go wrong. After the last parenthesis the state S is field 3 of the line, and the start
    // time, field 22, is the 20th value from there: 987654.
    const std::string stat = "4242 (a) b (c)) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 1000 50";
    EXPECT_EQ(orlen::RunningApps::startTicks(stat), 987654u) << "fields after the name's last parenthesis";
    // A line that ends before the start field, or has no parenthesised name, gives no value, not a
    // zero that could pass for a real start time.
    EXPECT_EQ(orlen::RunningApps::startTicks("4242 (a) S 1 2"), std::nullopt);
    EXPECT_EQ(orlen::RunningApps::startTicks("no name"), std::nullopt);
}
