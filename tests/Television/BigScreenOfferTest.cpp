// The big-screen offer against a roster of the test's own making (monitors
// as the display roster gives them and a fixture DRM root), a host that
// records what it is asked, and a manual time line.
#include <gtest/gtest.h>

#include <fstream>

#include <gtkmm.h>

#include "OrlenApp/Television/BigScreenCard.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/BigScreenOffer.hpp"
#include "TelevisionVerify/TelevisionVerify.hpp"
#include "OrlenApp/Television/WindowPlacement.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SystemBus.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "WideDisplay.hpp"

ORLEN_TEST_FILE_DRAWS(orlen::test::kWideScreen);

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Screen = BigScreenArrival::Screen;

std::vector<std::uint8_t> edid(const std::string& name, std::uint8_t serial) {
    std::vector<std::uint8_t> e(128, 0);
    const std::uint8_t head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                 0x4D, 0xD9, 0x7C, 0x07, serial, 0x01, 0x01, 0x01};
    std::copy(std::begin(head), std::end(head), e.begin());
    e[57] = 0xFC;
    for (std::size_t i = 0; i < 13; ++i) e[59 + i] = i < name.size() ? name[i] : (i == name.size() ? 0x0A : 0x20);
    return e;
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

void connector(const fs::path& root, const std::string& name, const char* status, const char* enabled,
               const std::vector<std::uint8_t>& e) {
    writeFile(root / name / "status", std::string(status) + "\n");
    writeFile(root / name / "enabled", std::string(enabled) + "\n");
    writeFile(root / name / "edid", std::string(e.begin(), e.end()));
}

DisplayRoster::Entry panel() {
    DisplayRoster::Entry e;
    e.id = 1;
    e.connector = "eDP-1";
    e.builtin = true;
    e.name = "Color LCD";
    e.key = "610-a050-0";
    e.frame = {0, 0, 1920, 1200};
    return e;
}

DisplayRoster::Entry television(const std::string& key = "4dd9-77c-1010101") {
    DisplayRoster::Entry e;
    e.id = 2;
    e.connector = "HDMI-1";
    e.name = "SONY TV  *30";
    e.key = key;
    e.frame = {1920, 0, 1280, 720};
    return e;
}

class RecordingCards final : public BigScreenCards {
public:
    int show(const Screen& s, const DisplayRoster::Entry* own, std::function<void(Answer)> a) override {
        shown.push_back(s);
        answer = std::move(a);
        open = targets;
        ownFrame = own ? std::optional<ScreenRect>(own->frame) : std::nullopt;
        return open;
    }
    void close() override { open = 0; }
    int count() const override { return open; }
    std::vector<std::string> describe() const override {
        return open ? std::vector<std::string>{"windowNumber=0 frame=overlay"} : std::vector<std::string>{};
    }
    bool actsOnFirstClick() const override { return true; }
    int targets = 1, open = 0;
    std::vector<Screen> shown;
    std::function<void(Answer)> answer;
    std::optional<ScreenRect> ownFrame;
};

class RecordingHost final : public BigScreenHost {
public:
    bool televisionActive() const override { return on; }
    std::optional<std::string> televisionName() const override { return on ? name : std::nullopt; }
    std::optional<std::string> enterTelevision() override {
        ++enters;
        if (refuse) return std::nullopt;
        on = true;
        return name;
    }
    bool hasMainWindow() const override { return window; }
    void ensureWindow() override { ++ensured; }
    void restoreLidSetting() override { ++lidRestores; }
    bool openDisplaySettings() override {
        ++settings;
        return true;
    }
    std::string frontClass() const override { return "orlen-player"; }
    void soundProbe() override { ++soundProbes; }
    bool on = false, refuse = false, window = true;
    std::optional<std::string> name = "SONY TV  *30";
    int enters = 0, ensured = 0, lidRestores = 0, settings = 0, soundProbes = 0;
};

class BigScreen : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drm);
        monitors = {panel()};
    }
    void TearDown() override {
        offer.reset();
        fs::remove_all(folder);
    }
    BigScreenOffer& make(EnvMap env = {}, Unmirror unmirror = nullptr) {
        BigScreenOffer::Options o;
        o.screens = [this] { return monitors; };
        o.drmRoot = drm;
        o.testInstance = TelevisionVerify::read(env).testInstance;
        o.unmirror = std::move(unmirror);
        o.reportFolder = folder;
        o.log = [this](const std::string& l) { lines.push_back(l); };
        offer = std::make_unique<BigScreenOffer>(defaults, host, cards, center, time, std::move(o));
        return *offer;
    }
    int count(const std::string& part) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    std::string all() const {
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    }
    std::vector<std::string> list(const char* key) const {
        std::vector<std::string> out;
        if (auto v = defaults.value(key); v && v->is_array())
            for (auto& s : *v) out.push_back(s.get<std::string>());
        return out;
    }

    fs::path folder = test::freshFolder("bigscreen");
    fs::path drm = folder / "drm";
    std::vector<DisplayRoster::Entry> monitors;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>(1'800'000'000.0);
    Defaults defaults{"bigscreen", folder, Defaults::Mode::Memory};
    NotificationCenter center;
    RecordingHost host;
    RecordingCards cards;
    std::vector<std::string> lines;
    std::unique_ptr<BigScreenOffer> offer;
};

TEST_F(BigScreen, RosterAddsConnectorsWithoutAMonitorOfTheirOwn) {
    auto& o = make();
    // Plugged in but not driven: app-only under its EDID name.
    connector(drm, "card0-HDMI-A-2", "connected", "disabled", edid("SONY TV", 2));
    connector(drm, "card0-DP-1", "disconnected", "disabled", edid("GONE", 3));
    EXPECT_EQ(BigScreenOffer::describe(o.roster(true)), "Color LCD[610-a050-0] built-in, SONY TV[4dd9-77c-1010102] app-only");

    // Driven with no monitor of its own: a nameless copy, named from the
    // connectors' names only when exactly one nameless screen and one free
    // name are left.
    connector(drm, "card0-HDMI-A-3", "connected", "enabled", edid("LG OLED", 4));
    EXPECT_EQ(BigScreenOffer::describe(o.roster(false)),
              "Color LCD[610-a050-0] built-in, SONY TV[4dd9-77c-1010102] app-only, unnamed[4dd9-77c-1010104] mirrored");
    EXPECT_EQ(BigScreenOffer::describe(o.roster(true)),
              "Color LCD[610-a050-0] built-in, SONY TV[4dd9-77c-1010102] app-only, LG OLED[4dd9-77c-1010104] mirrored");
    connector(drm, "card1-DP-2", "connected", "enabled", edid("PHILIPS", 5));
    EXPECT_EQ(count("mirrored"), 0);
    auto two = o.roster(true);
    // A monitor whose EDID names nothing carries its connector's name in the
    // roster: the card words it as a nameless screen.
    DisplayRoster::Entry bare = television("conn:screen");
    bare.connector = bare.name = "screen";
    monitors.push_back(bare);
    auto withBare = o.roster(false);
    auto found = std::find_if(withBare.begin(), withBare.end(), [](const Screen& s) { return s.key == "conn:screen"; });
    ASSERT_NE(found, withBare.end());
    EXPECT_FALSE(found->name);
    EXPECT_EQ(BigScreenArrival::headline(*found), "The new screen is connected");
    monitors.pop_back();
    EXPECT_FALSE(two[2].name);
    EXPECT_FALSE(two[3].name) << "two nameless screens stay nameless";

    // A connector whose monitor is listed is not listed twice; a bad EDID
    // header, a truncated one and an unreadable status leave it out.
    monitors.push_back(television("4dd9-77c-1010104"));
    fs::remove_all(drm / "card1-DP-2");
    connector(drm, "card1-DP-4", "connected", "enabled", {0x01, 0xFF, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    connector(drm, "card1-DP-5", "connected", "disabled", std::vector<std::uint8_t>(8, 0));
    fs::remove(drm / "card0-HDMI-A-2" / "status");
    fs::create_directories(drm / "card0-HDMI-A-2" / "status");
    EXPECT_EQ(BigScreenOffer::describe(o.roster(true)),
              "Color LCD[610-a050-0] built-in, SONY TV  *30[4dd9-77c-1010104]");
    EXPECT_EQ(count("connector skipped: card0-HDMI-A-2: its status cannot be read"), 1) << all();
    o.roster(true);
    EXPECT_EQ(count("connector skipped"), 1) << "said once";
    EXPECT_EQ(BigScreenOffer::describe({}), "");
}

TEST_F(BigScreen, ChangesSettleIntoOneEvaluationAndThePollSeesTheKernel) {
    auto& o = make();
    o.start();
    EXPECT_EQ(count("watching; attached at launch: Color LCD[610-a050-0] built-in"), 1) << all();
    monitors.push_back(television());
    o.scheduleEvaluate();
    time->advance(0.5);
    o.scheduleEvaluate();
    time->advance(1.1);
    EXPECT_EQ(o.evaluations(), 0);
    time->advance(0.1);
    EXPECT_EQ(o.evaluations(), 1) << "1.2 s after the second";
    EXPECT_EQ(cards.shown, (std::vector<Screen>{Screen{"4dd9-77c-1010101", "SONY TV  *30", false, false, false}}));
    EXPECT_EQ(count("card shown on 1 screen(s) for SONY TV"), 1) << all();

    // The kernel starts driving a connector that was plugged in but unused:
    // only its offer key changes, which only the poll sees.
    connector(drm, "card0-HDMI-A-2", "connected", "disabled", edid("LG", 7));
    time->advance(3.0);
    time->advance(1.2);
    EXPECT_EQ(o.evaluations(), 2);
    // Flipped: seen within one poll and the settle time.
    writeFile(drm / "card0-HDMI-A-2" / "enabled", "enabled\n");
    time->advance(4.2);
    EXPECT_EQ(o.evaluations(), 3) << all();
    EXPECT_EQ(count("screens now: Color LCD[610-a050-0] built-in, SONY TV  *30[4dd9-77c-1010101], LG[4dd9-77c-1010107] mirrored"), 1) << all();

    // News of a change that the poll also sees, 0.5 s before its tick: the
    // tick leaves the settle alone, so the evaluation comes 1.2 s after the news.
    time->advance(1.4);
    connector(drm, "card0-HDMI-A-3", "connected", "enabled", edid("Samsung", 9));
    o.scheduleEvaluate();
    time->advance(1.1);
    EXPECT_EQ(o.evaluations(), 3) << all();
    time->advance(0.1);
    EXPECT_EQ(o.evaluations(), 4) << "the poll tick put the evaluation off";
}

// "Not Now" holds for that screen for the rest of the run, however often it
// comes and goes and however long after; another screen is still offered,
// and the next launch asks once more. A card left unanswered is no answer.
TEST_F(BigScreen, NotNowHoldsForTheQuietPeriod) {
    auto& o = make();
    o.start();
    const auto replug = [&](std::vector<DisplayRoster::Entry> attached) {
        monitors = std::move(attached);
        o.scheduleEvaluate();
        time->advance(BigScreenOffer::settleSeconds);
    };
    replug({panel(), television()});
    ASSERT_EQ(cards.shown.size(), 1u) << all();
    cards.answer(BigScreenCards::Answer::notNow);
    EXPECT_EQ(count("card closed (Not Now)"), 1) << all();
    // Unplugged and plugged again soon after: not offered again.
    replug({panel()});
    time->advance(1.0);
    replug({panel(), television()});
    EXPECT_EQ(cards.shown.size(), 1u) << all();
    EXPECT_TRUE(list("orlen.bigscreen.declined").empty()) << "Not Now is not Not This Screen";
    // Once the quiet period since the offer has passed, it is offered again.
    replug({panel()});
    time->advance(BigScreenArrival::quietPeriod);
    replug({panel(), television()});
    ASSERT_EQ(cards.shown.size(), 2u) << all();
    cards.answer(BigScreenCards::Answer::notNow);
    auto other = television("10ac-42a8-3");
    other.name = "DELL U2723QE";
    replug({panel(), television(), other});
    ASSERT_EQ(cards.shown.size(), 3u) << all();
    EXPECT_EQ(cards.shown.back().key, "10ac-42a8-3");
    time->advance(BigScreenOffer::cardSeconds);
    EXPECT_EQ(count("card closed (no answer in 90 s)"), 1) << all();
    replug({panel(), television()});
    time->advance(BigScreenArrival::quietPeriod);
    replug({panel(), television(), other});
    EXPECT_EQ(cards.shown.size(), 4u) << "a time-out is no answer: " << all();
    cards.close();

    // The next run: the television attached at launch is offered once.
    offer.reset();
    cards.shown.clear();
    auto& relaunched = make();
    monitors = {panel(), television()};
    relaunched.start();
    ASSERT_EQ(cards.shown.size(), 1u) << all();
    EXPECT_EQ(cards.shown.front().key, "4dd9-77c-1010101");
}

// A computer with one screen and no built-in panel (a desktop on HDMI):
// no card at launch nor when its monitor wakes and comes back; a second
// screen is offered.
TEST_F(BigScreen, TheOnlyScreenGetsNoCard) {
    auto desk = television("10ac-42a8-3");
    desk.name = "DELL U2723QE";
    desk.frame = {0, 0, 1920, 1080};
    monitors = {desk};
    auto& o = make();
    o.start();
    EXPECT_EQ(count("launch: DELL U2723QE[10ac-42a8-3]; action: none"), 1) << all();
    monitors.clear();
    o.evaluate();
    monitors = {desk};
    o.evaluate();
    EXPECT_TRUE(cards.shown.empty()) << all();
    auto tv = television();
    tv.frame = {1920, 0, 1280, 720};
    monitors = {desk, tv};
    o.evaluate();
    ASSERT_EQ(cards.shown.size(), 1u) << all();
    EXPECT_EQ(cards.shown.front().key, tv.key);
}

TEST_F(BigScreen, TheCardClosesForEachReasonAndDeclining) {
    auto& o = make();
    const Screen tv{"probe-sony", "SONY TV  *30", false, false, false};
    o.showCards(tv);
    o.showCards(tv);
    EXPECT_EQ(count("card closed (replaced)"), 1);
    time->advance(89.9);
    EXPECT_EQ(cards.count(), 1);
    time->advance(0.1);
    EXPECT_EQ(count("card closed (no answer in 90 s)"), 1) << all();
    EXPECT_FALSE(o.openKey());

    o.showCards(tv);
    cards.answer(BigScreenCards::Answer::notThisScreen);
    EXPECT_EQ(count("card closed (Not This Screen for SONY TV)"), 1) << all();
    EXPECT_EQ(list("orlen.bigscreen.declined"), std::vector<std::string>{"probe-sony"});
    time->advance(100);
    EXPECT_EQ(count("no answer"), 1) << "an answer cancels the close";

    cards.targets = 0;
    o.showCards(tv);
    EXPECT_EQ(count("card shown on 0 screen(s) for SONY TV"), 1);
    EXPECT_EQ(o.openKey(), std::optional<std::string>("probe-sony"));
    time->advance(90);
    EXPECT_FALSE(o.openKey());
    EXPECT_EQ(count("card closed"), 3) << "nothing to close logs nothing";
}

TEST_F(BigScreen, TheMoveSavesOnlyOnceTelevisionModeIsOn) {
    monitors.push_back(television());
    auto& o = make();
    o.roster(true);
    const Screen tv{"4dd9-77c-1010101", "SONY TV  *30", false, false, false};
    defaults.set("orlen.bigscreen.declined", std::vector<std::string>{tv.key});
    o.moveOrlen(tv, "he pressed the card");
    EXPECT_EQ(host.enters, 1);
    EXPECT_EQ(host.ensured, 1);
    EXPECT_EQ(defaults.string(ChannelKeysSettings::tvDisplayName.key()), std::optional<std::string>("SONY TV  *30"));
    EXPECT_EQ(list("orlen.bigscreen.always"), std::vector<std::string>{tv.key});
    EXPECT_TRUE(list("orlen.bigscreen.declined").empty());
    EXPECT_EQ(o.savedTelevisions(), (std::vector<BigScreenOffer::Saved>{{tv.key, "SONY TV"}}));
    EXPECT_EQ(count("on SONY TV  *30"), 1) << all();

    // Refused: nothing saved.
    o.forget(tv.key);
    host.on = false;
    host.refuse = true;
    o.moveOrlen(tv, "again");
    EXPECT_EQ(count("television mode refused; see ORLEN_TV"), 1);
    EXPECT_TRUE(list("orlen.bigscreen.always").empty());
}

TEST_F(BigScreen, AMirroredMoveNeedsMirroringToEnd) {
    std::vector<std::string> asked;
    std::optional<bool> answer;
    connector(drm, "card0-HDMI-A-1", "connected", "enabled", edid("SONY TV", 1));
    auto& o = make({}, [&](const Screen&, const std::string& c) {
        asked.push_back(c);
        if (answer == true) monitors.push_back(television());
        return answer;
    });
    const auto roster = o.roster(true);
    ASSERT_EQ(roster.size(), 2u);
    const Screen tv = roster[1];
    EXPECT_TRUE(tv.mirrored);

    // No way to end it: nothing moved, nothing saved.
    o.moveOrlen(tv, "test");
    EXPECT_EQ(count("mirroring cannot be ended here; nothing moved"), 1) << all();
    answer = false;
    o.moveOrlen(tv, "test");
    EXPECT_EQ(count("mirroring ended: false"), 1);
    EXPECT_EQ(count("could not end mirroring; nothing moved"), 1);
    EXPECT_EQ(host.enters, 0);
    EXPECT_TRUE(list("orlen.bigscreen.always").empty());

    // Ended, but no screen of its own within 20 more looks.
    answer = std::nullopt;
    o.moveOrlen(tv, "test");
    EXPECT_EQ(asked, (std::vector<std::string>{"HDMI-A-1", "HDMI-A-1", "HDMI-A-1"}));

    answer = true;
    o.moveOrlen(tv, "test");
    EXPECT_EQ(count("mirroring ended: true"), 1);
    EXPECT_EQ(host.enters, 1);
    EXPECT_EQ(list("orlen.bigscreen.always"), std::vector<std::string>{tv.key});
}

TEST_F(BigScreen, AScreenThatNeverBecomesItsOwnMovesNothing) {
    connector(drm, "card0-HDMI-A-1", "connected", "enabled", edid("SONY TV", 1));
    auto& o = make({}, [](const Screen&, const std::string&) { return std::optional<bool>(true); });
    const Screen tv = o.roster(true)[1];
    o.moveOrlen(tv, "test");
    time->advance(5.9);
    EXPECT_EQ(count("never became its own"), 0);
    time->advance(0.1);
    EXPECT_EQ(count("the screen never became its own after un-mirroring; nothing moved"), 1) << all();
    EXPECT_EQ(host.enters, 0);
}

TEST_F(BigScreen, AppOnlyOpensTheSettingsAndSavesNothing) {
    auto& o = make();
    const Screen tv{"k", "SONY TV", false, false, true};
    o.showCards(tv);
    cards.answer(BigScreenCards::Answer::move);
    EXPECT_EQ(host.settings, 1);
    EXPECT_EQ(count("card closed (moving)"), 1);
    EXPECT_EQ(count("SONY TV is app-only; opening the display settings"), 1) << all();
    EXPECT_TRUE(list("orlen.bigscreen.always").empty());
    EXPECT_EQ(host.enters, 0);
}

TEST_F(BigScreen, ATelevisionThatBlinksIsResumedWithinTwoMinutes) {
    defaults.set(ChannelKeysSettings::bigScreenOnArrival.key(), "off");
    monitors.push_back(television());
    auto& o = make();
    o.start();
    host.on = true;
    o.onTelevisionChanged();
    // Gone: television mode ends, the screen with it.
    monitors.pop_back();
    host.on = false;
    o.onTelevisionChanged();
    EXPECT_EQ(count("television mode left because its screen went away; watching 120 s for it to return"), 1);
    o.scheduleEvaluate();
    time->advance(1.2);
    time->advance(98.8);
    monitors.push_back(television());
    o.scheduleEvaluate();
    time->advance(1.2);
    EXPECT_EQ(count("action: resume("), 1) << all();
    EXPECT_EQ(host.enters, 1);
    EXPECT_TRUE(cards.shown.empty());

    // After 130 s: an ordinary arrival, offered.
    defaults.set(ChannelKeysSettings::bigScreenOnArrival.key(), "Move");
    EXPECT_EQ(o.choice(), BigScreenArrival::Choice::offer);
    o.onTelevisionChanged();
    monitors.pop_back();
    host.on = false;
    o.onTelevisionChanged();
    o.scheduleEvaluate();
    time->advance(130);
    monitors.push_back(television());
    o.forget("4dd9-77c-1010101");
    o.scheduleEvaluate();
    time->advance(1.2);
    EXPECT_EQ(cards.shown.size(), 1u) << all();
}

TEST_F(BigScreen, NoTelevisionLeftPutsTheLidBack) {
    monitors.push_back(television());
    auto& o = make();
    o.start();
    o.evaluate();
    EXPECT_EQ(host.lidRestores, 0);
    monitors.pop_back();
    o.evaluate();
    EXPECT_EQ(host.lidRestores, 1);
}

TEST_F(BigScreen, LaunchReturnsToTheRememberedTelevisionExceptInTestInstances) {
    monitors.push_back(television());
    defaults.set(ChannelKeysSettings::tvDisplayName.key(), "SONY TV  *30");
    defaults.set(ChannelKeysSettings::tvOnAtQuit.key(), true);
    {
        auto& o = make({{"ORLEN_PROBE_X", "1"}});
        o.launchCheck(60);
        EXPECT_TRUE(lines.empty());
    }
    host.window = false;
    auto& o = make();
    o.launchCheck(2);
    host.window = true;
    time->advance(0.5);
    EXPECT_EQ(count("launch: Color LCD[610-a050-0] built-in, SONY TV  *30[4dd9-77c-1010101]; action: move("), 1)
        << all();
    EXPECT_EQ(host.enters, 1);
}

TEST_F(BigScreen, SavedNamesOfAnotherShapeReadAsEmpty) {
    auto& o = make();
    defaults.set("orlen.bigscreen.always", nlohmann::json::array({"b", "a", 7, "a"}));
    defaults.set("orlen.bigscreen.savedNames", nlohmann::json{{"a", "Den TV"}});
    EXPECT_EQ(o.savedTelevisions(), (std::vector<BigScreenOffer::Saved>{{"a", "Den TV"}, {"b", "A television"}}));
    defaults.set("orlen.bigscreen.savedNames", nlohmann::json{{"a", "Den TV"}, {"b", 3}});
    EXPECT_EQ(o.savedTelevisions(), (std::vector<BigScreenOffer::Saved>{{"a", "A television"}, {"b", "A television"}}));
}

TEST_F(BigScreen, ProbeReportsAreWholePrivateAndReplaceALink) {
    const fs::path report = folder / BigScreenOffer::reportName;
    const fs::path elsewhere = folder / "elsewhere.txt";
    writeFile(elsewhere, "keep");
    fs::create_symlink(elsewhere, report);
    connector(drm, "card0-HDMI-A-2", "connected", "disabled", edid("SONY TV", 2));
    auto& o = make();
    o.start();
    TelevisionVerify::read({{"ORLEN_PROBE_BIGSCREEN", "app-only"}, {"ORLEN_PROBE_TVSOUND", "1"}}).apply(o);
    EXPECT_EQ(host.soundProbes, 1);
    time->advance(5);
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text,
              "mode=app-only\nfrontBefore=orlen-player\nfrontAfter=orlen-player\n"
              "roster=Color LCD[610-a050-0] built-in, SONY TV[4dd9-77c-1010102] app-only\navailableName=nil\n"
              "card windowNumber=0 frame=overlay\nstate=done\n");
    const auto status = FileStatus::ofEntry(report);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isRegular()) << "the link itself is replaced";
    EXPECT_EQ(status->mode, 0600u);
    std::ifstream kept(elsewhere);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "keep");
    EXPECT_EQ(cards.shown.at(0).appOnly, true);
}

TEST_F(BigScreen, ClickProbeWithoutATelevisionSaysSo) {
    auto& o = make();
    o.start();
    TelevisionVerify::read({{"ORLEN_PROBE_BIGSCREEN", "click"}}).apply(o);
    time->advance(3);
    std::ifstream in(folder / BigScreenOffer::reportName);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}),
              "mode=click\nNOT MEASURED: no external screen attached\nstate=done\n");
}

// The card itself, over a window's overlay and in its own window on the
// television's monitor, on the test's display.
// A main window of the test's own whose overlay takes the in-window card.
struct CardWindow {
    Gtk::Window* window = new Gtk::Window();
    Gtk::Overlay* overlay = Gtk::make_managed<Gtk::Overlay>();
    CardWindow() {
        overlay->set_child(*Gtk::make_managed<Gtk::Label>("Orlen"));
        window->set_child(*overlay);
        window->set_default_size(1000, 640);
        window->set_visible(true);
    }
};

TEST_F(BigScreen, TheCardSitsInTheWindowAndOnTheTelevisionWithoutTakingFocus) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no Xvfb with openbox";
    CardWindow made;
    auto* window = made.window;
    auto* overlay = made.overlay;
    BigScreenCardSurfaces surfaces({defaults, [&] { return overlay; }, [] { return std::string("Shift+Ctrl+B"); }});
    int moved = 0;
    DisplayRoster::Entry own = television();
    EXPECT_EQ(surfaces.show(Screen{"k", "SONY TV  *30", false, false, false}, &own,
                            [&](BigScreenCards::Answer a) { moved += a == BigScreenCards::Answer::move; }),
              2);
    ASSERT_TRUE(MainQueue::runUntil([&] { return surfaces.overlayCard()->get_mapped(); }, 30));
    auto* tvWindow = static_cast<Gtk::Window*>(surfaces.window());
    ASSERT_TRUE(MainQueue::runUntil([&] { return tvWindow->get_mapped() && surfaces.actsOnFirstClick(); }, 30));
    // Centred on the television (its height is the card's, 204 give or take
    // a pixel of font metrics).
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            const auto f = WindowPlacement::frame(tvWindow->gobj());
            return f.x == 2330 && f.y == 258 && f.width == 460 && f.height >= 204 && f.height <= 206;
        },
        test::waitCeiling))
        << WindowPlacement::frame(tvWindow->gobj()).text();
    EXPECT_TRUE(MainQueue::runUntil([&] { return WindowPlacement::sticky(tvWindow->gobj()); }, 30));
    EXPECT_FALSE(tvWindow->is_active());
    const auto described = surfaces.describe();
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[0].rfind("windowNumber=0 ", 0), 0u);
    EXPECT_NE(described[1].find("key=false"), std::string::npos) << described[1];
    if (const char* shots = std::getenv("ORLEN_TEST_SHOTS")) {
        // The card's window has drawn, and the server has what it drew.
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(tvWindow->gobj()), 3));
        gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(tvWindow->gobj())));
        const std::string base = std::string(shots) + "/bigscreen-card";
        test::run({"/usr/bin/xwd", "-name", BigScreenCard::title, "-silent", "-out", base + "-tv.xwd"});
    }
    surfaces.close();
    EXPECT_EQ(surfaces.count(), 0);
    EXPECT_EQ(moved, 0);
    window->set_visible(false);
    delete window;
}

// One screen holds both the main window and the arrived screen (a machine
// whose only screen is the television): the card shows once, in the window.
TEST_F(BigScreen, TheScreenOfTheMainWindowGetsNoSecondCard) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no Xvfb with openbox";
    CardWindow made;
    auto* window = made.window;
    auto* overlay = made.overlay;
    ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_mapped(); }, test::waitCeiling));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gobj()));
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    ASSERT_NE(monitor, nullptr);
    GdkRectangle g{};
    gdk_monitor_get_geometry(monitor, &g);
    BigScreenCardSurfaces surfaces({defaults, [&] { return overlay; }, [] { return std::string("Shift+Ctrl+B"); }});
    DisplayRoster::Entry own = television();
    own.frame = {g.x, g.y, g.width, g.height};
    EXPECT_EQ(surfaces.show(Screen{"k", std::nullopt, false, false, false}, &own, [](BigScreenCards::Answer) {}), 1);
    EXPECT_EQ(surfaces.window(), nullptr);
    EXPECT_NE(surfaces.overlayCard(), nullptr);
    EXPECT_FALSE(surfaces.notified());
    surfaces.close();
    window->set_visible(false);
    delete window;
}

bool xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv).status == 0;
}

// The test's display as it starts, one screen with no panel: no card at
// launch. A television drawn beside it with RandR (its EDID in the fixture
// DRM folder) is seen by the watch and offered once.
TEST_F(BigScreen, OnTheDisplayOneScreenHasNoCardAndASecondHasOne) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no Xvfb with openbox";
    const auto e = edid("SONY TV", 0x10);
    writeFile(drm / "card0-HDMI-A-1" / "edid", std::string(e.begin(), e.end()));
    DisplayRoster roster(drm);
    ASSERT_EQ(roster.read().size(), 1u) << "the display does not start with one screen";
    BigScreenOffer::Options o;
    o.screens = [&] { return roster.read(); };
    o.drmRoot = drm;
    o.reportFolder = folder;
    o.log = [this](const std::string& l) { lines.push_back(l); };
    offer = std::make_unique<BigScreenOffer>(defaults, host, cards, center, time, std::move(o));
    offer->start();
    EXPECT_EQ(count("; action: none"), 1) << all();
    EXPECT_TRUE(cards.shown.empty()) << all();

    ASSERT_TRUE(xrandr({"--setmonitor", "HDMI-1", "1280/700x720/400+1920+0", "none"}));
    const bool offered = MainQueue::runUntil(
        [&] {
            time->advance(0.5);
            return !cards.shown.empty();
        },
        test::waitCeiling);
    // Later news and polls of the same screens offer nothing more.
    for (int tick = 0; tick < 10; ++tick) {
        gdk_display_sync(gdk_display_get_default());
        test::drainMainLoop();
        time->advance(BigScreenOffer::pollSeconds);
    }
    xrandr({"--delmonitor", "HDMI-1"});
    gdk_display_sync(gdk_display_get_default());
    test::drainMainLoop();
    ASSERT_TRUE(offered) << all();
    ASSERT_EQ(cards.shown.size(), 1u) << all();
    EXPECT_EQ(cards.shown.front().name, std::optional<std::string>("SONY TV"));
}

// A card that closes (its time-out, say) keeps its place for a moment and
// takes no input: a click aimed at "Not Now" lands on the card, never on the
// tile under it, and no answer comes; then the card goes.
TEST_F(BigScreen, AClosingCardTakesNoInput) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no Xvfb with openbox";
    CardWindow made;
    auto* tile = Gtk::make_managed<Gtk::Button>("tile");
    made.overlay->set_child(*tile);
    BigScreenCardSurfaces surfaces({defaults, [&] { return made.overlay; }, [] { return std::string("Shift+Ctrl+B"); }});
    int answers = 0;
    surfaces.show(Screen{"k", "SONY TV", false, false, false}, nullptr, [&](BigScreenCards::Answer) { ++answers; });
    Gtk::Widget* card = surfaces.overlayCard();
    ASSERT_NE(card, nullptr);
    Gtk::Button* notNow = nullptr;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
        if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == "Not Now") notNow = b;
        for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) find(*c);
    };
    find(*card);
    ASSERT_NE(notNow, nullptr);
    ASSERT_TRUE(MainQueue::runUntil([&] { return notNow->get_mapped() && notNow->get_width() > 0; }, test::waitCeiling));
    double x = 0, y = 0;
    ASSERT_TRUE(notNow->translate_coordinates(*made.window, notNow->get_width() / 2.0, notNow->get_height() / 2.0, x, y));
    const auto picked = [&] { return made.window->pick(x, y, Gtk::PickFlags::DEFAULT); };
    ASSERT_TRUE(picked() == notNow || picked()->get_ancestor(Gtk::Button::get_type()) == notNow);

    surfaces.close();
    EXPECT_EQ(surfaces.count(), 0);
    EXPECT_EQ(surfaces.overlayCard(), nullptr);
    ASSERT_EQ(surfaces.closingCard(), card);
    auto* under = picked();
    EXPECT_EQ(under, card) << "a click on the closing card reaches " << (under ? G_OBJECT_TYPE_NAME(under->gobj()) : "nothing");
    EXPECT_FALSE(notNow->is_sensitive());
    // A click already on its way as the card closes answers nothing.
    notNow->activate();
    g_signal_emit_by_name(notNow->gobj(), "clicked");
    test::drainMainLoop();
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(MainQueue::runUntil([&] { return surfaces.closingCard() == nullptr; }, test::waitCeiling));
    auto* after = picked();
    EXPECT_TRUE(after == tile || after->get_ancestor(Gtk::Button::get_type()) == tile) << "the card is gone";
    made.window->set_visible(false);
    delete made.window;
}

// A blocking call on the session bus; the reply, or null.
bus::VariantPtr sessionCall(GDBusConnection* c, const char* name, const char* path, const char* iface,
                            const char* method, GVariant* params) {
    return bus::VariantPtr(g_dbus_connection_call_sync(c, name, path, iface, method, params, nullptr,
                                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, nullptr));
}

bool owned(GDBusConnection* c, const char* name) {
    auto r = sessionCall(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         g_variant_new("(s)", name));
    gboolean has = FALSE;
    if (r) g_variant_get(r.get(), "(b)", &has);
    return has;
}

TEST_F(BigScreen, WithNoWindowOnScreenTheCardIsANotificationWhoseButtonsAnswer) {
    // The desktop's notification service is python-dbusmock's on the test
    // session's own bus.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no private session bus";
    bus::GPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    ASSERT_TRUE(session);
    constexpr const char* kName = "org.freedesktop.Notifications";
    constexpr const char* kPath = "/org/freedesktop/Notifications";
    if (owned(session.get(), kName) || owned(session.get(), "org.gtk.Notifications"))
        GTEST_SKIP() << "a notification service already runs on this bus";
    bus::GPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    g_subprocess_launcher_set_child_setup(launcher.get(), test::PrivateBus::endWithTheTest, nullptr, nullptr);
    bus::GPtr<GSubprocess> daemon(g_subprocess_launcher_spawn(launcher.get(), nullptr, "/usr/bin/python3", "-m",
                                                              "dbusmock", "--template", "notification_daemon", nullptr));
    ASSERT_TRUE(daemon);
    ASSERT_TRUE(MainQueue::runUntil([&] { return owned(session.get(), kName); }, 30));
    auto calls = [&](const char* method) {
        auto r = sessionCall(session.get(), kName, kPath, "org.freedesktop.DBus.Mock", "GetMethodCalls",
                             g_variant_new("(s)", method));
        return r ? bus::VariantPtr(g_variant_get_child_value(r.get(), 0)) : nullptr;
    };

    GApplication* app = g_application_new("org.orlen.BigScreenCardTest", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
    {
        BigScreenCardSurfaces surfaces({defaults, [] { return nullptr; }, [] { return std::string("Shift+Ctrl+B"); }, app});
        std::vector<BigScreenCards::Answer> answers;
        const Screen sony{"k", "SONY TV  *30", false, false, false};
        EXPECT_EQ(surfaces.show(sony, nullptr, [&](BigScreenCards::Answer a) { answers.push_back(a); }), 1);
        EXPECT_EQ(surfaces.describe(),
                  std::vector<std::string>{"windowNumber=0 frame=notification screen=desktop visible=true key=false"});
        EXPECT_TRUE(surfaces.actsOnFirstClick());
        ASSERT_TRUE(MainQueue::runUntil([&] { auto c = calls("Notify"); return c && g_variant_n_children(c.get()) == 1; }, 30));
        // Notify(app, replaces, icon, summary, body, actions, hints, timeout)
        auto call = calls("Notify");
        bus::VariantPtr first(g_variant_get_child_value(call.get(), 0));
        bus::VariantPtr args(g_variant_get_child_value(first.get(), 1));
        auto arg = [&](int i) {
            bus::VariantPtr boxed(g_variant_get_child_value(args.get(), i));
            return bus::VariantPtr(g_variant_get_variant(boxed.get()));
        };
        EXPECT_EQ(std::string(g_variant_get_string(arg(3).get(), nullptr)), BigScreenArrival::headline(sony));
        EXPECT_EQ(std::string(g_variant_get_string(arg(4).get(), nullptr)), BigScreenArrival::detail(sony));
        auto actions = arg(5);
        std::vector<std::string> words;
        for (gsize i = 0; i < g_variant_n_children(actions.get()); ++i) {
            bus::VariantPtr w(g_variant_get_child_value(actions.get(), i));
            words.push_back(g_variant_get_string(w.get(), nullptr));
        }
        ASSERT_EQ(words.size(), 6u);
        EXPECT_EQ(words[1], BigScreenArrival::actionTitle(sony));
        EXPECT_EQ(words[3], "Not Now");
        EXPECT_EQ(words[5], "Not This Screen");

        // The desktop tells of the click on the main button (again until the
        // application has taken in the notification's number): one answer.
        const bool answered = MainQueue::runUntil(
            [&] {
                if (!answers.empty()) return true;
                sessionCall(session.get(), kName, kPath, "org.freedesktop.DBus.Mock", "EmitSignal",
                            g_variant_new("(sss@av)", kName, "ActionInvoked", "us",
                                          g_variant_new_parsed("[<uint32 1>, <%s>]", words[0].c_str())));
                (void)MainQueue::runUntil([&] { return !answers.empty(); }, 1);  // asked again if not
                return !answers.empty();
            },
            30);
        ASSERT_TRUE(answered);
        // Later clicks on a notification already answered are ignored.
        EXPECT_EQ(answers, std::vector<BigScreenCards::Answer>{BigScreenCards::Answer::move});
        EXPECT_EQ(surfaces.count(), 0);

        // Closed unanswered: taken back from the desktop. The desktop's
        // number for it has come back once the mock lists the call (the
        // reply came first on the one connection): its handler is pending.
        surfaces.show(sony, nullptr, [&](BigScreenCards::Answer a) { answers.push_back(a); });
        ASSERT_TRUE(MainQueue::runUntil([&] { auto c = calls("Notify"); return c && g_variant_n_children(c.get()) == 2; }, 30));
        test::drainMainLoop();
        surfaces.close();
        EXPECT_TRUE(MainQueue::runUntil(
            [&] { auto c = calls("CloseNotification"); return c && g_variant_n_children(c.get()) == 1; }, 30));
    }
    test::drainMainLoop();
    g_object_unref(app);
    test::PrivateBus::end(daemon.get());
}

}  // namespace
}  // namespace orlen
