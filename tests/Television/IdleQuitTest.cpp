// Idle quit over a time line the test moves, a kernel table folder of its own,
// and the session's input read from an Xvfb of its own while XTEST types.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <bit>
#include <fstream>

#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/IdleQuit.hpp"
#include "TelevisionVerify/TelevisionVerify.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/SessionIdle.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/TestEnv.hpp"
#include "ProcTables.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

using test::kArpHeader;
using test::kHomeRoute;
using test::kRouteHeader;
using test::kTunnelRoute;
constexpr const char* kHomeArp = "192.168.1.254    0x1         0x2         02:00:5e:10:0a:51     *        wlan0\n";

// Stands in for the application. The idle quit asks it anew for each reading, so a test changes a
// field and sees the effect at the next tick. quit() just counts, which lets a test go on and
// catch a second one.
struct IdleHost : IdleQuitHost {
    bool front = false;
    std::optional<double> ownInput;
    Library lib;
    LiveWork live;
    std::optional<double> serving;
    bool tv = false;
    int quits = 0;
    bool frontmost() const override { return front; }
    std::optional<double> ownInputAgo() const override { return ownInput; }
    Library library() const override { return lib; }
    LiveWork liveWork() const override { return live; }
    std::optional<double> servingAgo() const override { return serving; }
    bool televisionActive() const override { return tv; }
    void quit() override { ++quits; }
};

using test::logLines;

class IdleQuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(proc_ / "net");
        // The router is present but not marked as home, so a test that stores no home list counts
        // as traveling.
        tables(kHomeRoute, kHomeArp);
    }
    void tables(const std::string& route, const std::string& arp) {
        std::ofstream(proc_ / "net" / "route") << kRouteHeader << route;
        std::ofstream(proc_ / "net" / "arp") << kArpHeader << arp;
    }
    // Makes the idle quit as an application start with this environment would, over the fixture's
    // shared settings, host and time line. A new call destroys the earlier object, so a reference
    // from an earlier call must not be used after it.
    IdleQuit& make(EnvMap environment, std::shared_ptr<SessionIdle> session = nullptr) {
        const auto verify = TelevisionVerify::read(environment);
        IdleQuit::Options o;
        o.testInstance = verify.testInstance;
        o.logFolder = logs_;
        o.procRoot = proc_;
        o.sessionIdle = std::move(session);
        quit_ = std::make_unique<IdleQuit>(defaults_, host_, time_, std::move(o));
        // Applied before the caller starts it, so that the first tick already has the verify
        // limit's interval.
        verify.apply(*quit_);
        return *quit_;
    }
    std::vector<std::string> log() const { return logLines(logs_ / "idle.log"); }

    fs::path proc_ = test::freshFolder("proc");
    fs::path logs_ = test::freshFolder("logs");
    Defaults defaults_{"idle", test::freshFolder("prefs"), Defaults::Mode::Memory};
    std::shared_ptr<ManualTimeline> time_ = std::make_shared<ManualTimeline>();
    IdleHost host_;
    // Declared last and so destroyed first, while the settings, host and time line it was given
    // still exist.
    std::unique_ptr<IdleQuit> quit_;
};

TEST_F(IdleQuitTest, TheVerifyLimitSetsTheTickAndQuitsAtTheFirstTickPastIt) {
    struct Case {
        const char* seconds;
        double interval;
    };
    // The intervals fit a quarter of the limit, held between 1 and 60 s: 20 gives 5, 400 would
    // give 100 and gets 60, 2 would give 0.5 and gets 1. A text that is no number sets no limit
    // and leaves 60.
    for (const auto& c : {Case{"20", 5}, Case{"400", 60}, Case{"2", 1}, Case{"x", 60}})
        EXPECT_EQ(make({{"ORLEN_VERIFY_IDLE_QUIT_SECONDS", c.seconds}}).interval(), c.interval) << c.seconds;

    auto& idle = make({{"ORLEN_VERIFY_IDLE_QUIT_SECONDS", "20"}});
    idle.start();
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "verify instance started (traveling, close after 15 min unused; opened in the background)"}));
    // Three ticks of 5 s stay below the limit of 20; the fourth reaches it and quits.
    time_->advance(15);
    EXPECT_EQ(host_.quits, 0);
    time_->advance(5);
    EXPECT_EQ(host_.quits, 1);
    EXPECT_EQ(log().back(), "closing: unused for 0 min (20 s), setting 20 s (verify)");
    time_->advance(60);
    EXPECT_EQ(host_.quits, 1) << "the timer stopped before the quit";
}

TEST_F(IdleQuitTest, ATestInstanceWithoutItsOwnLimitNeverStarts) {
    // This variable makes it a test instance but sets no idle limit, so the usual limit must not
    // close it in the middle of a test. Not even the log is begun.
    auto& idle = make({{"ORLEN_PROBE_BATTERY", "15"}});
    EXPECT_TRUE(idle.standsDown());
    idle.start();
    time_->advance(3600);
    EXPECT_EQ(host_.quits, 0);
    EXPECT_FALSE(fs::exists(logs_ / "idle.log"));
}

TEST_F(IdleQuitTest, WhatIsLiveKeepsItOpenAndAPausedPlayerStopsCounting) {
    auto& idle = make({{"ORLEN_VERIFY_IDLE_QUIT_SECONDS", "20"}});
    idle.start();
    // 120 s is six times the limit, so only television mode can be holding it open.
    host_.tv = true;
    time_->advance(120);
    EXPECT_EQ(host_.quits, 0) << "television mode keeps it open";
    host_.tv = false;

    // The playing flag stays true from here on, yet is not believed alone: signals() remembers the
    // position it last read and compares. 12.0 has nothing before it and counts, 12.0 again means
    // paused, 17.0 counts again. Each call is therefore a reading and changes the next result.
    host_.lib = {.playing = true, .hasItem = true, .hasEngine = true, .position = 12.0};
    EXPECT_TRUE(idle.signals().libraryPlaying) << "the first reading counts";
    EXPECT_FALSE(idle.signals().libraryPlaying) << "the second tick at the same position: paused";
    host_.lib.position = 17.0;
    EXPECT_TRUE(idle.signals().libraryPlaying);
    host_.lib.position.reset();
    EXPECT_TRUE(idle.signals().libraryPlaying) << "an engine whose position does not read counts as playing";
    host_.lib.hasItem = false;
    EXPECT_FALSE(idle.signals().libraryPlaying);

    // Text is not taken for a boolean, even when it says "true".
    defaults_.set(ChannelKeysSettings::clamshellEnabledByOrlen.key(), "true");
    EXPECT_FALSE(idle.signals().lidSettingHeld) << "a flag stored as text is clear";
    defaults_.set(ChannelKeysSettings::clamshellEnabledByOrlen.key(), true);
    EXPECT_TRUE(idle.signals().lidSettingHeld);
    // Cleared again, so that the held lid setting plays no part in the last step.
    defaults_.set(ChannelKeysSettings::clamshellEnabledByOrlen.key(), false);

    host_.lib = {.playing = true, .hasItem = true, .hasEngine = true, .position = 40.0};
    const int before = host_.quits;
    // The position stays at 40.0: the first tick counts as playing, later ones as paused. The quit
    // then needs about 20 s more, well within these eight ticks of 5 s.
    for (int i = 0; i < 8 && host_.quits == before; ++i) time_->advance(5);
    EXPECT_EQ(host_.quits, before + 1) << "a paused player lets it quit";
}

TEST_F(IdleQuitTest, HomeIsTheMarkedRouterAndATunnelIsAway) {
    // Stored in upper case, while the table has it in lower case: the two must still match.
    defaults_.set("orlen.home.networks", std::vector<std::string>{"02:00:5E:10:0A:51"});
    defaults_.set(ChannelKeysSettings::autoQuitIdleMinutes.key(), 30);
    // Zero means never, not at once, as the log line and the last check show.
    defaults_.set(ChannelKeysSettings::autoQuitIdleMinutesAway.key(), 0);
    host_.front = true;
    auto& idle = make({});
    idle.start();
    EXPECT_EQ(idle.place(), IdleQuitPolicy::Place::home);
    EXPECT_EQ(log().back(), "started (at home, close after 30 min unused; opened in front)");

    // The tables change under a running instance. The place is kept between readings, so at 240 s
    // it is still home and the change shows at 300 s.
    tables(kTunnelRoute, kHomeArp);
    time_->advance(240);
    EXPECT_EQ(idle.place(), IdleQuitPolicy::Place::home) << "read again only after 300 s";
    time_->advance(60);
    EXPECT_EQ(idle.place(), IdleQuitPolicy::Place::away);
    EXPECT_EQ(log().back(), "now traveling: close after never unused");
    time_->advance(7200);
    EXPECT_EQ(host_.quits, 0) << "never, away";
}

TEST_F(IdleQuitTest, SessionInputCountsOnlyWhileAWindowOfOursIsActive) {
    // A display of its own, so that keys typed by a person at the real one cannot disturb the
    // readings.
    test::PrivateDisplay display;
    ASSERT_TRUE(display.start("800x600x24"));
    auto session = std::make_shared<SessionIdle>(display.name());
    ASSERT_TRUE(session->available()) << session->error();
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    // Shift alone enters no text. It is pressed and let go, so no key stays held down.
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    auto press = [&] {
        XTestFakeKeyEvent(x, shift, True, CurrentTime);
        XTestFakeKeyEvent(x, shift, False, CurrentTime);
        // Waits until the server has handled both events. Without it the reading could come before
        // the input it should see.
        XSync(x, False);
    };
    // An hour here against less than 60 s from the session shows which of the two sources was
    // used.
    host_.ownInput = 3600;  // what our windows saw: unused when the session gives nothing
    auto& idle = make({}, session);

    press();
    host_.front = false;
    auto s = idle.signals();
    ASSERT_TRUE(s.inputAgo);
    EXPECT_LT(*s.inputAgo, 60);
    // The input is recent, but it went to another application, so it does not count. With front
    // set to true the same kind of press does.
    EXPECT_EQ(IdleQuitPolicy::inUse(s), std::nullopt) << "typing while another application is in front";
    host_.front = true;
    press();
    EXPECT_EQ(IdleQuitPolicy::inUse(idle.signals()), std::optional<std::string>("it is in front and in use"));
    XCloseDisplay(x);

    // No display opens under this name, so the session gives no reading and the host's own 3600 is
    // used.
    auto& fallback = make({}, std::make_shared<SessionIdle>(":987654"));
    EXPECT_EQ(fallback.signals().inputAgo, std::optional<double>(3600)) << "our own windows' reading";
}

}  // namespace
}  // namespace orlen
