// The battery guard over python-dbusmock's UPower and logind on a bus of the
// test's own, a time line the test moves, and a real overlay for its cards.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "ChannelKeys/BatteryGuardPolicy.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/BatteryCard.hpp"
#include "OrlenApp/Television/BatteryGuard.hpp"
#include "TelevisionVerify/TelevisionVerify.hpp"
#include "Platform/Defaults.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/MockBus.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "ProcTables.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using test::kLogin;
using test::kLoginPath;
using test::kMock;
using test::kUPower;
using test::kUPowerPath;
using test::kWait;
using test::MockBus;

struct BatteryHost : BatteryGuardHost {
    bool tv = false;
    Gtk::Overlay* overlay = nullptr;
    std::vector<std::pair<int, int>> restores;
    bool televisionActive() const override { return tv; }
    Gtk::Overlay* cardOverlay() override { return overlay; }
    void restoreLidSetting(int percent, int floor) override { restores.emplace_back(percent, floor); }
};

using test::logLines;

class BatteryGuardTest : public ::testing::Test {
protected:
    BatteryGuardTest() { host_.overlay = &overlay_; }
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check());
        Gtk::init_gtkmm_internals();
    }

    BatteryGuard& make(EnvMap environment = {}, std::vector<std::string> journal = {"/bin/echo", "-n", ""}) {
        const auto verify = TelevisionVerify::read(environment);
        BatteryGuard::Options o;
        o.fixedLevel = verify.batteryLevel;
        o.noSleep = verify.noSleep;
        o.logFolder = logs_;
        o.busAddress = mock_.address();
        o.journalCommand = std::move(journal);
        guard_ = std::make_unique<BatteryGuard>(defaults_, host_, center_, time_, std::move(o));
        return *guard_;
    }
    std::vector<std::string> log() const { return logLines(logs_ / "battery.log"); }
    void televisionOn(bool on) {
        host_.tv = on;
        center_.post(BatteryGuard::televisionChanged);
    }
    // Until the log holds `line`.
    bool waitFor(const std::string& line) {
        return MainQueue::runUntil(
            [&] {
                auto all = log();
                return std::find(all.begin(), all.end(), line) != all.end();
            },
            kWait);
    }
    bool waitReading(int percent, bool onBattery) {
        return MainQueue::runUntil(
            [&] { return guard_->reading() == BatteryGuardPolicy::Reading{percent, onBattery}; }, kWait);
    }

    MockBus mock_;
    fs::path logs_ = test::freshFolder("logs");
    Defaults defaults_{"guard", test::freshFolder("prefs"), Defaults::Mode::Memory};
    std::shared_ptr<ManualTimeline> time_ = std::make_shared<ManualTimeline>();
    NotificationCenter center_;
    Gtk::Overlay overlay_;
    BatteryHost host_;
    std::unique_ptr<BatteryGuard> guard_;
};

TEST_F(BatteryGuardTest, WarnsThenShowsTheFloorCardThenAsksLogindToSleepAndNotesTheWake) {
    mock_.start("upower", kUPower, R"({"OnBattery": true})");
    mock_.start("logind", kLogin);
    const auto battery = mock_.addBattery("BAT0", 21);
    auto& guard = make({}, {"/bin/echo", "2026-12-14T03:00:00+0000 host systemd-sleep[42]: System returned from sleep state."});
    guard.start();
    guard.start();
    EXPECT_EQ(log(), (std::vector<std::string>{"started (guard on, levels 20%/10%)"})) << "one start";
    ASSERT_TRUE(waitReading(21, true));

    televisionOn(true);  // 0 s, 21 %: nothing yet
    MainQueue::runFor(0.2);
    time_->advance(60);
    EXPECT_EQ(guard.card(), std::nullopt);

    mock_.setPercentage(battery, 20);  // 60 s
    ASSERT_TRUE(waitFor("warn at 20% (power source changed); floor 10%"));
    ASSERT_TRUE(guard.card());
    EXPECT_FALSE(guard.card()->atFloor);
    EXPECT_EQ(guard.card()->percent, 20);

    time_->advance(60);
    mock_.setPercentage(battery, 10);  // 120 s: the floor card, the lid setting put back once
    ASSERT_TRUE(waitFor("warn at 10% (power source changed); floor 10%"));
    ASSERT_TRUE(guard.card());
    EXPECT_TRUE(guard.card()->atFloor);
    EXPECT_EQ(host_.restores, (std::vector<std::pair<int, int>>{{20, 10}, {10, 10}}))
        << "asked at every warning; the lid rule acts only at the floor";

    time_->advance(30);  // 150 s: within the minute's grace
    EXPECT_EQ(mock_.suspendCalls(), 0);
    EXPECT_TRUE(guard.card());
    time_->advance(30);  // 180 s: sleep
    ASSERT_TRUE(waitFor("asking the system to sleep at 10% (floor 10%)"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return mock_.suspendCalls() == 1; }, kWait));
    EXPECT_EQ(guard.card(), std::nullopt) << "the sleep outcome hides the card";
    ASSERT_TRUE(guard.sleepAsked());
    const double askedAt = *guard.sleepAsked();

    mock_.emitPrepareForSleep(true);
    mock_.emitPrepareForSleep(false);
    ASSERT_TRUE(waitFor("woke after a guard sleep asked at " + GuardLog::utcStamp(askedAt) +
                        "; last system sleep record: 2026-12-14T03:00:00+0000 host systemd-sleep[42]: System "
                        "returned from sleep state."));
    EXPECT_EQ(guard.sleepAsked(), std::nullopt);
    // Another wake, not asked for by the guard: nothing.
    const auto before = log().size();
    mock_.emitPrepareForSleep(false);
    MainQueue::runFor(0.5);
    EXPECT_EQ(log().size(), before);
}

TEST_F(BatteryGuardTest, ThePowerAdapterClearsTheWarningAndTheCard) {
    mock_.start("upower", kUPower, R"({"OnBattery": true})");
    mock_.addBattery("BAT0", 15);
    auto& guard = make();
    guard.start();
    ASSERT_TRUE(waitReading(15, true));
    televisionOn(true);
    // UPower's first answer may come before or after television mode's notice.
    ASSERT_TRUE(MainQueue::runUntil([&] { return guard.card().has_value(); }, kWait));
    EXPECT_EQ(log().back().rfind("warn at 15% (", 0), 0u) << log().back();
    mock_.setOnBattery(false);
    ASSERT_TRUE(waitFor("warning cleared (power source changed)"));
    EXPECT_EQ(guard.card(), std::nullopt);
    EXPECT_EQ(overlay_.get_last_child(), overlay_.get_first_child()) << "the card left the overlay";
}

TEST_F(BatteryGuardTest, ARefusedSleepIsLoggedAndNoWakeIsAwaited) {
    mock_.start("logind", kLogin);
    mock_.call(kLogin, kLoginPath, kMock, "AddMethod",
               g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "Suspend", "b", "",
                             "raise dbus.exceptions.DBusException('Operation denied due to active block inhibitor', "
                             "name='org.freedesktop.login1.OperationInProgress')"));
    auto& guard = make({{"ORLEN_PROBE_BATTERY", "8"}});
    guard.start();
    televisionOn(true);
    ASSERT_TRUE(waitFor("warn at 8% (television mode on); floor 10%"));
    time_->advance(60);
    ASSERT_TRUE(waitFor("sleep request failed: Operation denied due to active block inhibitor"));
    EXPECT_EQ(guard.sleepAsked(), std::nullopt);
    // Asked again 90 s later while the battery stays at the floor.
    time_->advance(90);
    ASSERT_TRUE(MainQueue::runUntil([&] { return mock_.suspendCalls() == 2; }, kWait));
}

TEST_F(BatteryGuardTest, TheNoSleepProbeWritesWhatItWouldDo) {
    mock_.start("logind", kLogin);
    auto& guard = make({{"ORLEN_PROBE_BATTERY", "10"}, {"ORLEN_PROBE_NOSLEEP", "1"}});
    guard.start();
    televisionOn(true);
    ASSERT_TRUE(waitFor("warn at 10% (television mode on); floor 10%"));
    time_->advance(60);
    ASSERT_TRUE(waitFor("would sleep at 10% (probe, no sleep requested)"));
    EXPECT_EQ(mock_.suspendCalls(), 0);
    EXPECT_EQ(guard.sleepAsked(), std::nullopt);
    EXPECT_EQ(guard.card(), std::nullopt);
}

TEST_F(BatteryGuardTest, WithoutABatteryTicksStaySilentAndRealEventsSaySo) {
    mock_.start("upower", kUPower, R"({"OnBattery": false})");
    auto& guard = make({{"ORLEN_PROBE_BATTERY", "fifteen"}});
    guard.start();
    host_.tv = true;
    time_->advance(90);
    EXPECT_EQ(log(), (std::vector<std::string>{"started (guard on, levels 20%/10%)"})) << "three ticks, no line";
    center_.post(BatteryGuard::televisionChanged);
    ASSERT_TRUE(waitFor("NOT MEASURED: no battery reading (television mode on)"));
    EXPECT_EQ(guard.reading(), std::nullopt) << "a probe value that is no number is ignored";
}

TEST_F(BatteryGuardTest, StoredSettingsOfTheWrongKindReadAsAbsent) {
    defaults_.set(ChannelKeysSettings::batteryWarnAt.key(), "30");
    defaults_.set(ChannelKeysSettings::batterySleepAt.key(), 45);
    defaults_.set(ChannelKeysSettings::batteryGuard.key(), "no");
    auto& guard = make();
    EXPECT_EQ(guard.levels(), (std::pair<int, int>{20, 15})) << "text is absent; a floor above warn - 5 comes down";
    EXPECT_TRUE(guard.enabled());
    defaults_.set(ChannelKeysSettings::batteryGuard.key(), false);
    EXPECT_FALSE(guard.enabled());
}

TEST_F(BatteryGuardTest, AJournalThatHangsGivesNoneReadAtTheLimitAndTheLoopRunsMeanwhile) {
    mock_.start("logind", kLogin);
    auto& guard = make({{"ORLEN_PROBE_BATTERY", "9"}}, {"/bin/sleep", "30"});
    guard.start();
    televisionOn(true);
    ASSERT_TRUE(waitFor("warn at 9% (television mode on); floor 10%"));
    time_->advance(60);
    ASSERT_TRUE(MainQueue::runUntil([&] { return mock_.suspendCalls() == 1; }, kWait));
    mock_.emitPrepareForSleep(false);
    // The reader hangs; the loop goes on running other work.
    int ran = 0;
    for (int i = 0; i < 5; ++i) MainQueue::post([&] { ++ran; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return ran == 5; }, kWait));
    MainQueue::runFor(0.5);
    for (const auto& line : log()) EXPECT_EQ(line.find("woke"), std::string::npos) << line;
    time_->advance(2);
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return !log().empty() && log().back().find("; last system sleep record: (none read)") != std::string::npos; },
        kWait));
    EXPECT_EQ(log().back().rfind("woke after a guard sleep asked at ", 0), 0u);
}

TEST_F(BatteryGuardTest, APreviewShowsBothCardsInTurnAndNeverCoversARealOne) {
    auto& guard = make();
    guard.previewCards();
    ASSERT_TRUE(guard.card());
    EXPECT_EQ(*guard.card(), (BatteryCard{20, 10, false, true}));
    time_->advance(6);
    ASSERT_TRUE(guard.card());
    EXPECT_EQ(*guard.card(), (BatteryCard{10, 10, true, true}));
    time_->advance(6);
    EXPECT_EQ(guard.card(), std::nullopt);

    auto& real = make({{"ORLEN_PROBE_BATTERY", "18"}});
    host_.tv = true;
    real.evaluate("tick");
    ASSERT_TRUE(real.card());
    real.previewCards();
    EXPECT_EQ(log().back(), "preview skipped: a real card is showing");
    EXPECT_FALSE(real.card()->preview);
}

TEST_F(BatteryGuardTest, TheCardSitsFortyPixelsInsideTheWindowsTopRightAndTakesNoInput) {
    Gtk::Window window;
    window.set_default_size(1280, 720);
    Gtk::Overlay overlay;
    Gtk::Box content;
    content.set_hexpand(true);
    content.set_vexpand(true);
    overlay.set_child(content);
    window.set_child(overlay);
    host_.overlay = &overlay;
    window.set_visible(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_mapped() && window.get_width() > 600; }, kWait));
    auto& guard = make({{"ORLEN_PROBE_BATTERY", "18"}});
    host_.tv = true;
    guard.evaluate("tick");
    ASSERT_TRUE(guard.card());
    auto* card = overlay.get_last_child();
    ASSERT_NE(card, &content);
    ASSERT_TRUE(test::waitFrames(card->gobj()));
    EXPECT_FALSE(card->get_can_focus());
    EXPECT_FALSE(card->get_can_target());
    double x = 0, y = 0;
    ASSERT_TRUE(card->translate_coordinates(overlay, 0, 0, x, y));
    EXPECT_EQ(card->get_width(), 540);
    EXPECT_EQ(card->get_height(), 100);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(overlay.get_width() - (x + card->get_width()), 40);
    const fs::path shot = test::freshFolder("shot") / "window.png";
    ASSERT_EQ(qx::QXRender::png(shot, overlay), std::nullopt);
    const auto pixels = qx::QXPixels::readPng(shot);
    ASSERT_TRUE(pixels);
    const auto surface = pixels->at(overlay.get_width() - 40 - 270, 40 + 95);
    EXPECT_NEAR(surface.r, Palette::dark().surface.r * 255, 2);
    guard.evaluate("tick");
    host_.tv = false;
    guard.evaluate("television mode off");
    EXPECT_EQ(overlay.get_last_child(), &content) << "cleared with television mode";
    window.set_visible(false);
}

TEST(BatteryCard, TheFillFollowsTheChargeWithinTheBody) {
    struct Case {
        double fraction, width;
    };
    for (const auto& c : {Case{0.18, 6.48}, Case{0, 5}, Case{-0.2, 5}, Case{std::nan(""), 5}, Case{0.1, 5},
                          Case{1, 36}, Case{1.5, 36}})
        EXPECT_NEAR(BatteryGlyph::fillWidth(c.fraction), c.width, 1e-9) << c.fraction;
    // The outline: body 1.25...42.75, nub to 47.75, 10 tall about the middle.
    const auto bounds = BatteryOutline::path({0, 0, 50, 24}).bounds();
    EXPECT_NEAR(bounds.minX(), 1.25, 1e-9);
    EXPECT_NEAR(bounds.maxX(), 47.75, 1e-9);
    EXPECT_NEAR(bounds.minY(), 1.25, 1e-9);
    EXPECT_NEAR(bounds.maxY(), 22.75, 1e-9);
}

TEST_F(BatteryGuardTest, RendersBothCardsAt1080By200AndReportsAFolderItCannotWrite) {
    auto& guard = make();
    const fs::path folder = test::freshFolder("cards");
    guard.renderCards(folder);
    for (const char* name : {"battery-card-warn", "battery-card-floor"}) {
        const fs::path file = folder / (std::string(name) + ".png");
        EXPECT_NE(std::find(log().begin(), log().end(), "probe: wrote " + file.string()), log().end()) << name;
        const auto pixels = qx::QXPixels::readPng(file);
        ASSERT_TRUE(pixels) << name;
        EXPECT_EQ(pixels->width, 1080);
        EXPECT_EQ(pixels->height, 200);
        // The card's ground is the dark palette's surface, the glyph's fill its
        // signedIn colour (18 % is 6.48 points from x 24 + 5, at 2 px a point).
        const auto& dark = Palette::dark();
        const auto ground = pixels->at(300, 190);
        EXPECT_NEAR(ground.r, dark.surface.r * 255, 2);
        EXPECT_NEAR(ground.b, dark.surface.b * 255, 2);
        const auto fill = pixels->at(2 * (24 + 5 + 2), 100);
        EXPECT_NEAR(fill.g, dark.signedIn.g * 255, 2) << name;
        EXPECT_EQ(pixels->at(0, 0).a, 0) << "rounded corners are clear";
    }
    // A folder that cannot be: its parent is a file.
    std::ofstream(folder / "plain") << "x";
    guard.renderCards(folder / "plain" / "nested");
    const auto all = log();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].rfind("probe: battery-card-warn write failed: ", 0), 0u) << all[all.size() - 2];
    EXPECT_EQ(all.back().rfind("probe: battery-card-floor write failed: ", 0), 0u) << all.back();
}

TEST(GuardLog, RollsToDotOneAtTheLimit) {
    const fs::path folder = test::freshFolder("roll");
    auto clock = std::make_shared<ManualClock>();
    GuardLog log(folder / "battery.log", clock);
    log.write(std::string(GuardLog::rollAt - 30, 'x'));
    log.write("the line that passes the limit");
    EXPECT_TRUE(fs::exists(folder / "battery.log.1"));
    EXPECT_EQ(logLines(folder / "battery.log"), (std::vector<std::string>{"the line that passes the limit"}));
    log.write("second\nline\ntry");
    log.write("a\nb");
    EXPECT_EQ(logLines(folder / "battery.log").size(), 3u) << "control characters never split a line";
}

}  // namespace
}  // namespace orlen
