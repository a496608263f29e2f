#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Ledger/MacLedger.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerDocument.hpp"
#include "MediaLedger/LedgerOwnership.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/WindowTracker.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Shell/AppNotifications.hpp"
#include "Shell/OrlenLinkRouter.hpp"
#include "App/AppGraph.hpp"
#include "App/OrlenApp.hpp"
#include "ChannelKeys/RemoteSituation.hpp"
#include "Commands/MenuBar.hpp"
#include "Shell/Scenes.hpp"
#include "Shell/WindowMemory.hpp"
#include "Support/SupportSettings.hpp"
#include "App/UpNextBinding.hpp"
#include "Playback/PlaybackQualityLog.hpp"
#include "RemoteHost/RemoteLog.hpp"
#include "SiriRemote/SiriRemoteWizardView.hpp"
#include "support/LoopWaits.hpp"
#include "support/LoopbackServices.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "Platform/Keychain.hpp"

extern char** environ;

namespace orlen {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
using Env = std::map<std::string, std::optional<std::string>>;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

pid_t spawn(const std::vector<std::string>& argv, const Env& extra, const fs::path& errFile) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        std::string s = *e;
        auto eq = s.find('=');
        if (eq != std::string::npos) merged[s.substr(0, eq)] = s.substr(eq + 1);
    }
    for (auto& [k, v] : extra) {
        if (v) merged[k] = *v;
        else merged.erase(k);
    }
    std::vector<std::string> envStrings, args = argv;
    for (auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, argp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        int err = errFile.empty() ? null : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits for the child; nullopt when it is still running after `seconds`.
std::optional<int> waitExit(pid_t pid, double seconds) {
    auto start = Clock::now();
    for (;;) {
        int status = 0;
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (w < 0 || since(start) > seconds) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string slurp(const fs::path& p) { return AtomicFile::read(p).value_or(""); }

// A display of this test's own, with a window manager, so window sizes and
// input never meet another test's windows.
test::PrivateDisplay& display() {
    static test::PrivateDisplay d;
    return d;
}

// A Quick Player whose controllers are not shown (closing the last window
// then keeps the application running), until `shown` is cleared.
struct HiddenQuickPlayer : QuickPlayerLaunch {
    std::vector<bool> shown{false};
    bool launchFinished() override { return false; }
    void afterFirstPixels(std::function<void()> work) override { work(); }
    std::vector<bool> controllersShown() override { return shown; }
};

// Steps an in-process application takes as their moments come: each step's
// condition is checked on the main loop, and its action runs once the condition
// holds (the steps one after the other). A step whose condition has not come
// by the ceiling runs anyway, so a stuck sequence ends instead of hanging.
class Steps {
public:
    struct Step {
        std::function<bool()> when;
        std::function<void()> then;
    };
    explicit Steps(std::vector<Step> steps, double ceiling = 30) : steps_(std::move(steps)), ceiling_(ceiling) {}
    void start() {
        stepStarted_ = Clock::now();
        timer_ = MainQueue::every(0.01, [this] {
            while (next_ < steps_.size()) {
                bool late = since(stepStarted_) > ceiling_;
                if (!late && !steps_[next_].when()) break;
                if (late) lateSteps_.push_back(next_);
                steps_[next_++].then();
                stepStarted_ = Clock::now();
            }
            return next_ < steps_.size();
        });
    }
    ~Steps() { timer_.cancel(); }
    // The steps whose conditions never came.
    const std::vector<size_t>& late() const { return lateSteps_; }

private:
    std::vector<Step> steps_;
    double ceiling_;
    size_t next_ = 0;
    Clock::time_point stepStarted_;
    std::vector<size_t> lateSteps_;
    MainQueue::Timer timer_;
};

bool shown(Gtk::Window* window) { return window && window->get_visible() && window->get_mapped(); }

// A menu item's action and target, as a click on it activates them.
struct MenuItemAction {
    std::string action;
    Glib::VariantBase target;
};

// The first item labelled `label` in `model`, its sections and submenus.
std::optional<MenuItemAction> findMenuItem(const Glib::RefPtr<Gio::MenuModel>& model, const std::string& label) {
    if (!model) return std::nullopt;
    using Attribute = Gio::MenuModel::Attribute;
    auto text = [&](int i, Attribute a) -> std::optional<std::string> {
        auto v = model->get_item_attribute(i, a, Glib::VariantType("s"));
        if (!v) return std::nullopt;
        return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get();
    };
    for (int i = 0; i < model->get_n_items(); ++i) {
        auto action = text(i, Attribute::ACTION);
        if (action && text(i, Attribute::LABEL) == label)
            return MenuItemAction{*action, model->get_item_attribute(i, Attribute::TARGET, Glib::VariantType("*"))};
        for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU})
            if (auto found = findMenuItem(model->get_item_link(i, link), label)) return found;
    }
    return std::nullopt;
}

class PlayerWindows : public ::testing::Test {
protected:
    // How long the real program may take to show its window: a start costs
    // a few seconds alone and several times that on a loaded machine; a
    // passing test waits no longer for a generous ceiling.
    static constexpr double kStart = 60;
    static void SetUpTestSuite() {
        if (access("/usr/bin/Xvfb", X_OK) == 0 && access("/usr/bin/openbox", X_OK) == 0 &&
            std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            display().start();
    }
    static void TearDownTestSuite() { display().stop(); }

    void SetUp() override {
        if (display().name().empty()) GTEST_SKIP() << "needs Xvfb, openbox and a D-Bus session (scripts/test)";
        folder = test::freshFolder("player");
        env = test::instanceEnv(folder);
        test::keepLaunchServicesOnLoopback(preferences.standardStore());  // for the in-process applications
        env["DISPLAY"] = display().name();
        env["GDK_BACKEND"] = "x11";
        env["WAYLAND_DISPLAY"] = std::nullopt;
        env["ORLEN_MAXLIFE"] = "60";
    }
    void TearDown() override {
        if (pid > 0 && !exited) {
            kill(-pid, SIGKILL);
            waitExit(pid, 5);
        }
    }

    // The application object in this test process, on this test's display, as a
    // test instance: the entry's environment is read again, as the
    // application's entry reads it once the run's variables are set.
    void runInThisProcess() {
        setenv("DISPLAY", display().name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("ORLEN_VERIFY_TESTRUN", "1", 1);
        environment = Environment::current();
    }

    void launch() {
        errFile = folder / "player.err";
        started = Clock::now();
        exited = false;
        pid = spawn({test::playerBinary().string()}, env, errFile);
    }
    // The ordinary quit's will-terminate observers ran.
    bool quitRan() const { return log().find(OrlenApp::quitLine) != std::string::npos; }
    std::optional<int> finish(double seconds) {
        auto status = waitExit(pid, seconds);
        exited = status.has_value();
        return status;
    }
    std::string log() const { return slurp(errFile); }
    bool waitForLog(const std::string& needle, double seconds) {
        return test::pollFor([&] { return log().find(needle) != std::string::npos; }, seconds);
    }
    // The visible windows of the player titled exactly `title`.
    std::vector<std::string> windows(const std::string& title, double wait = 0) {
        auto start = Clock::now();
        for (;;) {
            auto r = display().xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
            std::vector<std::string> ids;
            std::istringstream in(r.out);
            // The search's filters are loose: check owner and title one by one.
            for (std::string line; std::getline(in, line);) {
                if (line.empty()) continue;
                auto owner = display().xdotool({"getwindowpid", line});
                auto name = display().xdotool({"getwindowname", line});
                if (std::atoi(owner.out.c_str()) == pid && name.out == title + "\n") ids.push_back(line);
            }
            if (!ids.empty() || since(start) >= wait) return ids;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::pair<int, int> size(const std::string& window) {
        auto r = display().xdotool({"getwindowgeometry", "--shell", window});
        int w = 0, h = 0;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
        }
        return {w, h};
    }
    // org.gtk.Actions on the player's own bus name.
    test::ProcessResult action(const std::string& name, const std::string& parameter) {
        EnvMap instance;
        for (auto& [k, v] : env)
            if (v) instance[k] = *v;
        std::string id = OrlenApp::applicationID(instance);
        std::string path = "/" + id;
        for (auto& c : path)
            if (c == '.') c = '/';
        return test::run({"/usr/bin/gdbus", "call", "--session", "--dest", id, "--object-path", path, "--method",
                          "org.gtk.Actions.Activate", name, parameter, "{}"},
                         {}, 10);
    }

    fs::path folder, errFile;
    Env env;
    // What the process entry would make for an application run in this process,
    // with preferences of the test's own: what one application stores (the
    // remote switched on by the pairing menu) never reaches the next one.
    NotificationCenter notifications;
    WindowTracker tracker{notifications};
    PreferenceStores preferences{test::freshFolder("preferences"), Defaults::Mode::File, notifications};
    EnvMap environment = Environment::current();
    // A test instance's account: the gate stays shut.
    test::TestAccount account{preferences.standardStore(), notifications, {.open = false}};
    EntryServices entry{notifications, tracker, preferences,
                        environment,   std::make_shared<MemoryKeychain>(), &account.kit};
    pid_t pid = -1;
    bool exited = false;
    Clock::time_point started;
};

TEST_F(PlayerWindows, MainWindowMapsAtItsSizeAndSigtermQuitsInOrder) {
    env["ORLEN_VERIFY_MODALQUIT"] = "true";  // not "1": the probe stays off
    launch();
    auto main = windows("Orlen", kStart);
    ASSERT_EQ(main.size(), 1u) << log();
    EXPECT_EQ(size(main[0]), std::make_pair(1180, 760));

    // The window manager cannot make it smaller than the content's minimum.
    display().xdotool({"windowsize", "--sync", main[0], "500", "300"}, 3);
    // The manager's answer to the request: the window at its smallest allowed size.
    auto start = Clock::now();
    std::pair<int, int> now = size(main[0]);
    while ((now.first < 900 || now.second < 560) && since(start) < 30) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = size(main[0]);
    }
    auto [w, h] = now;
    EXPECT_GE(w, 900);
    EXPECT_GE(h, 560);

    // How fast the quit is belongs to the quit benchmark; here only that it
    // ends, in order, by itself.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    auto status = finish(test::waitCeiling);
    ASSERT_TRUE(status) << log();
    EXPECT_EQ(*status, 0) << log();
    EXPECT_TRUE(quitRan()) << "the will-terminate observers did not run\n" << log();
    auto text = log();
    EXPECT_NE(text.find("ORLEN_QUIT: SIGTERM received; quitting the ordinary way so television mode and its sound are "
                        "given back"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("still running"), std::string::npos) << text;
    EXPECT_EQ(text.find("ORLEN_LAUNCH: no window"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(folder / "home/.local/state/Orlen Player/Logs/modal-quit-probe.log"));
}

TEST_F(PlayerWindows, AQuitThatNeverCompletesEndsAtTheCeiling) {
    env["ORLEN_VERIFY_QUITHANG"] = "1";
    launch();
    ASSERT_EQ(windows("Orlen", kStart).size(), 1u) << log();
    auto sent = Clock::now();
    kill(pid, SIGTERM);
    auto status = finish(20);
    double took = since(sent);
    ASSERT_TRUE(status) << log();
    EXPECT_EQ(*status, 0);
    // Never before the ceiling; a loaded machine may end it later, and the
    // wait above bounds that.
    EXPECT_GT(took, 9.5);
    EXPECT_NE(log().find("ORLEN_QUIT: still running 10 s after SIGTERM; exiting"), std::string::npos) << log();
    EXPECT_FALSE(quitRan()) << "the ceiling ran the ordinary quit's observers";
}

TEST_F(PlayerWindows, ModalQuitProbeClosesItsDialogFirst) {
    env["ORLEN_VERIFY_MODALQUIT"] = "1";
    launch();
    ASSERT_TRUE(waitForLog("ORLEN_QUIT: probe dialog open", kStart)) << log();
    // The probe's notice is a kit card over the main window.
    ASSERT_EQ(windows("Orlen", kStart).size(), 1u) << log();
    kill(pid, SIGTERM);
    auto status = finish(test::waitCeiling);
    ASSERT_TRUE(status) << log();
    EXPECT_EQ(*status, 0);
    auto text = log();
    auto at = [&](const std::string& s) { return text.find(s); };
    EXPECT_NE(at("ORLEN_QUIT: closing the open dialog \"TEST: modal quit probe\" first"), std::string::npos) << text;
    EXPECT_LT(at("ORLEN_QUIT: closing the open dialog"), at("ORLEN_QUIT: probe dialog closed")) << text;
    EXPECT_TRUE(quitRan()) << log();

    std::ifstream report(folder / "home/.local/state/Orlen Player/Logs/modal-quit-probe.log");
    std::vector<std::string> steps;
    double last = 0;
    for (std::string line; std::getline(report, line);) {
        auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        double when = std::stod(line.substr(0, space));
        EXPECT_GE(when, last);
        EXPECT_GT(when, 1.7e9);
        last = when;
        steps.push_back(line.substr(space + 1));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"probe dialog open", "SIGTERM received", "closing the open dialog",
                                               "terminating"}));
}

TEST_F(PlayerWindows, HeadlessMeansExactlyOne) {
    struct Row {
        const char* value;
        bool window;
        // Past the 2 s window check; with a window, long enough for a loaded
        // display to put it up before the quit.
        const char* quitAfter;
    };
    for (auto row : {Row{"1", false, "3"}, Row{"1 ", true, "15"}}) {
        SetUp();
        env["ORLEN_VERIFY_HEADLESS"] = row.value;
        env["ORLEN_BENCH_QUIT_AFTER"] = row.quitAfter;
        launch();
        // Watch for the main window for as long as the process runs: the bench
        // quit ends it after the 2 s window check.
        bool sawWindow = false;
        std::optional<int> status;
        for (auto begun = Clock::now(); since(begun) < 60;) {
            bool up = !windows("Orlen").empty();  // seen while the process ran
            sawWindow = sawWindow || up;
            if ((status = finish(0)) || (sawWindow && row.window)) break;
        }
        if (!status) status = finish(60);
        EXPECT_EQ(sawWindow, row.window) << "ORLEN_VERIFY_HEADLESS=\"" << row.value << "\"";
        ASSERT_TRUE(status) << log();
        EXPECT_EQ(*status, 0) << log();
        EXPECT_TRUE(quitRan()) << "the bench quit skipped the ordinary quit\n" << log();
        EXPECT_EQ(log().find("ORLEN_LAUNCH: no window"), std::string::npos) << log();
    }
}

TEST_F(PlayerWindows, WizardsAreSingleWindowsAndSettingsAndQuitAreShortcuts) {
    launch();
    auto main = windows("Orlen", kStart);
    ASSERT_EQ(main.size(), 1u) << log();
    for (int i = 0; i < 2; ++i) {
        auto r = action("open-window", "[<'clamshell-wizard'>]");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    action("open-window", "[<'siri-remote-wizard'>]");
    EXPECT_EQ(windows("Clamshell Mode", test::waitCeiling).size(), 1u);
    EXPECT_EQ(windows("Apple TV Remote", test::waitCeiling).size(), 1u);

    display().xdotool({"windowactivate", "--sync", main[0]}, test::waitCeiling);
    display().xdotool({"key", "--clearmodifiers", "ctrl+comma"});
    EXPECT_EQ(windows("Settings", test::waitCeiling).size(), 1u) << log();

    display().xdotool({"key", "--clearmodifiers", "ctrl+q"});
    auto status = finish(test::waitCeiling);
    ASSERT_TRUE(status) << log();
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(quitRan()) << log();
}

// The application menu's Apple TV remote items, chosen as a click chooses
// them: the item's own action and target, read from the menu bar's model.
// Pair opens the wizard window and begins pairing; Give Back brings the same
// window forward and begins the give-back.
TEST_F(PlayerWindows, AppleTVRemoteMenuItemsOpenTheWizardAndBegin) {
    runInThisProcess();
    // The hub's Bluetooth calls go to this test's own bus, where no BlueZ runs.
    const char* systemBus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::optional<std::string> savedSystemBus = systemBus ? std::optional<std::string>(systemBus) : std::nullopt;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"), 1);

    OrlenApp app({"orlen-player"}, entry, [](int) {});
    auto menuItem = [&](const std::string& label) { return app.menuBar() ? findMenuItem(app.menuBar()->model(), label) : std::nullopt; };
    auto choose = [&](const MenuItemAction& item) {
        ASSERT_EQ(item.action.rfind("app.", 0), 0u) << item.action;
        app.application()->activate_action(item.action.substr(4), item.target);
    };
    auto stage = [&] { return app.graph()->siriRemote().pairing().stageName(); };
    auto wizardWindows = [&] {
        std::vector<Gtk::Window*> out;
        for (auto* w : app.application()->get_windows())
            if (w->get_title() == "Apple TV Remote") out.push_back(w);
        return out;
    };
    auto holdsWizard = [](Gtk::Widget& root) {
        std::function<bool(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
            if (dynamic_cast<SiriRemoteWizardView*>(&w)) return true;
            for (auto* c = w.get_first_child(); c; c = c->get_next_sibling())
                if (find(*c)) return true;
            return false;
        };
        return find(root);
    };

    std::string beforePair, afterPair, afterGiveBack, openedTitle;
    Gtk::Window* opened = nullptr;
    bool openedHoldsWizard = false;
    std::vector<Gtk::Window*> atEnd;
    Steps steps({
        {[&] { return shown(app.scenes().find("main")) && menuItem(RemoteSituation::pairLabel()); },
         [&] {
             beforePair = stage();
             choose(*menuItem(RemoteSituation::pairLabel()));
         }},
        {[&] { return shown(app.scenes().find(Scenes::siriRemoteWizardID)); },
         [&] {
             afterPair = stage();
             opened = app.scenes().find(Scenes::siriRemoteWizardID);
             openedTitle = opened->get_title();
             openedHoldsWizard = holdsWizard(*opened);
             if (auto item = menuItem(RemoteSituation::giveBackLabel())) choose(*item);
         }},
        {[&] { return stage() == "returning"; },
         [&] {
             afterGiveBack = stage();
             atEnd = wizardWindows();
             app.graph()->siriRemote().pairing().cancel();
             // Closing the last window quits, and leaves the application
             // inactive for the next test in this process.
             for (auto* w : app.application()->get_windows()) w->close();
         }},
        {[] { return false; }, [&] { app.terminate(); }},  // only when the last close did not quit
    });
    steps.start();
    EXPECT_EQ(app.run(), 0);
    if (savedSystemBus) setenv("DBUS_SYSTEM_BUS_ADDRESS", savedSystemBus->c_str(), 1);
    else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");

    EXPECT_TRUE(steps.late().empty()) << "step " << steps.late().front() << " never came";
    EXPECT_EQ(beforePair, "idle");
    // Without access to the remote's node the wizard asks for it first; with
    // it, it waits for the remote.
    EXPECT_TRUE(afterPair == "waitingForAccess" || afterPair == "holdButtons") << afterPair;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(openedTitle, "Apple TV Remote");
    EXPECT_TRUE(openedHoldsWizard) << "the window opened by the menu does not hold the wizard";
    EXPECT_EQ(afterGiveBack, "returning");
    EXPECT_EQ(atEnd, std::vector<Gtk::Window*>{opened}) << "Give Back opened a second wizard window";
}

TEST_F(PlayerWindows, RememberedFullScreenAndFrame) {
    // A probe instance (not a verification run) keeps its preferences in memory
    // but reads the stored ones, and window memory is not switched off.
    env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
    env["ORLEN_PROBE_WINDOWS"] = "1";
    struct Row {
        const char* prefs;
        std::pair<int, int> size;
    };
    const Row rows[] = {
        {R"({"orlen.fullscreenOnLaunch": true})", {1920, 1080}},
        {R"({"orlen.window.fullScreen": true, "orlen.fullscreenOnLaunch": "yes"})", {1920, 1080}},
        {R"({"orlen.fullscreenOnLaunch": "yes", "orlen.window.frame.OrlenMain": {"width": 1000, "height": 640}})",
         {1000, 640}},
    };
    for (auto& row : rows) {
        auto prefs = fs::path(*env["XDG_CONFIG_HOME"]) / "com.marivone.orlen/com.marivone.orlen.json";
        ASSERT_FALSE(AtomicFile::write(prefs, row.prefs));
        launch();
        auto main = windows("Orlen", kStart);
        ASSERT_EQ(main.size(), 1u) << log();
        std::pair<int, int> got;
        for (int i = 0; i < 100; ++i) {
            got = size(main[0]);
            if (got == row.size) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        EXPECT_EQ(got, row.size) << row.prefs;
        kill(pid, SIGTERM);
        ASSERT_EQ(finish(test::waitCeiling), std::optional<int>(0)) << log();
    }
}

// In this process: the application is active while one of its windows is, focus
// moving between its own windows is no change, and closing the last window quits.
TEST_F(PlayerWindows, ActiveTransitionsAndLastWindowClosed) {
    runInThisProcess();
    std::vector<std::string> events;
    auto& center = notifications;
    std::vector<NotificationCenter::Token> tokens;
    for (const char* name : {AppNotifications::didBecomeActive, AppNotifications::willResignActive,
                             AppNotifications::willTerminate})
        tokens.push_back(center.observe(name, [&events, name](const Notification&) { events.push_back(name); }));
    const std::string become = AppNotifications::didBecomeActive, resign = AppNotifications::willResignActive,
                      quit = AppNotifications::willTerminate;

    OrlenApp app({"orlen-player"}, entry, [](int) {});
    std::vector<std::string> atOpen, atSwitch, atMinimize;
    Gtk::Window* settings = nullptr;
    // The application decides on activity a moment after focus moves; a timer
    // of the same length started after the move runs after that decision.
    bool decided = false;
    MainQueue::Timer decision;
    Steps steps({
        {[&] { return !events.empty(); },
         [&] {
             atOpen = events;
             settings = app.openWindow("settings");
         }},
        {[&] {
             auto* main = app.scenes().find("main");
             return settings && settings->is_active() && !(main && main->is_active());
         },
         [&] { decision = MainQueue::after(0.1, [&] { decided = true; }); }},
        {[&] { return decided; },
         [&] {
             atSwitch = events;
             for (auto* w : app.application()->get_windows()) w->minimize();
         }},
        {[&] { return events.size() >= 2; },
         [&] {
             atMinimize = events;
             for (auto* w : app.application()->get_windows()) w->close();
         }},
        {[] { return false; }, [&] { app.terminate(); }},  // only when the last close did not quit
    });
    steps.start();
    int status = app.run();
    decision.cancel();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(steps.late().empty()) << "step " << steps.late().front() << " never came; the last: closing did not quit";
    EXPECT_EQ(atOpen, std::vector<std::string>{become});
    EXPECT_EQ(atSwitch, std::vector<std::string>{become}) << "focus moving between our windows resigned";
    EXPECT_EQ(atMinimize, (std::vector<std::string>{become, resign}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), quit);
}

// The quit closes every store before the run ends (the process entry's
// ending ends the process there, without a destructor): a window maximised a
// moment before (its frame's save still waiting for its half second), a
// setting, a followed show and an episode marked seen, and a log line queued
// just before are on disk when the ending is called, and it gets the run's
// status.
TEST_F(PlayerWindows, EverythingWrittenJustBeforeTheQuitIsOnDiskWhenTheRunEnds) {
    runInThisProcess();
    // A data folder of this test's own: the ledger starts empty in its support folder.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> savedDataHome = dataHome ? std::optional<std::string>(dataHome) : std::nullopt;
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    const fs::path support = folder / "data/Orlen";
    constexpr std::int64_t show = 4242;
    const std::string settingKey = "orlen.quit-check";
    const std::string suiteName = "com.marivone.orlen.quit-check";

    // What a second run would read back: the files as they are when the run ends.
    struct ReadBack {
        std::optional<int> status;
        std::optional<nlohmann::json> frame;
        std::optional<Defaults::Value> setting, suiteSetting;
        std::optional<ShowState> show;
        std::string log;
    } back;
    const std::string logLine = "the quit's check line " + std::to_string(getpid());
    fs::path logFile;
    const fs::path preferencesFolder = preferences.folder();
    auto readBack = [&](int status) {
        back.status = status;
        NotificationCenter quiet;
        PreferenceStores again(preferencesFolder, Defaults::Mode::File, quiet);
        back.frame = SupportSettings::windowFrame.at(WindowMemory::autosaveName).stored(again.standardStore());
        back.setting = again.standardStore().value(settingKey);
        back.suiteSetting = again.suite(suiteName).value(settingKey);
        if (auto bytes = AtomicFile::read(support / LedgerOwnership::kLocalFileName)) {
            const LedgerState state = Ledger("reader", LedgerDocument::decode(*bytes)).materialize();
            if (auto it = state.shows.find(show); it != state.shows.end()) back.show = it->second;
        }
        back.log = AtomicFile::read(logFile).value_or("");
    };

    OrlenApp app({"orlen-player"}, entry, readBack);
    auto hub = [&] { return app.scenes().find("main"); };
    bool recorded = false;
    Steps steps({
        {[&] { return shown(hub()) && app.graph(); }, [&] { hub()->maximize(); }},
        // The window manager has maximised it: the frame's save waits from now.
        {[&] { return hub()->is_maximized(); },
         [&] {
             // Within the half second the frame's save waits, the rest and the quit.
             preferences.standardStore().set(settingKey, "set at the quit");
             preferences.suite(suiteName).set(settingKey, 7);
             MacLedger& ledger = app.graph()->upNext().ledger();
             recorded = ledger.follow(show, FollowedShowSeed{"Quit Check", "netflix", std::nullopt, "test"}) &&
                        ledger.seen(show, 1, 2, std::nullopt);
             RemoteLog& log = app.graph()->playbackQualityLog().log();
             logFile = log.file();
             log.write(logLine);
             app.terminate();
         }},
    });
    steps.start();
    const int status = app.run();
    if (savedDataHome) setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(steps.late().empty()) << "step " << steps.late().front() << " never came";
    EXPECT_EQ(back.status, std::optional<int>(status)) << "the ending was not called with the run's status";
    EXPECT_TRUE(back.frame && back.frame->value("maximized", false)) << "the maximise just before the quit was not written";
    EXPECT_EQ(back.setting, std::optional<Defaults::Value>("set at the quit"));
    EXPECT_EQ(back.suiteSetting, std::optional<Defaults::Value>(7));
    ASSERT_TRUE(recorded) << app.graph()->upNext().ledger().lastLine();
    ASSERT_TRUE(back.show) << "the followed show is not in the ledger's file";
    EXPECT_TRUE(back.show->followed);
    EXPECT_EQ(back.show->lastSeenSeason, std::optional<std::int64_t>(1));
    EXPECT_EQ(back.show->lastSeenEpisode, std::optional<std::int64_t>(2));
    EXPECT_NE(back.log.find(logLine), std::string::npos) << "the queued log line was not written: " << logFile;
}

// A main window closed while another window stays open is made anew on the
// next activation (a second launch), and its content's appear action runs again.
TEST_F(PlayerWindows, ReopenMakesANewMainWindow) {
    runInThisProcess();
    int appeared = 0, disappeared = 0;
    OrlenApp app({"orlen-player"}, entry, [](int) {});
    app.lifeCycle().mainContentAppeared.connect([&] { ++appeared; });
    app.lifeCycle().mainContentDisappeared.connect([&] { ++disappeared; });
    Gtk::Window* first = nullptr;
    Gtk::Window* second = nullptr;
    bool closedFirst = false, quitEarly = false;
    Steps steps({
        {[&] { return appeared == 1 && shown(app.scenes().find("main")); },
         [&] {
             first = app.scenes().find("main");
             app.openWindow("settings");
             if (first) first->close();
             closedFirst = app.scenes().find("main") == nullptr;
         }},
        {[&] { return disappeared == 1; },
         [&] {
             quitEarly = app.application()->get_windows().empty();
             app.application()->activate();
         }},
        {[&] { return appeared == 2 && shown(app.scenes().find("main")); },
         [&] {
             second = app.scenes().find("main");
             app.terminate();
         }},
    });
    steps.start();
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(steps.late().empty()) << "step " << steps.late().front() << " never came";
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(closedFirst);
    EXPECT_FALSE(quitEarly) << "the settings window was closed with the main window";
    ASSERT_NE(second, nullptr) << "no main window after the reopen";
    EXPECT_EQ(appeared, 2);
    EXPECT_EQ(disappeared, 1);
}

// Work of the application's that comes due once the quit has begun runs in
// the turns after the main loop has ended: a scene it asks for, open or not,
// is not given (the main window is not brought back, Settings is never added
// to an application past its shutdown).
TEST_F(PlayerWindows, NoSceneOpensOnceTheQuitHasBegun) {
    runInThisProcess();
    OrlenApp app({"orlen-player"}, entry, [](int) {});
    Gtk::Window* main = nullptr;
    std::map<std::string, std::optional<Gtk::Window*>> answers;
    app.lifeCycle().willTerminate.connect([&] {
        MainQueue::post([&] {
            for (const char* id : {Scenes::mainID, Scenes::settingsID}) answers[id] = app.openWindow(id);
        });
    });
    Steps steps({{[&] { return shown(app.scenes().find(Scenes::mainID)); },
                  [&] {
                      main = app.scenes().find(Scenes::mainID);
                      app.terminate();
                  }}});
    steps.start();
    EXPECT_EQ(app.run(), 0);
    ASSERT_TRUE(steps.late().empty()) << "the main window never showed";
    ASSERT_NE(main, nullptr);
    for (const char* id : {Scenes::mainID, Scenes::settingsID}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(answers[id].has_value()) << "the work due after the quit never ran";
        EXPECT_EQ(*answers[id], nullptr);
    }
    EXPECT_EQ(app.scenes().find(Scenes::settingsID), nullptr);
}

// With a Quick Player that is not shown, closing the last window does not quit:
// the application runs on as an accessory, and becomes regular again with a window.
TEST_F(PlayerWindows, AccessoryWithoutWindows) {
    runInThisProcess();
    HiddenQuickPlayer quickPlayer;
    using Policy = SwitcherGate::Policy;
    OrlenApp app({"orlen-player"}, entry, [](int) {}, &quickPlayer, std::make_shared<ManualTimeline>());
    std::optional<Policy> withWindow, withoutWindow, reopened;
    bool running = false;
    // Every window closes as soon as the main one shows, well inside the
    // launch's window check: the check runs on a time line of the test's own
    // that never moves, so only the test's activation brings a window back.
    Steps steps({
        {[&] { return shown(app.scenes().find("main")) && app.activationPolicy() == Policy::regular; },
         [&] {
             withWindow = app.activationPolicy();
             for (auto* w : app.application()->get_windows()) w->close();
         }},
        {[&] { return app.application()->get_windows().empty() && app.activationPolicy() == Policy::accessory; },
         [&] {
             running = true;
             withoutWindow = app.activationPolicy();
             app.application()->activate();
         }},
        {[&] { return shown(app.scenes().find("main")) && app.activationPolicy() == Policy::regular; },
         [&] {
             reopened = app.activationPolicy();
             quickPlayer.shown.clear();
             app.terminate();
         }},
    });
    steps.start();
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(running) << "closing the last window quit while a Quick Player was hidden";
    EXPECT_EQ(withWindow, Policy::regular);
    EXPECT_EQ(withoutWindow, Policy::accessory);
    EXPECT_EQ(reopened, Policy::regular);
}

// No window 2 s after launch: one reopen in the background brings the main window.
TEST_F(PlayerWindows, WindowCheckReopensInTheBackground) {
    runInThisProcess();
    HiddenQuickPlayer quickPlayer;
    std::vector<std::string> lines;
    Log::setSink([](std::string_view l, void* self) { static_cast<std::vector<std::string>*>(self)->emplace_back(l); },
                 &lines);
    // The check's 2 s pass when the test says, however long the launch takes.
    auto checks = std::make_shared<ManualTimeline>();
    OrlenApp app({"orlen-player"}, entry, [](int) {}, &quickPlayer, checks);
    bool tried = false, closed = false, back = false, activeAfter = true;
    const std::string asked = "ORLEN_LAUNCH: no window 2 s after launch; asking for a reopen in the background";
    // The launch's window is closed as soon as it shows; once the check is
    // armed its 2 s pass; then the test waits for the reopened window, as long
    // as a loaded machine takes (30 s at most).
    const auto start = std::chrono::steady_clock::now();
    auto t1 = MainQueue::every(0.02, [&] {
        auto* main = app.scenes().find("main");
        if (!tried) {
            if (!main || !main->get_visible()) return true;
            for (auto* w : app.application()->get_windows()) w->close();
            tried = true;
            closed = app.application()->get_windows().empty();
            return closed;
        }
        if (checks->waiting() == 0) return true;
        checks->advance(AppDelegate::Options{}.windowCheckDelay);
        return false;
    });
    auto t2 = MainQueue::every(0.05, [&] {
        auto* main = app.scenes().find("main");
        back = closed && main && main->get_visible() && std::count(lines.begin(), lines.end(), asked) > 0;
        if (!back && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) return true;
        activeAfter = app.isActive();
        quickPlayer.shown.clear();
        app.terminate();
        return false;
    });
    EXPECT_EQ(app.run(), 0);
    Log::setSink(nullptr, nullptr);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(back);
    EXPECT_FALSE(activeAfter) << "the background reopen brought the window forward";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), asked), 1);
    for (auto* t : {&t1, &t2}) t->cancel();
}

// The life limit of a test instance whose quit never completes: the polite
// quit comes after the limit, the watchdog ends the process 20 s later.
TEST_F(PlayerWindows, LifeLimitWatchdogEndsAHeldQuit) {
    env["ORLEN_MAXLIFE"] = "1";
    env["ORLEN_VERIFY_QUITHANG"] = "1";
    launch();
    auto status = finish(90);
    double took = since(started);
    ASSERT_TRUE(status) << log();
    EXPECT_EQ(*status, 0) << log();
    EXPECT_GT(took, 20.5);
    EXPECT_LT(took, 60.0);
    auto text = log();
    auto at = [&](const std::string& s) { return text.find(s); };
    EXPECT_NE(at("ORLEN_VERIFY: this instance ends itself in 1 s"), std::string::npos) << text;
    EXPECT_LT(at("ORLEN_VERIFY: this instance ends itself in 1 s"),
              at("ORLEN_VERIFY: max life reached, quitting so no test window is left behind"))
        << text;
    EXPECT_LT(at("ORLEN_VERIFY: max life reached"),
              at("ORLEN_VERIFY: watchdog at 21 s; the polite quit never ran, exiting cleanly"))
        << text;
    EXPECT_NE(at("ORLEN_VERIFY: watchdog at 21 s"), std::string::npos) << text;
    EXPECT_FALSE(quitRan()) << "the watchdog ran the ordinary quit's observers";
}

// The start-up work's reports from the real program: the warm plans at once,
// nothing for a value that is not "1", and nothing at all while the settings
// render is asked for.
TEST_F(PlayerWindows, StartupWorkWritesItsReports) {
    // The reports go to /tmp by name: each run checks the file's change.
    const fs::path report = "/tmp/orlen-warmplan.txt";
    struct Row {
        const char* warmplan;
        const char* settingsRender;
        bool written;
    } rows[] = {{"1", nullptr, true}, {"true", nullptr, false}, {"1", "general", false}};
    for (auto& row : rows) {
        SetUp();
        fs::remove(report);
        env["ORLEN_VERIFY_WARMPLAN"] = row.warmplan;
        // The render's pictures go into the run's own folder.
        if (row.settingsRender) env["ORLEN_VERIFY_SETTINGS_RENDER"] = (folder / row.settingsRender).string();
        launch();
        ASSERT_EQ(windows("Orlen", kStart).size(), 1u) << log();
        // The appear action has run once the life limit is armed (or, for
        // the settings render, once the window is up and the loop went round).
        if (!row.settingsRender) {
            ASSERT_TRUE(waitForLog("ORLEN_VERIFY: this instance ends itself in 60 s", kStart)) << log();
        }
        kill(pid, SIGTERM);
        ASSERT_EQ(finish(15), std::optional<int>(0)) << log();
        EXPECT_EQ(fs::exists(report), row.written) << row.warmplan << " " << (row.settingsRender ? "render" : "");
        if (row.written) {
            EXPECT_EQ(slurp(report),
                      "active=disneyplus wanted=marvel,netflix,pixar,hulu,hbomax -> netflix,hbomax\n"
                      "active=netflix present=disneyplus wanted=marvel,netflix,pixar -> \n"
                      "active=netflix wanted=marvel,pixar -> marvel\n"
                      "state=done\n");
            EXPECT_EQ(fs::status(report).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }
        if (row.settingsRender) {
            EXPECT_EQ(log().find("ends itself in"), std::string::npos) << log();
        }
        fs::remove(report);
    }
}

// "Always Open in Full Screen" switched in one process is on in the next, and
// that launch opens the main window in full screen.
TEST_F(PlayerWindows, AlwaysOpenInFullScreenAcrossTwoProcesses) {
    // A user's own copy (its preferences are written), on this test's folders.
    env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
    env["ORLEN_SUPPORT_DIR"] = std::nullopt;
    env["ORLEN_MAXLIFE"] = std::nullopt;
    auto describe = [&] {
        return test::run({"/usr/bin/gdbus", "call", "--session", "--dest", "com.marivone.orlen", "--object-path",
                          "/com/marivone/orlen", "--method", "org.gtk.Actions.Describe", "fullscreen-on-launch"},
                         {}, 10);
    };
    launch();
    auto main = windows("Orlen", kStart);
    ASSERT_EQ(main.size(), 1u) << log();
    EXPECT_NE(describe().out.find("[<false>]"), std::string::npos) << describe().out << describe().err;
    auto r = test::run({"/usr/bin/gdbus", "call", "--session", "--dest", "com.marivone.orlen", "--object-path",
                        "/com/marivone/orlen", "--method", "org.gtk.Actions.Activate", "fullscreen-on-launch", "[]",
                        "{}"},
                       {}, 10);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(describe().out.find("[<true>]"), std::string::npos) << describe().out;
    kill(pid, SIGTERM);
    ASSERT_EQ(finish(15), std::optional<int>(0)) << log();

    launch();
    main = windows("Orlen", kStart);
    ASSERT_EQ(main.size(), 1u) << log();
    EXPECT_NE(describe().out.find("[<true>]"), std::string::npos) << describe().out << log();
    std::pair<int, int> got;
    for (auto begun = Clock::now(); since(begun) < 15; std::this_thread::sleep_for(std::chrono::milliseconds(30)))
        if ((got = size(main[0])) == std::make_pair(1920, 1080)) break;
    EXPECT_EQ(got, std::make_pair(1920, 1080)) << "the launch did not open in full screen";
    kill(pid, SIGTERM);
    ASSERT_EQ(finish(15), std::optional<int>(0)) << log();
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// The link notice over the hub's window: a second notice takes the first's
// place at once and stays its own full 4 s (the first's timer leaves it be).
TEST_F(PlayerWindows, LinkNoticeReplacesTheOlderAndLastsFourSeconds) {
    runInThisProcess();
    OrlenApp app({"orlen-player"}, entry, [](int) {});
    OrlenLinkRouter::Owners owners;
    owners.layer = [&app]() -> Gtk::Overlay* { return app.graph() ? app.graph()->topLayer() : nullptr; };
    OrlenLinkRouter::Setup setup;
    setup.logFile = folder / "links.log";
    OrlenLinkRouter router(std::move(owners), notifications, std::make_shared<ManualClock>(), std::move(setup));
    Gtk::Widget* first = nullptr;
    Gtk::Widget* second = nullptr;
    bool firstDetached = false, secondTargetable = true;
    Clock::time_point secondShown;
    double secondLasted = 0;
    Steps steps({
        {[&] { return app.graph() && app.graph()->topLayer(); },
         [&] {
             router.showNotice("Orlen could not open that link", "first");
             first = router.notice();
         }},
        {[&] { return first && first->get_mapped(); },
         [&] {
             secondShown = Clock::now();
             router.showNotice("Orlen could not open that link", "<b>second</b>");
             second = router.notice();
             // One card, and it is the second's (the new card may take the
             // first's freed address, so its text tells them apart).
             int cards = 0;
             bool secondText = false;
             std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
                 if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && label->get_text() == "<b>second</b>")
                     secondText = true;
                 for (auto* child = w.get_first_child(); child; child = child->get_next_sibling()) find(*child);
             };
             for (auto* child = app.graph()->topLayer()->get_first_child(); child; child = child->get_next_sibling())
                 if (child->has_css_class("orlen-link-notice")) {
                     ++cards;
                     find(*child);
                 }
             firstDetached = second && cards == 1 && secondText;
             secondTargetable = second && second->get_can_target();
         }},
        {[&] { return !router.notice(); },
         [&] {
             secondLasted = since(secondShown);
             app.terminate();
         }},
    });
    steps.start();
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(steps.late().empty()) << "step " << steps.late().front() << " never came";
    EXPECT_TRUE(firstDetached);
    EXPECT_FALSE(secondTargetable) << "the notice takes the pointer";
    EXPECT_GE(secondLasted, 4.0);
    const std::string logged = slurp(folder / "links.log");
    EXPECT_NE(logged.find("notice: Orlen could not open that link (<b>second</b>)"), std::string::npos) << logged;
}

// "orlen" links on the real program: a cold start by two links with the
// probe's own links sent over the bus, a second process handing over links
// with characters outside the address alphabet, and `gio open` through a
// desktop entry in this test's own folders.
TEST_F(PlayerWindows, LinksColdStartHandOverAndDesktopEntry) {
    const fs::path report = folder / "home/.local/share/Orlen/links-probe.txt";
    const fs::path linksLog = folder / "home/.local/share/Orlen/links.log";
    fs::remove(report);
    env["ORLEN_PROBE_LINKS"] = "orlen://channel/Netflix orlen://channel/not-a-real-channel orlen://dropbox-auth?code=x&state=y";
    errFile = folder / "player.err";
    exited = false;
    pid = spawn({test::playerBinary().string(), "orlen://channel/spotify", "orlen://home"}, env, errFile);
    // A cold start shows the hub like any launch.
    ASSERT_EQ(windows("Orlen", kStart).size(), 1u) << log();
    auto waitFor = [&](const fs::path& file, const std::string& needle, double seconds) {
        return test::pollFor([&] { return slurp(file).find(needle) != std::string::npos; }, seconds);
    };
    ASSERT_TRUE(waitFor(report, "state=done", 40)) << slurp(report) << log();
    const std::string probe = slurp(report);
    EXPECT_EQ(probe.rfind("pid=" + std::to_string(pid) + " coldQueued=2\n", 0), 0u) << probe;
    EXPECT_NE(probe.find("after=cold active=none channelsRoom=true windows=1 gtkmm__GtkApplicationWindow[Orlen]visible\n"), std::string::npos) << probe;

    // The log without its time stamps.
    auto events = [&] {
        std::vector<std::string> out;
        std::istringstream in(slurp(linksLog));
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(line.size() > 21 && line[4] == '-' && line[10] == 'T' && line[19] == 'Z') << line;
            out.push_back(line.substr(21));
        }
        return out;
    };
    auto seen = events();
    auto at = [&](const std::string& line) {
        return std::find(seen.begin(), seen.end(), line) - seen.begin();
    };
    const auto queuedSpotify = at("queued orlen://channel/spotify until the window is up");
    const auto queuedHome = at("queued orlen://home until the window is up");
    const auto openedSpotify = at("opened orlen://channel/spotify active=spotify channelsRoom=true");
    const auto openedHome = at("opened orlen://home active=none channelsRoom=true");  // home leaves the channel
    const auto end = static_cast<long>(seen.size());
    EXPECT_TRUE(queuedSpotify < queuedHome && queuedHome < openedSpotify && openedSpotify < openedHome && openedHome < end)
        << ::testing::PrintToString(seen);
    const auto refused = at("refused orlen://channel/Netflix: \"Netflix\" is not a channel id");
    ASSERT_LT(refused + 1, end) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[refused + 1], "notice: Orlen could not open that link (\"Netflix\" is not a channel id)");
    const auto missing = at("no channel not-a-real-channel for orlen://channel/not-a-real-channel");
    ASSERT_LT(missing + 1, end) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[missing + 1],
              "notice: Orlen has no channel called \u201Cnot-a-real-channel\u201D (Press Ctrl+K to see the channels it has.)");
    // A link for another owner is only logged.
    EXPECT_EQ(seen.back(), "dropbox-auth link left to its owner") << ::testing::PrintToString(seen);

    // A second process hands its links over exactly as typed.
    auto second = test::run({test::playerBinary().string(), "orlen://channel/net flix", "orlen://channel/net`x`"}, env, 30);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(waitFor(linksLog, "refused orlen://channel/net`x`: carries escaped characters", 15)) << slurp(linksLog);
    EXPECT_NE(slurp(linksLog).find("refused orlen://channel/net flix: carries escaped characters"), std::string::npos);

    // `gio open` finds the program through a desktop entry claiming the scheme.
    const fs::path data = folder / "home/.local/share", config = folder / "home/.config";
    fs::create_directories(data / "applications");
    AtomicFile::write(data / "applications/orlen-links-test.desktop",
                      "[Desktop Entry]\nType=Application\nName=Orlen Player\nExec=" + test::playerBinary().string() +
                          " %U\nMimeType=x-scheme-handler/orlen;\nNoDisplay=true\n");
    AtomicFile::write(config / "mimeapps.list", "[Default Applications]\nx-scheme-handler/orlen=orlen-links-test.desktop\n");
    auto gioEnv = env;
    gioEnv["XDG_DATA_DIRS"] = data.string() + ":/usr/share";
    auto gio = test::run({"/usr/bin/gio", "open", "orlen://channel/netflix"}, gioEnv, 30);
    EXPECT_EQ(gio.status, 0) << gio.err;
    EXPECT_TRUE(waitFor(linksLog, "opened orlen://channel/netflix active=netflix channelsRoom=true", 20)) << slurp(linksLog);

    kill(pid, SIGTERM);
    EXPECT_EQ(finish(15), std::optional<int>(0)) << log();
    fs::remove(report);
}

// The keyboard alone, through the window manager: Settings opens with
// Ctrl+comma and closes with Escape and with Ctrl+W; a Quick Player a second
// launch opened closes with Ctrl+W; Ctrl+W leaves the main window alone.
// A suite of its own: the window tests' processes keep their grouping.
class KeyboardWalk : public PlayerWindows {};

TEST_F(KeyboardWalk, TheKeyboardAloneClosesSettingsAndTheQuickPlayer) {
#ifndef ORLEN_WALK_CLIP
    GTEST_SKIP() << "no generated clip (ffmpeg missing)";
#else
    launch();
    auto main = windows("Orlen", kStart);
    ASSERT_EQ(main.size(), 1u) << log();
    auto key = [](const std::string& chord) { display().xdotool({"key", "--clearmodifiers", chord}); };
    auto activate = [](const std::string& window) {
        display().xdotool({"windowactivate", "--sync", window}, test::waitCeiling);
    };
    auto gone = [this](const std::string& title) {
        return test::pollFor([&] { return windows(title).empty(); }, test::waitCeiling);
    };
    for (const char* close : {"Escape", "ctrl+w"}) {
        activate(main[0]);
        key("ctrl+comma");
        auto settings = windows("Settings", test::waitCeiling);
        ASSERT_EQ(settings.size(), 1u) << log();
        activate(settings[0]);
        key(close);
        EXPECT_TRUE(gone("Settings")) << close << " left Settings open\n" << log();
    }
    const fs::path clip = ORLEN_WALK_CLIP;
    auto handed = test::run({test::playerBinary().string(), clip.string()}, env, 30);
    EXPECT_EQ(handed.status, 0) << handed.err;
    // The Quick Player's window is titled with the film's name.
    const std::string title = clip.stem().string();
    auto quick = windows(title, test::waitCeiling);
    ASSERT_EQ(quick.size(), 1u) << log();
    activate(quick[0]);
    key("ctrl+w");
    EXPECT_TRUE(gone(title)) << "Ctrl+W left the Quick Player open\n" << log();
    activate(main[0]);
    key("ctrl+w");
    // Ctrl+comma after it still opens Settings over the main window, which
    // is there: the Ctrl+W before was not taken as a close.
    key("ctrl+comma");
    EXPECT_EQ(windows("Settings", test::waitCeiling).size(), 1u) << log();
    EXPECT_EQ(windows("Orlen").size(), 1u) << "Ctrl+W closed the main window";
    EXPECT_FALSE(finish(0)) << log();
#endif
}

}  // namespace
}  // namespace orlen
