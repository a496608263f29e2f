// Whole Quick Players on the program's own Xvfb with openbox: real libmpv
// drawing through the GL area, clips made by ffmpeg at build time, the resume
// store in a folder of the test's own. What the user sees: the window's shape,
// the tracks, the failure texts, resume points and the close.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "FakeSessionManager.hpp"
#include "MediaEngine/EngineError.hpp"
#include "QuickPlayerVerify/QuickKeyVerify.hpp"
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayer.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"
#include "MenuKit/OActionMenu.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "MediaEngine/EngineTestSupport.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestApplication.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "QuickMedia.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "OwnSessionBus.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::clip;

// The position the player last read from the engine; NaN (never compares)
// before its first read of the current file.
double readPosition(const QuickPlayerController& player) { return player.lastPosition().value_or(std::nan("")); }

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// With ORLEN_KEEP_SHOTS set: the screen as the user sees it (ffmpeg's X11
// grab) into that folder.
void keepShot(const std::string& name) {
    const char* keep = std::getenv("ORLEN_KEEP_SHOTS");
    if (!keep) return;
    test::drainMainLoop();
    auto shot = test::run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-i", g_getenv("DISPLAY"), "-frames:v",
                           "1", std::string(keep) + "/" + name + ".png"},
                          {}, 30);
    EXPECT_EQ(shot.status, 0) << shot.err;
}

class QuickPlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        defaults = std::make_unique<Defaults>("test", folder / "prefs", Defaults::Mode::Memory);
        shortcuts = std::make_unique<ShortcutStore>(*defaults);
        resume = std::make_unique<QuickResumeStore>(folder / "quick-resume.json", std::make_shared<ManualClock>());
    }
    void TearDown() override {
        auto open = registry.controllers();
        for (auto& entry : open) static_cast<QuickPlayerController&>(*entry).shutDown();
        EXPECT_TRUE(MainQueue::runUntil([&] { return registry.teardowns().empty(); }, test::waitCeiling));
        test::drainMainLoop();
    }

    QuickPlayerController::Services services(EnvMap environment = {}) {
        QuickPlayerController::Services s;
        s.shortcuts = shortcuts.get();
        s.popups = &popups;
        s.liveWork = &liveWork;
        s.clock = std::make_shared<ManualClock>();
        s.registry = &registry;
        s.resume = resume.get();
        s.timing = timing;
        s.verify = QuickPlayerVerify::read(environment);
        s.keyCheck = &QuickKeyVerify::run;
        s.makeEngine = [](MPVEngine::Options options) {
            options.insert(options.end(), {{"ao", "null"}, {"hwdec", "no"}});
            return QuickPlayerEngine::make(options);
        };
        s.countFailure = [this](const std::string& name) { failures.push_back(name); };
        return s;
    }

    std::shared_ptr<QuickPlayerController> open(std::vector<std::filesystem::path> files,
                                                 QuickPlayerController::Services s) {
        auto controller = QuickPlayerController::make(std::move(files), std::nullopt, std::move(s));
        registry.opened(controller);
        controller->start();
        return controller;
    }
    std::shared_ptr<QuickPlayerController> open(std::vector<std::filesystem::path> files) {
        return open(std::move(files), services());
    }

    std::vector<std::string> marks() const {
        std::ifstream in(folder / "quickplayer.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("ms ") + 3));
        return out;
    }
    // The controller's own lines of the log (not the engine's events), for a
    // failure's message.
    std::string ownMarks() const {
        std::string out;
        for (const auto& line : marks())
            if (!line.starts_with("engine event")) out += line + "\n";
        return out;
    }

    std::filesystem::path folder = test::freshFolder("quick-controller");
    // The players' live-work reading.
    OrlenLiveWork liveWork;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::shared_ptr<QuickTiming> timing = [this] {
        QuickTiming::Options options;
        options.log = folder / "quickplayer.log";
        return std::make_shared<QuickTiming>(Clock::system(), options);
    }();
    QuickPlayerRegistry registry{timeline, timing};
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<ShortcutStore> shortcuts;
    // The players' tracks menus' popup owner.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    std::unique_ptr<QuickResumeStore> resume;
    std::vector<std::string> failures;
};

// A 320 x 240 film with two audio languages: the window opens at the film's
// shape (raised to the 480 px minimum), shows its picture, lists the tracks,
// takes an added subtitle file, forgets the film's point at its end and closes
// once.
TEST_F(QuickPlayerControllerTest, PlaysFitsListsTracksAndClosesOnce) {
    auto film = clip("languages.mp4");
    auto identity = resume->lookup(film).identity;
    ASSERT_TRUE(identity);
    resume->record(*identity, 1.5, 3, true);
    ASSERT_EQ(resume->count(), 1u);
    auto srt = folder / "film.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:09,000\nHello\n";

    auto player = open({film});
    ASSERT_TRUE(test::waitFor([&] { return player->shown() && registry.firstPixelsSeen(); }, test::engineWaitCeiling));
    auto& window = player->window();
    ASSERT_TRUE(test::waitFor([&] { return window.get_width() == 480 && window.get_height() == 360; }, test::engineWaitCeiling))
        << window.get_width() << "x" << window.get_height();
    EXPECT_EQ(player->model().title.get(), "languages");
    ASSERT_TRUE(test::waitFor([&] { return player->model().audioTracks->size() == 2; }, test::engineWaitCeiling));
    EXPECT_EQ(player->model().audioTracks.get()[0].lang, "eng");
    EXPECT_EQ(player->model().audioTracks.get()[1].lang, "fra");
    EXPECT_FALSE(player->model().errorText->has_value());
    keepShot("quick-controller");

    player->addSubtitle(srt);
    ASSERT_TRUE(test::waitFor([&] {
        auto subs = player->model().subTracks.get();
        return subs.size() == 1 && subs[0].selected && subs[0].external;
    }, test::engineWaitCeiling));
    player->selectSub(std::nullopt);
    player->refreshTracks();
    ASSERT_TRUE(test::waitFor([&] {
        auto subs = player->model().subTracks.get();
        return subs.size() == 1 && !subs[0].selected;
    }, test::engineWaitCeiling));

    // The end forgets the film's point.
    ASSERT_TRUE(test::waitFor([&] { return player->model().eof.get(); }, test::engineWaitCeiling));
    EXPECT_EQ(resume->count(), 0u);
    EXPECT_TRUE(player->model().controlsVisible.get());

    player->shutDown();
    EXPECT_TRUE(player->closing());
    EXPECT_TRUE(registry.controllers().empty());
    EXPECT_EQ(registry.teardowns().size(), 1u);
    player->shutDown();
    player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::playPause));
    player->startOver();
    EXPECT_EQ(registry.teardowns().size(), 1u);
    ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
    auto lines = marks();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "player closed"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "engine destroyed"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "controls built"), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "loadfile sent (lane)"), lines.end());
    EXPECT_TRUE(failures.empty());
}

// The window's controls in a live player: the pill is what the overlay host
// lets through, and choosing the second audio language in the subtitles
// menu moves its check mark once the engine's track list has been read again.
TEST_F(QuickPlayerControllerTest, TheControlsMenuFollowsTheEngine) {
    auto player = open({clip("languages.mp4")});
    ASSERT_TRUE(test::waitFor([&] { return player->shown() && player->model().audioTracks->size() == 2; }, test::engineWaitCeiling));
    auto* controls = player->controls();
    ASSERT_TRUE(controls);
    ASSERT_TRUE(controls->tracksMenu());
    EXPECT_TRUE(controls->is_ancestor(player->window()));
    ASSERT_TRUE(test::waitFor([&] { return !player->model().interactive.empty(); }, test::engineWaitCeiling));

    auto checked = [&](const std::string& id) {
        for (const auto& section : controls->tracksMenu()->sections())
            for (const auto& row : section.actions)
                if (row.id == id) return row.systemImage == std::optional<std::string>("checkmark");
        return false;
    };
    ASSERT_TRUE(test::waitFor([&] { return checked("aud-1"); }, test::engineWaitCeiling));
    EXPECT_FALSE(checked("aud-2"));
    for (const auto& section : controls->tracksMenu()->sections())
        for (const auto& row : section.actions)
            if (row.id == "aud-2") row.action();
    ASSERT_TRUE(test::waitFor([&] { return checked("aud-2") && !checked("aud-1"); }, test::engineWaitCeiling));
    EXPECT_TRUE(checked("sub-off"));
}

// What the user reads when a player cannot start, cannot open anything, or
// opens a batch whose first file is not a film.
TEST_F(QuickPlayerControllerTest, FailuresShowTheirText) {
    auto text = folder / "film.mp4";
    std::ofstream(text) << "not a film at all\n";
    auto empty = folder / "empty.mp4";
    std::ofstream{empty};
    // Random bytes under a film's name.
    auto noise = folder / "Broken.Film.2020.mkv";
    {
        std::ofstream out(noise, std::ios::binary);
        std::uint32_t x = 2463534242u;
        for (int i = 0; i < 256 * 1024; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            out.put(static_cast<char>(x & 0xff));
        }
    }

    struct Case {
        const char* name;
        std::vector<std::filesystem::path> files;
        bool engineRefused;
        std::optional<std::string> error;  // none: the last file plays
    };
    std::vector<Case> cases{
        {"engine refused", {clip("languages.mp4")}, true, QuickPlayerController::startFailure},
        {"text then film", {text, clip("languages.mp4")}, false, std::nullopt},
        {"two unreadable", {text, empty}, false,
         QuickEndJudge::openFailure("film.mp4", QuickEndJudge::OpenCause::notMedia)},
        {"random bytes", {noise}, false, QuickEndJudge::openFailure("Broken.Film.2020.mkv", QuickEndJudge::OpenCause::notMedia)},
        {"a missing file", {folder / "Gone.mkv"}, false,
         QuickEndJudge::openFailure("Gone.mkv", QuickEndJudge::OpenCause::missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = services();
        if (c.engineRefused)
            s.makeEngine = [](const MPVEngine::Options&) -> std::shared_ptr<MPVEngine> {
                throw EngineError::createFailed();
            };
        auto player = open(c.files, s);
        if (c.error) {
            ASSERT_TRUE(test::waitFor([&] { return player->model().errorText->has_value(); }, test::engineWaitCeiling));
            EXPECT_EQ(*player->model().errorText.get(), *c.error);
            EXPECT_TRUE(player->failed());
            EXPECT_TRUE(player->shown());
            EXPECT_TRUE(player->model().paused.get());
            EXPECT_FALSE(player->sleepHeld());
        } else {
            ASSERT_TRUE(test::waitFor([&] { return player->currentFile() == c.files.back() && player->model().duration.get() > 0; }, test::engineWaitCeiling));
            ASSERT_TRUE(test::waitFor([&] { return player->shown(); }, test::engineWaitCeiling));
            EXPECT_FALSE(player->model().errorText->has_value());
            EXPECT_FALSE(player->failed());
        }
        player->shutDown();
        ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
    }
    // An entry that never opened is no play failure.
    EXPECT_TRUE(failures.empty());
}

// Stopped at 30 minutes of an hour: the film opens there with the note, Start
// Over goes back to 0 and forgets the point; a verification run leaves the
// store's file as it was.
TEST_F(QuickPlayerControllerTest, ResumesWhereTheUserStopped) {
    auto film = clip("hour.mp4");
    auto identity = resume->lookup(film).identity;
    ASSERT_TRUE(identity);
    resume->record(*identity, 1800, 3600, true);
    resume->flush(std::chrono::steady_clock::now() + std::chrono::seconds(10));

    {
        auto player = open({film});
        EXPECT_EQ(player->model().resumeNote.get(), std::optional<std::string>("Resumed at 30:00"));
        ASSERT_TRUE(test::waitFor([&] { return readPosition(*player) >= 1800; }, test::engineWaitCeiling));
        player->startOver();
        EXPECT_FALSE(player->model().resumeNote->has_value());
        EXPECT_FALSE(resume->lookup(film).position);
        ASSERT_TRUE(test::waitFor([&] { return readPosition(*player) < 60; }, test::engineWaitCeiling));
        player->shutDown();
        EXPECT_FALSE(resume->lookup(film).position) << "a few seconds in is no resume point";
    }

    resume->record(*identity, 1800, 3600, true);
    resume->flush(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    auto before = bytesOf(folder / "quick-resume.json");
    ASSERT_FALSE(before.empty());
    auto* other = new Gtk::Window();
    other->present();
    ASSERT_TRUE(test::waitFor([&] { return other->get_mapped(); }, test::engineWaitCeiling));
    {
        auto player = open({film}, services({{"ORLEN_VERIFY_HEADLESS", "1"}}));
        EXPECT_TRUE(player->isBench());
        ASSERT_TRUE(test::waitFor([&] { return readPosition(*player) >= 1800 && player->shown(); }, test::engineWaitCeiling));
        // Off screen and behind the other window.
        auto mine = QuickX11Window::xid(player->window()), theirs = QuickX11Window::xid(*other);
        ASSERT_TRUE(test::waitFor([&] {
            auto order = QuickX11Window::stacking();
            auto a = std::find(order.begin(), order.end(), mine), b = std::find(order.begin(), order.end(), theirs);
            return a != order.end() && b != order.end() && a < b;
        }, test::engineWaitCeiling));
        EXPECT_EQ(player->frame().x, -20000);
        player->startOver();
        ASSERT_TRUE(test::waitFor([&] { return readPosition(*player) < 60; }, test::engineWaitCeiling));
        player->shutDown();
    }
    other->destroy();
    delete other;
    ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
    resume->flush(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    EXPECT_EQ(bytesOf(folder / "quick-resume.json"), before);
}

// A film without a picture never reports a size: the window shows after 1.2 s
// at its first 960 x 540, once.
TEST_F(QuickPlayerControllerTest, SoundAloneShowsTheFirstSizeAfterTheFallback) {
    auto player = open({clip("tone.m4a")});
    ASSERT_TRUE(test::waitFor([&] { return player->shown(); }, test::engineWaitCeiling));
    auto& window = player->window();
    ASSERT_TRUE(test::waitFor([&] { return window.get_width() == 960 && window.get_height() == 540; }, test::engineWaitCeiling))
        << window.get_width() << "x" << window.get_height();
    ASSERT_TRUE(test::waitFor([&] { return player->model().duration.get() > 0; }, test::engineWaitCeiling));
    auto lines = marks();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "window shown 960x540"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("video reconfig"); }), 0);
}

// The display stays awake only while the film plays: Inhibit (idle, 8) once
// playing, Uninhibit on pause, again on play, and Uninhibit at the close.
TEST_F(QuickPlayerControllerTest, KeepsTheDisplayAwakeOnlyWhilePlaying) {
    test::SessionManager manager;
    ASSERT_TRUE(manager.start()) << "no session bus, or the session manager's name is taken";
    test::TestApplication app("com.marivone.orlen.quickcontrollertest");
    ASSERT_TRUE(app->register_application());
    auto s = services();
    s.app = app.get();
    auto player = open({clip("hour.mp4")}, s);
    auto count = [&](const std::string& method) {
        auto calls = manager.calls();
        return std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.method == method; });
    };
    ASSERT_TRUE(test::waitFor([&] { return count("Inhibit") == 1 && player->sleepHeld(); }, test::engineWaitCeiling));
    player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::playPause));
    ASSERT_TRUE(test::waitFor([&] { return count("Uninhibit") == 1; }, test::engineWaitCeiling));
    EXPECT_FALSE(player->sleepHeld());
    player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::playPause));
    ASSERT_TRUE(test::waitFor([&] { return count("Inhibit") == 2; }, test::engineWaitCeiling));
    player->shutDown();
    ASSERT_TRUE(test::waitFor([&] { return count("Uninhibit") == 2; }, test::engineWaitCeiling));
    auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].flags, 8u);
    EXPECT_EQ(calls[0].reason, QuickSleepGuard::reason);
    EXPECT_EQ(calls[1].cookie, calls[0].cookie);
    EXPECT_EQ(calls[3].cookie, calls[2].cookie);
    ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
}

// A playing film with the controls and the message hidden updates no view:
// the engine's position is read on every tick but reaches the model only once
// the controls show again.
TEST_F(QuickPlayerControllerTest, PublishesThePositionOnlyWhileItIsOnScreen) {
    auto player = open({clip("hour.mp4")});
    auto& m = player->model();
    ASSERT_TRUE(test::waitFor([&] { return player->shown() && !m.controlsVisible.get() && !m.hud->has_value(); }, test::engineWaitCeiling));
    // Updates are counted by whether anything showed when they came: the
    // pointer's arrival over a window just shown may bring the controls back
    // on a loaded machine, and that is the other rule, not a fault.
    int updates = 0, hiddenUpdates = 0;
    auto watch = m.position.willSet.connect([&](const double&) {
        ++updates;
        if (!m.controlsVisible.get() && !m.hud->has_value()) ++hiddenUpdates;
    });
    double from = 0;
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return std::isfinite(from = readPosition(*player));
    }, test::engineWaitCeiling));
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return readPosition(*player) > from + 1;
    }, test::engineWaitCeiling));
    EXPECT_EQ(hiddenUpdates, 0);

    player->showControls();
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return m.position.get() > from + 1;
    }, test::engineWaitCeiling));
    EXPECT_GT(updates, 0);
    watch.disconnect();
}

// A playing film tells the updater and idle quit that someone is watching,
// once per ten seconds at most; a benchmark's film never does.
TEST_F(QuickPlayerControllerTest, APlayingFilmStampsTheLiveWorkReading) {
    OrlenLiveWork benchLive;
    auto benchServices = services({{QuickPlayerVerify::timingVariable, "1"}});
    benchServices.liveWork = &benchLive;
    auto bench = open({clip("hour.mp4")}, std::move(benchServices));
    ASSERT_TRUE(bench->isBench());
    double from = 0;
    ASSERT_TRUE(test::waitFor([&] {
        bench->onTick();
        return std::isfinite(from = readPosition(*bench));
    }, test::engineWaitCeiling));
    ASSERT_TRUE(test::waitFor([&] {
        bench->onTick();
        return readPosition(*bench) > from + 1;
    }, test::engineWaitCeiling)) << "the benchmark's film plays and ticks";
    EXPECT_FALSE(benchLive.snapshot().watchingAt);
    bench->shutDown();

    auto player = open({clip("hour.mp4")});
    ASSERT_FALSE(player->isBench());
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return liveWork.snapshot().watching;
    }, test::engineWaitCeiling));
    EXPECT_EQ(liveWork.holdReason(), "a film is playing");
    // The next ticks come well within ten seconds of that stamp.
    auto stamp = liveWork.snapshot().watchingAt;
    ASSERT_TRUE(stamp);
    for (int i = 0; i < 3; ++i) player->onTick();
    EXPECT_EQ(liveWork.snapshot().watchingAt, stamp);
}

// The position of a paused player once the engine has been read. A real
// span: the engine announces no end to its settling while paused, so settled
// is the same position read twice 0.1 s apart (0 too: paused at the start).
double settledPosition(QuickPlayerController& player) {
    double last = -1, now = -1;
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
            player.onTick();
            MainQueue::runFor(0.1);
            now = readPosition(player);
            bool same = now >= 0 && now == last;
            last = now;
            return same;
        },
        test::waitCeiling))
        << "the paused position never read the same twice: last " << last;
    return now;
}

// The commands as the user meets them: three quick seeks land in order with
// a fresh "+10 s" each time, speed stops at 4×, the volume at 100 % (and
// raising it unmutes), and the controls stay up while paused but fade
// 2.5 s after a seek while playing, taking the pointer with them.
TEST_F(QuickPlayerControllerTest, CommandsSeekStepAndConfirm) {
    using A = QuickKeyMap::Action;
    using K = A::Kind;
    auto player = open({clip("hour.mp4")});
    auto& m = player->model();
    ASSERT_TRUE(test::waitFor([&] { return player->shown() && m.duration.get() > 0; }, test::engineWaitCeiling));
    player->perform(A::of(K::playPause));
    ASSERT_TRUE(test::waitFor([&] { return m.paused.get() && m.hud->has_value() && m.hud.get()->text == "Pause"; }, test::engineWaitCeiling));
    EXPECT_EQ(m.hud.get()->symbol, "pause.fill");

    double start = settledPosition(*player);
    std::vector<std::uint64_t> ids;
    auto watch = m.hud.willSet.connect([&](const std::optional<QuickHUD>& hud) {
        if (hud) ids.push_back(hud->id);
    });
    for (int i = 0; i < 3; ++i) player->perform(A::seek(10));
    ASSERT_TRUE(test::waitFor([&] { return ids.size() >= 3; }, test::engineWaitCeiling));
    ASSERT_TRUE(m.hud->has_value());
    EXPECT_EQ(m.hud.get()->text, "+10 s");
    EXPECT_EQ(m.hud.get()->symbol, "goforward");
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return std::abs(m.position.get() - (start + 30)) < 0.5;
    }, test::engineWaitCeiling)) << m.position.get() << " from " << start;
    // Three messages, each a new one; the last fades 0.9 s later.
    std::set<std::uint64_t> distinct(ids.begin(), ids.end());
    EXPECT_GE(distinct.size(), 3u);
    ASSERT_TRUE(test::waitFor([&] { return !m.hud->has_value(); }, test::engineWaitCeiling));
    watch.disconnect();
    // Paused: the controls stay.
    player->hide(0.05);
    ASSERT_TRUE(test::timersDue(0.05));  // past the moment the hide was asked for
    EXPECT_TRUE(m.controlsVisible.get());

    // Speed stops at 4×: twelve steps from 1, then one more.
    for (int i = 0; i < 13; ++i) player->perform(A::speed(0.25));
    ASSERT_TRUE(test::waitFor([&] { return m.speed.get() == 4.0 && m.hud->has_value() && m.hud.get()->text == "4\u00D7"; }, test::engineWaitCeiling));
    player->perform(A::speed(0.25));
    ASSERT_TRUE(test::waitFor([&] { return m.hud.get().has_value() && m.hud.get()->symbol == "hare.fill"; }, test::engineWaitCeiling));
    EXPECT_EQ(m.hud.get()->text, "4\u00D7");
    player->perform(A::of(K::speedReset));
    ASSERT_TRUE(test::waitFor([&] { return m.speed.get() == 1.0; }, test::engineWaitCeiling));
    EXPECT_EQ(m.hud.get()->text, "Normal speed");

    // The volume: from 98 up by 5 is 100 %, full level; up while muted unmutes.
    player->setVolume(98);
    player->perform(A::of(K::mute));
    ASSERT_TRUE(test::waitFor([&] { return m.muted.get() && m.hud.get().has_value() && m.hud.get()->text == "Muted"; }, test::engineWaitCeiling));
    player->perform(A::volume(5));
    ASSERT_TRUE(test::waitFor([&] { return m.hud.get().has_value() && m.hud.get()->text == "100%"; }, test::engineWaitCeiling));
    EXPECT_EQ(m.hud.get()->level, std::optional<double>(1.0));
    EXPECT_EQ(m.hud.get()->symbol, "speaker.wave.2.fill");
    ASSERT_TRUE(test::waitFor([&] { return !m.muted.get() && m.volume.get() == 100; }, test::engineWaitCeiling));

    // Playing: a seek brings the controls up and they fade 2.5 s later,
    // hiding the pointer of the active window until it moves.
    player->perform(A::of(K::playPause));
    ASSERT_TRUE(test::waitFor([&] { return !m.paused.get(); }, test::engineWaitCeiling));
    player->perform(A::seek(-10));
    ASSERT_TRUE(test::waitFor([&] { return m.hud.get().has_value() && m.hud.get()->text == "\u221210 s"; }, test::engineWaitCeiling));
    EXPECT_TRUE(m.controlsVisible.get());
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::waitFor([&] { return !m.controlsVisible.get(); }, test::engineWaitCeiling));
    EXPECT_GE(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(2400));
    if (player->window().is_active()) {
        EXPECT_TRUE(player->pointerHidden());
    }
    player->showControls();
    EXPECT_FALSE(player->pointerHidden());

    // Resting on the seek bar keeps them; leaving the window hides them soon.
    player->hoverScrubber(0.5);
    player->hide(0.05);
    ASSERT_TRUE(test::timersDue(0.05));  // past the moment the hide was asked for
    EXPECT_TRUE(m.controlsVisible.get());
    player->hoverScrubber(std::nullopt);
    player->pointerLeft();
    since = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::waitFor([&] { return !m.controlsVisible.get(); }, test::engineWaitCeiling));
    EXPECT_GE(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(350));
}

// The app menu's commands act on the active player only; quitting closes
// every engine, and one still closing at the deadline is named.
TEST_F(QuickPlayerControllerTest, MenuCommandsAndQuit) {
    std::shared_ptr<QuickPlayerController> active;
    QuickPlayer::Hooks hooks;
    std::vector<std::string> usage;
    hooks.countUsage = [&](const std::string& event) { usage.push_back(event); };
    hooks.activePlayer = [&] { return active; };
    QuickPlayer players(services(), hooks);
    EXPECT_FALSE(players.open({}));
    auto first = players.open({clip("hour.mp4")});
    ASSERT_TRUE(first);
    auto& m = first->model();
    ASSERT_TRUE(test::waitFor([&] { return first->shown() && m.duration.get() > 0; }, test::engineWaitCeiling));
    first->setPaused(true);
    ASSERT_TRUE(test::waitFor([&] { return m.paused.get(); }, test::engineWaitCeiling));
    double start = settledPosition(*first);

    EXPECT_FALSE(players.menu("forward")) << "no player window is active";
    active = first;
    EXPECT_TRUE(players.menu("forward"));
    EXPECT_FALSE(players.menu("reload"));
    ASSERT_TRUE(test::waitFor([&] {
        first->onTick();
        return std::abs(m.position.get() - (start + 60)) < 0.5;
    }, test::engineWaitCeiling)) << m.position.get();
    EXPECT_EQ(m.hud.get()->text, "+1 min");

    auto second = players.open({clip("languages.mp4")});
    ASSERT_TRUE(test::waitFor([&] { return second->shown(); }, test::engineWaitCeiling));
    EXPECT_EQ(usage, (std::vector<std::string>{"quick-player-open", "quick-player-open"}));
    EXPECT_EQ(players.players().size(), 2u);

    EXPECT_EQ(players.terminateAll(), 0);
    auto lines = marks();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "quit: 2 engine(s) closed"), 1);
    EXPECT_TRUE(players.players().empty());
    EXPECT_FALSE(players.menu("forward")) << "a closed player takes no command";
    // Files that come in the quit's last turns open no window: its engine
    // would outlive the quit's wait.
    EXPECT_EQ(players.open({clip("hour.mp4")}), nullptr);
    EXPECT_TRUE(players.players().empty());
    EXPECT_EQ(usage.size(), 2u);
    ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
}

TEST_F(QuickPlayerControllerTest, QuitNamesEnginesStillClosingAtTheDeadline) {
    QuickPlayer players(services(), {});
    auto player = players.open({clip("languages.mp4")});
    ASSERT_TRUE(test::waitFor([&] { return player->shown(); }, test::engineWaitCeiling));
    // An engine whose teardown never ends.
    auto stuck = std::make_shared<std::counting_semaphore<>>(0);
    registry.tearingDown(stuck);
    EXPECT_EQ(players.terminateAll(), 1);
    auto lines = marks();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "quit: 1 engine(s) still closing at the deadline"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("quit: 2"); }), 0);
    registry.engineGone(stuck);
}

std::vector<std::string> reportLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The key self-check on an hour-long film with the player window active:
// every key goes through XTEST and the desktop's key path, every case passes,
// the report is private and complete; a second player does not run it again.
TEST_F(QuickPlayerControllerTest, KeySelfCheckPassesThroughTheDesktopsKeyPath) {
    auto report = folder / "keys.txt";
    auto player = open({clip("keys1915.mp4")}, services({{"ORLEN_QUICK_VERIFY", report.string()}}));
    ASSERT_TRUE(test::waitFor([&] { return player->shown(); }, test::engineWaitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return std::filesystem::exists(report); }, 90));
    auto lines = reportLines(report);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "state=done");
    std::string all;
    for (auto& l : lines) all += l + "\n";
    EXPECT_EQ(lines[1], "dispatch: XTEST, the desktop's own key path") << all;
    auto passes = [&](const std::string& label) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with("PASS " + label + " handled=yes");
        });
    };
    for (const char* label : {"\u2192", "\u2190", "X", "Z", "Ctrl+\u2192", "Ctrl+\u2190", "Alt+\u2192", "Alt+\u2190",
                              "Super+\u2192", "Super+\u2190", ". frame forward", ", frame back", "Ctrl+\u2191 speed",
                              "Ctrl+\u2193 speed", "D speed", "S speed", "\u2191 volume", "\u2193 volume",
                              "Backspace normal speed", "M mute", "M unmute", "Space play", "Return pause"})
        EXPECT_EQ(passes(label), 1) << label << "\n" << all;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PASS Ctrl+W left to the menu (decoy)"), lines.end()) << all;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("PASS Shift+Ctrl+"); }), 2)
        << all;
    EXPECT_EQ(lines[lines.size() - 2],
              "quick-keys: PASS (0 failures, 0 not measured; scope: the player's key handler; outside this check: "
              "entering full screen)")
        << all;
    EXPECT_EQ(std::filesystem::status(report).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A second player with the same request leaves the report alone.
    std::filesystem::remove(report);
    auto second = open({clip("languages.mp4")}, services({{"ORLEN_QUICK_VERIFY", report.string()}}));
    ASSERT_TRUE(test::waitFor([&] { return second->shown() && registry.firstPixelsSeen(); }, test::engineWaitCeiling));
    // A player claims the check at its first frame: once the second one has
    // had its own, it has passed the moment it would have begun.
    ASSERT_TRUE(test::waitFor(
        [&] {
            auto all = marks();
            return std::count_if(all.begin(), all.end(), [](const std::string& l) {
                       return l.starts_with("FIRST FRAME (playback restart)");
                   }) >= 2;
        },
        test::engineWaitCeiling));
    ASSERT_TRUE(test::drainPosted());
    EXPECT_FALSE(std::filesystem::exists(report));
}

// With the window not active the keys go to the player's handler directly,
// and a film a second short of 1,915 s leaves the seeks unmeasured.
TEST_F(QuickPlayerControllerTest, KeySelfCheckOnAShortFilmInAnInactiveWindowIsIncomplete) {
    auto report = folder / "keys.txt";
    auto player = open({clip("short1914.mp4")});
    ASSERT_TRUE(test::waitFor([&] { return player->shown() && player->model().duration.get() > 0; }, test::engineWaitCeiling));
    // Half-way in, so that a frame back has somewhere to go.
    player->seekToFraction(0.5);
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return player->model().position.get() > 900;
    }, test::engineWaitCeiling));
    auto* other = new Gtk::Window();
    other->present();
    ASSERT_TRUE(test::waitFor([&] { return other->is_active() && !player->window().is_active(); }, test::engineWaitCeiling));
    QuickKeyVerify::run(player, report);
    ASSERT_TRUE(MainQueue::runUntil([&] { return std::filesystem::exists(report); }, 90));
    auto lines = reportLines(report);
    std::string all;
    for (auto& l : lines) all += l + "\n";
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "dispatch: handleKey directly (window not active); GTK key dispatch NOT MEASURED");
    EXPECT_EQ(lines[2], "fixture: duration 1914 s, 5.00 frames per second") << all;
    EXPECT_EQ(lines[3], "NOT MEASURED the ten seeks (the film is 1914 s; they need 1,915 s)");
    EXPECT_EQ(lines[lines.size() - 2],
              "quick-keys: INCOMPLETE (0 failures, 10 not measured; scope: the player's key handler; outside this "
              "check: GTK key routing, entering full screen)")
        << all;
    EXPECT_EQ(lines.back(), "state=done");
    other->destroy();
    delete other;
}

// The file's first bytes up to its pictures, and 200 bytes of them: the
// index is whole, so the engine loads the film, and then has nothing to play.
std::filesystem::path cutAfterIndex(const std::filesystem::path& film, const std::filesystem::path& to) {
    auto bytes = bytesOf(film);
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
        std::uint32_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (bytes.compare(at + 4, 4, "mdat") == 0) break;
        if (size < 8) return {};
        at += size;
    }
    if (at + 8 > bytes.size()) return {};
    std::ofstream(to, std::ios::binary) << bytes.substr(0, at + 200);
    return to;
}

// A 720 x 576 picture: the file's header gives no pixel aspect, so the window
// shows at 720 x 576, and the real picture (4:3, 768 x 576) re-fits it once,
// on screen. When the picture turns 16:9 after 6 s the window is not re-fitted
// again: only the shape user resizing keeps follows the film.
TEST_F(QuickPlayerControllerTest, ReFitsOnceWhenThePictureHasAnotherShape) {
    // The window shows at the shape the file's header tells; on a loaded
    // machine the show fallback could come first and show it at the default
    // size instead, which this test is not about.
    auto s = services();
    s.showFallback = 600;
    auto player = open({clip("aspect.ts")}, std::move(s));
    auto& window = player->window();
    // The width tells the re-fit (the height follows the window manager's
    // aspect rule, which the later 16:9 changes).
    ASSERT_TRUE(test::waitFor([&] { return player->shown() && window.get_width() == 768; }, test::engineWaitCeiling))
        << window.get_width() << "x" << window.get_height() << "\n" << ownMarks();
    // Centred where it was: 960 x 540 in the middle of the screen, then 720 x 576.
    const QuickFrame refitted{576, 252, 768, 576};
    EXPECT_EQ(player->frame(), refitted);
    ASSERT_TRUE(test::waitFor([&] {
        auto lines = marks();
        return std::find(lines.begin(), lines.end(), "video reconfig 1024x576 vo=libmpv hwdec=no") != lines.end();
    }, test::engineWaitCeiling)) << ownMarks();
    test::drainMainLoop();
    EXPECT_EQ(player->frame(), refitted);
    ASSERT_TRUE(test::waitFor([&] {
        auto aspect = QuickX11Window::aspect(window);
        return aspect && std::abs(aspect->width / aspect->height - 16.0 / 9.0) < 0.03;
    }, test::engineWaitCeiling));
    auto lines = marks();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "window shown 720x576"), 1) << ownMarks();
    EXPECT_FALSE(player->model().errorText->has_value());
}

// Names a shell or a layout would trip on play and name the window; a name
// that is not UTF-8 plays too but gets no resume point; a film removed while
// it plays goes on from what the engine holds open, and its preview pictures
// stop without a fault.
TEST_F(QuickPlayerControllerTest, AwkwardNamesAndAFileRemovedMidPlay) {
    struct Case {
        const char* label;
        std::string name;
        std::string title;
        bool remembered;
    };
    std::vector<Case> cases{
        {"newline", "two\nlines.mp4", "two\nlines", true},
        {"quotes", "say \"hi\" it's $(x).mp4", "say \"hi\" it's $(x)", true},
        {"right to left", "\u05E1\u05E8\u05D8 \u0641\u064A\u0644\u0645.mp4", "\u05E1\u05E8\u05D8 \u0641\u064A\u0644\u0645", true},
        {"not UTF-8", "caf\xE9.mp4", "caf\uFFFD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto film = folder / c.name;
        std::filesystem::copy_file(clip("languages.mp4"), film, std::filesystem::copy_options::overwrite_existing);
        auto player = open({film});
        ASSERT_TRUE(test::waitFor([&] { return player->currentFile() == film && player->model().duration.get() > 0; }, test::engineWaitCeiling));
        EXPECT_EQ(player->model().title.get(), c.title);
        EXPECT_EQ(std::string(player->window().get_title()), c.title);
        EXPECT_EQ(player->resumeIdentity(film).has_value(), c.remembered);
        EXPECT_FALSE(player->model().errorText->has_value());
        player->shutDown();
        ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
    }

    auto film = folder / "going.mp4";
    std::filesystem::copy_file(clip("hour.mp4"), film);
    auto player = open({film});
    auto& m = player->model();
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return m.duration.get() > 0 && readPosition(*player) > 1;
    }, test::engineWaitCeiling));
    // The preview pictures work while the file is there...
    player->showControls();
    player->hoverScrubber(0.5);
    ASSERT_TRUE(test::waitFor([&] { return bool(m.hoverImage.get()); }, test::engineWaitCeiling));
    keepShot("quick-hover");
    player->hoverScrubber(std::nullopt);
    EXPECT_FALSE(m.hoverImage.get());
    std::filesystem::remove(film);
    double removedAt = readPosition(*player);
    ASSERT_TRUE(test::waitFor([&] {
        player->onTick();
        return readPosition(*player) > removedAt + 2;
    }, test::engineWaitCeiling));
    // ...and give none for a moment not asked for before.
    player->hoverScrubber(0.75);
    // A real span: a picture the worker cannot make is never delivered, so
    // there is no answer to wait for.
    MainQueue::runFor(1);
    EXPECT_FALSE(m.hoverImage.get());
    EXPECT_FALSE(m.errorText->has_value());
    EXPECT_FALSE(player->failed());
    player->shutDown();
    ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
    EXPECT_TRUE(failures.empty());
}

// A film cut short after its index loads and has nothing to play. Last in
// its batch, the engine keeps it open at its end and calls that an ordinary
// end; the player tells it for what it is: the play text at the header's
// shape, one "playback-error", and the display may sleep again. With a film
// after it, the engine ends it with an error: the same text and count, and
// the next film clears the card and plays.
TEST_F(QuickPlayerControllerTest, ACutShortFilmEndsOrFailsAndTheNextPlays) {
    auto cut = cutAfterIndex(clip("faststart.mp4"), folder / "cut short.mp4");
    ASSERT_FALSE(cut.empty());
    test::SessionManager manager;
    ASSERT_TRUE(manager.start()) << "no session bus, or the session manager's name is taken";
    test::TestApplication app("com.marivone.orlen.quickcuttest");
    ASSERT_TRUE(app->register_application());
    auto count = [&](const std::string& method) {
        auto calls = manager.calls();
        return std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.method == method; });
    };
    const auto text = QuickEndJudge::playFailure("cut short.mp4");

    struct Case {
        const char* label;
        std::vector<std::filesystem::path> files;
        bool nextPlays;
    };
    for (const auto& c : {Case{"alone", {cut}, false}, Case{"then a film", {cut, clip("hour.mp4")}, true}}) {
        SCOPED_TRACE(c.label);
        failures.clear();
        auto s = services();
        s.app = app.get();
        // The window is to show at the size the file's header tells before the
        // film fails; on a loaded machine the show fallback could come first
        // and show it at the default size, which is not what this test is about.
        s.showFallback = 600;
        auto player = QuickPlayerController::make(c.files, std::nullopt, s);
        auto& m = player->model();
        std::vector<std::optional<std::string>> texts;
        auto watch = m.errorText.willSet.connect([&](const std::optional<std::string>& t) { texts.push_back(t); });
        registry.opened(player);
        player->start();
        auto& window = player->window();
        if (c.nextPlays) {
            ASSERT_TRUE(test::waitFor([&] { return player->currentFile() == c.files.back() && m.duration.get() > 0; }, test::engineWaitCeiling))
                << ownMarks();
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << testing::PrintToString(texts);
            EXPECT_EQ(failures, std::vector<std::string>{"playback-error"});
            ASSERT_TRUE(test::waitFor([&] { return player->sleepHeld() && count("Inhibit") > count("Uninhibit"); }, test::engineWaitCeiling))
                << "paused " << m.paused.get() << " eof " << m.eof.get() << " failed " << player->failed() << "\n"
                << ownMarks();
        } else {
            ASSERT_TRUE(test::waitFor([&] { return player->shown() && player->failed(); }, test::engineWaitCeiling)) << ownMarks();
            ASSERT_TRUE(test::waitFor([&] { return window.get_width() == 480 && window.get_height() == 360; }, test::engineWaitCeiling))
                << window.get_width() << "x" << window.get_height();
            EXPECT_EQ(m.errorText.get(), std::optional<std::string>(text));
            EXPECT_EQ(failures, std::vector<std::string>{"playback-error"});
            EXPECT_FALSE(player->sleepHeld());
            ASSERT_TRUE(test::waitFor([&] { return count("Inhibit") == count("Uninhibit"); }, test::engineWaitCeiling));
        }
        if (c.nextPlays) {
            EXPECT_FALSE(m.errorText->has_value());
            EXPECT_FALSE(player->failed());
        }
        EXPECT_FALSE(c.nextPlays && m.paused.get()) << "the next film plays";
        watch.disconnect();
        player->shutDown();
        ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty() && count("Inhibit") == count("Uninhibit"); }, test::engineWaitCeiling));
    }
    EXPECT_FALSE(resume->lookup(cut).position);
}

// On a machine whose sound output cannot open (no sound card) the engine
// plays the picture silently and ends the file with the sound output's
// error: that is the film's end, not a failure, and the next film plays.
TEST_F(QuickPlayerControllerTest, WithoutASoundDeviceAFilmEndsAtItsEndAndTheNextPlays) {
    const std::vector<std::filesystem::path> films{clip("languages.mp4"), clip("hour.mp4")};
    auto s = services();
    const std::string nowhere = (folder / "no-such-folder" / "sound.wav").string();
    s.makeEngine = [nowhere](MPVEngine::Options options) {
        options.insert(options.end(), {{"ao", "pcm"}, {"ao-pcm-file", nowhere}, {"hwdec", "no"}});
        return QuickPlayerEngine::make(options);
    };
    auto player = QuickPlayerController::make(films, std::nullopt, s);
    auto& m = player->model();
    std::vector<std::optional<std::string>> texts;
    auto watch = m.errorText.willSet.connect([&](const std::optional<std::string>& t) { texts.push_back(t); });
    registry.opened(player);
    player->start();
    ASSERT_TRUE(test::waitFor([&] { return player->currentFile() == films.back() && m.duration.get() > 0; },
                              test::engineWaitCeiling))
        << ownMarks();
    auto lines = marks();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "end-file: the end, without sound"), 1) << ownMarks();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "end-file: error"), 0) << ownMarks();
    EXPECT_FALSE(player->failed());
    EXPECT_FALSE(m.errorText->has_value());
    for (const auto& text : texts) EXPECT_FALSE(text.has_value()) << *text;
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    EXPECT_FALSE(m.eof.get());
    watch.disconnect();
}

std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.starts_with(prefix)) out.push_back(l);
    return out;
}

// An open film is live work an update must wait for, a verification run's
// is not; ORLEN_QUICK_VIEWTREE writes the window's widgets to the log after
// the first restart, and only then.
TEST_F(QuickPlayerControllerTest, LiveWorkAndTheViewTree) {
    struct Case {
        const char* label;
        EnvMap environment;
        bool live;
        bool viewTree;
    };
    std::vector<Case> cases{
        {"a user's player", {}, true, false},
        {"a verification run", {{"ORLEN_VERIFY_HEADLESS", "1"}, {"ORLEN_QUICK_VIEWTREE", "1"}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        OrlenLiveWork live;
        auto s = services(c.environment);
        s.liveWork = &live;
        std::filesystem::remove(folder / "quickplayer.log");
        auto player = open({clip("hour.mp4")}, std::move(s));
        ASSERT_TRUE(test::waitFor([&] {
            return player->shown() && !startingWith(marks(), "FIRST FRAME (playback restart)").empty();
        }, test::engineWaitCeiling));
        if (c.live) {
            ASSERT_TRUE(test::waitFor([&] { return live.snapshot().watching; }, test::engineWaitCeiling));
        } else {
            for (int i = 0; i < 4; ++i) player->onTick();
            ASSERT_TRUE(test::drainPosted());
            EXPECT_FALSE(live.snapshot().watchingAt);
        }
        if (c.viewTree) {
            ASSERT_TRUE(test::waitFor([&] { return !startingWith(marks(), "view ").empty(); }, test::engineWaitCeiling));
            test::drainMainLoop();
            auto views = startingWith(marks(), "view ");
            auto& window = player->window();
            EXPECT_EQ(views.front(), "view orlen::QuickPlayerWindow frame=" + std::to_string(window.get_width()) + "x" +
                                         std::to_string(window.get_height()) +
                                         " hidden=false alpha=1 layer=- z=- sublayers=0");
            auto video = std::find_if(views.begin(), views.end(), [](const std::string& l) {
                return l.find(" orlen::QuickVideoView frame=") != std::string::npos;
            });
            ASSERT_NE(video, views.end());
            EXPECT_TRUE(video->starts_with("view    ")) << *video << ": nested under the window";
        } else {
            // Past the moment a view tree asked for at the first frame would be written.
            ASSERT_TRUE(test::timersDue(QuickPlayerController::viewTreeDelay));
            EXPECT_TRUE(startingWith(marks(), "view ").empty());
        }
        player->shutDown();
        ASSERT_TRUE(test::waitFor([&] { return registry.teardowns().empty(); }, test::engineWaitCeiling));
    }
}

// Two monitors side by side, the pointer on the right one: the first player
// opens centred on it, the next cascades 24 px down and right of the first,
// and Float on Top keeps a window above the others.
TEST_F(QuickPlayerControllerTest, OpensOnThePointersMonitorAndCascades) {
    auto xrandr = [](std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xrandr");
        return test::run(args).status == 0;
    };
    ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "640/169x1080/286+0+0", "screen"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "RIGHT", "1280/338x1080/286+640+0", "none"}));
    struct Restore {
        std::function<bool(std::vector<std::string>)> xrandr;
        ~Restore() {
            xrandr({"--delmonitor", "RIGHT"});
            xrandr({"--delmonitor", "LEFT"});
            EXPECT_TRUE(MainQueue::runUntil([] { return QuickX11Window::monitors().size() == 1; }, test::waitCeiling));
        }
    } restore{xrandr};
    ASSERT_TRUE(test::waitFor([] { return QuickX11Window::monitors().size() == 2; }, test::engineWaitCeiling));
    Display* x11 = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XWarpPointer(x11, None, DefaultRootWindow(x11), 0, 0, 0, 0, 1500, 500);
    XSync(x11, False);

    // Where the window really is on the screen.
    auto placed = [&](Gtk::Window& window) {
        ::Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(x11, QuickX11Window::xid(window), DefaultRootWindow(x11), 0, 0, &x, &y, &child);
        return std::pair{x, y};
    };
    // Sound alone keeps the first frame: no film shape moves it.
    auto first = open({clip("tone.m4a")});
    ASSERT_TRUE(test::waitFor([&] { return first->shown() && first->window().get_mapped(); }, test::engineWaitCeiling));
    EXPECT_EQ(first->frame(), (QuickFrame{640 + 640 - 480, 540 - 270, 960, 540}));
    ASSERT_TRUE(test::waitFor([&] { return placed(first->window()) == std::pair{800, 270}; }, test::engineWaitCeiling))
        << placed(first->window()).first << "," << placed(first->window()).second;

    auto s = services({{"ORLEN_QUICK_FLOAT", "1"}});
    auto second = QuickPlayerController::make({clip("tone.m4a")}, first->frame(), s);
    registry.opened(second);
    second->start();
    ASSERT_TRUE(test::waitFor([&] { return second->shown() && second->window().get_mapped(); }, test::engineWaitCeiling));
    EXPECT_EQ(second->frame(), (QuickFrame{824, 294, 960, 540}));
    ASSERT_TRUE(test::waitFor([&] { return placed(second->window()) == std::pair{824, 294}; }, test::engineWaitCeiling))
        << placed(second->window()).first << "," << placed(second->window()).second;
    EXPECT_TRUE(second->model().floating.get());
    keepShot("quick-cascade");
    ASSERT_TRUE(test::waitFor([&] { return QuickX11Window::isAbove(second->window()); }, test::engineWaitCeiling));

    EXPECT_FALSE(QuickX11Window::isAbove(first->window()));
    first->toggleFloat();
    ASSERT_TRUE(test::waitFor([&] { return QuickX11Window::isAbove(first->window()); }, test::engineWaitCeiling));
    first->toggleFloat();
    ASSERT_TRUE(test::waitFor([&] { return !QuickX11Window::isAbove(first->window()); }, test::engineWaitCeiling));
}

}  // namespace
}  // namespace orlen
