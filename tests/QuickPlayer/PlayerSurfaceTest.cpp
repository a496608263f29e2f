// The library player's host view on the real libmpv: generated clips served
// by the real library server on loopback, the picture in a GL area of a shown
// window on the program's own display.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/window.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "MediaEngine/MediaURL.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "MediaServe/MeshWire.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerSettings.hpp"
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/StallingServer.hpp"
#include "support/TestEnv.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "support/LoopWaits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The library server over a folder holding the engine's clips.
struct Library {
    Library() {
        folder = test::freshFolder("playersurface");
        fs::create_directories(folder / "media");
        fs::create_directories(folder / "art");
        for (auto name : {"long.mp4", "short.mp4"}) fs::copy_file(test::engineMedia(name), folder / "media" / name);
        auto opened = LibraryStore::open(folder / "library.sqlite");
        EXPECT_TRUE(opened);
        store = std::move(*opened);
        for (auto name : {"long.mp4", "short.mp4"}) {
            auto path = folder / "media" / name;
            EXPECT_TRUE(store->upsert(
                MediaItem{path.string(), MediaKind::video, static_cast<std::int64_t>(fs::file_size(path)), 0}));
        }
        node = std::make_unique<MeshNode>(*store, "Test Library", folder / "art", std::make_shared<MeshRoutes>(),
                                          std::make_shared<MeshStreamClock>(Clock::system()));
        node->servedRoots = {(folder / "media").string()};
        EXPECT_TRUE(node->start(0, true, false));
    }
    ~Library() {
        node.reset();
        store.reset();
        fs::remove_all(folder);
    }
    UnifiedItem item(const std::string& name) const {
        UnifiedItem item;
        item.peer = "Test Library";
        item.entry.id = MeshWire::itemId((folder / "media" / name).string());
        item.entry.title = name;
        item.entry.kind = "video";
        item.streamURL = "http://127.0.0.1:" + std::to_string(node->port()) + "/stream/" + item.entry.id;
        return item;
    }
    fs::path folder;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<MeshNode> node;
};

struct Report {
    std::string id;
    double position, duration;
};

// Holds the engines' making on their worker until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void wait() {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return open; });
    }
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

class PlayerSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        defaults = std::make_unique<Defaults>("orlen.test.playersurface", test::freshFolder("playersurface-prefs"),
                                              Defaults::Mode::Memory);
        ended = center.observe(MPVHostView::endedNotification, [this](const Notification& n) {
            endings.push_back(n.userInfo.value("id", std::string()));
        });
    }
    void TearDown() override {
        gate.release();
        if (window) {
            window->destroy();
            delete window;
        }
        EXPECT_TRUE(MainQueue::runUntil([this] { return reaper.pending() == 0; }, 30));
    }
    MPVHostView::Services services() {
        return MPVHostView::Services{
            .registry = registry,
            .defaults = *defaults,
            .center = center,
            .reaper = reaper,
            .muted = false,
            .makeSession =
                [this](QuickGLSession::Options options) {
                    options.viewDrawn = [this](int width, int height) {
                        std::lock_guard guard(drawnLock);
                        if (drawn) drawn(width, height);
                    };
                    return QuickGLArea::makeSession(gdk_display_get_default(), std::move(options));
                },
            .makeEngine =
                [this](const MPVEngine::Options& options) {
                    engineOptions = options;
                    auto quiet = options;
                    quiet.emplace_back("ao", soundOutput);
                    for (const auto& option : soundOptions) quiet.push_back(option);
                    return MPVEngine::create(MPVEngine::VideoOutput::render, std::nullopt,
                                             MPVHostView::hardwareDecoder, quiet);
                },
            .log = [this](const std::string& line) { logged.push_back(line); },
            // The engine's warm-up runs on real time.
            .clock = Clock::system(),
        };
    }
    // Where the last reference to each engine of `s` goes.
    struct EngineEnd {
        std::atomic<bool> destroyed{false}, onMain{false};
    };
    static void watchEnds(MPVHostView::Services& s, EngineEnd& end) {
        s.makeEngine = [make = s.makeEngine, &end](const MPVEngine::Options& options) {
            auto real = make(options);
            // The last reference to the real engine goes where this one ends.
            return std::shared_ptr<MPVEngine>(real.get(), [real, &end](MPVEngine*) mutable {
                end.onMain = MainQueue::isMainThread();
                real.reset();
                end.destroyed = true;
            });
        };
    }
    // A shown window holding the host (and `beside`, when given).
    MPVHostView& show(Gtk::Widget* beside = nullptr) {
        window = new Gtk::Window();
        window->set_default_size(480, 300);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        if (beside) box->append(*beside);
        host = Gtk::make_managed<MPVHostView>(services());
        box->append(*host);
        window->set_child(*box);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([this] { return host->get_mapped(); }, orlen::test::loopWaitCeiling));
        host->attach();
        return *host;
    }
    PlayerSurface surface(std::optional<UnifiedItem> item, bool playing, double startAt = 0) {
        return PlayerSurface{std::move(item), playing, startAt,
                             [this](const UnifiedItem& item, double position, double duration) {
                                 reports.push_back({item.entry.id, position, duration});
                             }};
    }
    bool playingPast(double seconds) {
        return MainQueue::runUntil(
            [&] { return host->engine() && host->engine()->timePosition().value_or(0) > seconds; }, 30);
    }

    Library library;
    std::unique_ptr<Defaults> defaults;
    MPVHostRegistry registry;
    NotificationCenter center;
    NotificationCenter::Token ended;
    // Outlives the reaper, whose threads may wait on it.
    Gate gate;
    EngineReaper reaper;
    MPVEngine::Options engineOptions;
    // The engines' sound output: none by default (no sound server in the test).
    std::string soundOutput = "null";
    MPVEngine::Options soundOptions;
    std::vector<std::string> logged, endings;
    std::vector<Report> reports;
    Gtk::Window* window = nullptr;
    // What the test does after each draw of the view (on the view's drawing
    // thread under the cairo renderer); set and cleared under `drawnLock`.
    std::mutex drawnLock;
    std::function<void(int width, int height)> drawn;
    void drawnIs(std::function<void(int width, int height)> hook) {
        std::lock_guard guard(drawnLock);
        drawn = std::move(hook);
    }
    MPVHostView* host = nullptr;
};

namespace {
// Threads of this process named `prefix` (the kernel keeps 15 characters).
int threadsNamed(const std::string& prefix) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind(prefix, 0) == 0) ++count;
    }
    return count;
}
}  // namespace

TEST_F(PlayerSurfaceTest, MadeOnceWithItsOptionsRunsNoScriptsAndDrawsTheFirstFrame) {
    auto& view = show();
    ASSERT_FALSE(engineOptions.empty());
    EXPECT_EQ(engineOptions.front(), (std::pair<std::string, std::string>{"target-prim", "bt.709"}));
    ASSERT_TRUE(view.engine());
    // libmpv starts its built-in scripts' threads while it initialises; the
    // view's engine starts none (each would live as long as the engine).
    EXPECT_EQ(threadsNamed("mpv/lua"), 0);
    EXPECT_TRUE(view.engine()->rejectedOptions().empty());
    EXPECT_EQ(registry.current(), &view);
    EXPECT_TRUE(view.pumping());
    view.update(surface(library.item("long.mp4"), true));
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.firstFrameOnScreen(); }, 30));
    // The view takes the keyboard when nothing else is typed into.
    ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_focus() == &view; }, 30));
    view.endEngine();
    EXPECT_EQ(registry.current(), nullptr);
    EXPECT_FALSE(view.pumping());
}

TEST_F(PlayerSurfaceTest, SameItemNeverReloadsAndPauseIsSentOncePerChange) {
    auto& view = show();
    auto film = library.item("long.mp4");
    view.update(surface(film, true, 0));
    ASSERT_TRUE(playingPast(1.0));
    EXPECT_EQ(view.loads(), 1);
    int pauses = view.pauseCommands();

    // A new start alone does not reload.
    view.update(surface(film, true, 30));
    EXPECT_EQ(view.loads(), 1);
    EXPECT_EQ(view.pauseCommands(), pauses);

    // Pausing reports the position at once.
    auto before = reports.size();
    view.update(surface(film, false, 30));
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back().id, film.entry.id);
    EXPECT_GT(reports.back().position, 0.9);
    EXPECT_NEAR(reports.back().duration, 60, 1);
    EXPECT_EQ(view.pausedInEngine(), std::optional<bool>(true));
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.engine()->flagProperty("pause") == true; }, 30));

    // Resuming sends one pause=false; the same state again sends nothing.
    view.update(surface(film, true, 30));
    EXPECT_EQ(view.pauseCommands(), pauses + 2);
    EXPECT_EQ(view.pausedInEngine(), std::optional<bool>(false));
    view.update(surface(film, true, 30));
    view.update(surface(film, true, 45));
    EXPECT_EQ(view.pauseCommands(), pauses + 2);
    EXPECT_EQ(view.loads(), 1);
}

TEST_F(PlayerSurfaceTest, SwitchingReportsTheLeftItemFirstAndPostsNoEnding) {
    auto& view = show();
    auto a = library.item("long.mp4");
    auto b = library.item("short.mp4");
    view.update(surface(a, true));
    ASSERT_TRUE(playingPast(1.0));
    auto before = reports.size();
    view.update(surface(b, true));
    ASSERT_GT(reports.size(), before);
    EXPECT_EQ(reports[before].id, a.entry.id);
    EXPECT_GT(reports[before].position, 0.9);
    EXPECT_EQ(view.loads(), 2);
    ASSERT_EQ(view.currentItem()->entry.id, b.entry.id);

    // B plays to its end: exactly one ending, with its id, after its final report.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !endings.empty(); }, 30));
    EXPECT_EQ(endings, std::vector<std::string>{b.entry.id});
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().id, b.entry.id);
    EXPECT_NEAR(reports.back().position, reports.back().duration, 0.5);

    // A's stop (a switch, not an end) posted nothing; nor does clearing.
    view.update(surface(a, true));
    ASSERT_TRUE(playingPast(0.5));
    view.update(surface(std::nullopt, false));
    EXPECT_FALSE(view.currentItem());
    int ticks = 0;
    auto probe = MainQueue::every(MPVHostView::pumpInterval, [&] { return ++ticks < 100; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return ticks >= 8; }, 30));
    probe.cancel();
    EXPECT_EQ(endings.size(), 1u);
}

TEST(PlayerSurfaceEnd, WhatCountsAsPlayedToItsEnd) {
    auto end = [](std::int32_t reason, std::int32_t error = 0) { return Event::endFile(reason, error); };
    const auto soundFailed = end(MPVEngine::endReasonError, MPVEngine::errorAudioOutputInit);
    struct Case {
        const char* what;
        Event event;
        std::optional<double> position, duration;
        bool ended;
    };
    const Case cases[] = {
        {"the end of the file", end(MPVEngine::endReasonEOF), std::nullopt, std::nullopt, true},
        {"a stop", end(2), 59.9, 60.0, false},
        {"a quit", end(3), 59.9, 60.0, false},
        {"a redirect", end(5), 59.9, 60.0, false},
        {"no data", end(-1), 59.9, 60.0, false},
        {"silent picture played through", soundFailed, 59.96, 60.0, true},
        {"silent, a frame short of a one-second clip", soundFailed, 0.93, 1.0, true},
        {"silent, stopped at half", soundFailed, 30.0, 60.0, false},
        {"silent, never started", soundFailed, std::nullopt, 60.0, false},
        {"silent, at 0 of a short clip", soundFailed, 0.0, 1.0, false},
        {"silent, no duration known", soundFailed, 59.9, std::nullopt, false},
        {"silent, a broken duration", soundFailed, 59.9, std::numeric_limits<double>::infinity(), false},
        {"another error near the end", end(MPVEngine::endReasonError, -13), 59.9, 60.0, false},
        {"not an ending", Event::of(Event::Kind::fileLoaded), 59.9, 60.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MPVHostView::playedToItsEnd(c.event, c.position, c.duration), c.ended) << c.what;
}

TEST_F(PlayerSurfaceTest, WithoutASoundDeviceAVideoStillPlaysToItsEnd) {
    // A sound output that cannot open, as on a machine with no sound card:
    // the engine plays the picture silently and ends the file in an error.
    soundOutput = "pcm";
    soundOptions = {{"ao-pcm-file", (library.folder / "no-such-folder" / "sound.wav").string()}};
    auto& view = show();
    auto film = library.item("short.mp4");
    view.update(surface(film, true));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !endings.empty(); }, 30));
    EXPECT_EQ(endings, std::vector<std::string>{film.entry.id});
    EXPECT_EQ(view.engine()->lastEndReason(), MPVEngine::endReasonError);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().id, film.entry.id);
    EXPECT_DOUBLE_EQ(reports.back().position, reports.back().duration);
}

// The engine's own sound outputs, as the program makes it: a film plays, and
// SDL's output is never tried (here, with no sound server, every device's is
// tried first and fails), and a sound output opens all the same: the null one
// where no device does, so a song still plays on the clock.
TEST_F(PlayerSurfaceTest, TheSoundOutputsTriedLeaveOutSDL) {
    // No picture output, and libmpv's sound outputs left as the view's
    // options set them.
    MPVEngine::Options options{{"vo", "null"}};
    for (const auto& option : MPVHostView::engineOptions()) options.push_back(option);
    const auto log = library.folder / "engine.log";
    options.emplace_back("log-file", log.string());
    {
        auto engine = MPVEngine::create(MPVEngine::VideoOutput::gpu, std::nullopt, "no", options);
        test::EventWaiter events(*engine);
        engine->load(MediaURL::file((library.folder / "media" / "short.mp4").string()), 0);
        ASSERT_TRUE(events.waitFor(Event::Kind::playbackRestart));
    }
    std::ifstream in(log);
    std::string line, tried;
    bool opened = false;
    while (std::getline(in, line)) {
        if (auto at = line.find("Trying audio driver '"); at != std::string::npos) tried += line.substr(at + 21) + " ";
        if (line.find("AO: [") != std::string::npos) opened = true;
    }
    EXPECT_FALSE(tried.empty());
    EXPECT_EQ(tried.find("sdl"), std::string::npos) << tried;
    EXPECT_TRUE(opened) << "no sound output opened, tried " << tried;
}

TEST_F(PlayerSurfaceTest, AFocusedSearchEntryKeepsTheKeyboard) {
    auto* search = Gtk::make_managed<Gtk::SearchEntry>();
    auto& view = show(search);
    // The entry's text field holds the keyboard.
    auto typing = [&] {
        auto* focus = window->get_focus();
        return focus && (focus == search || focus->is_ancestor(*search));
    };
    search->grab_focus();
    ASSERT_TRUE(MainQueue::runUntil(typing, 30));
    view.update(surface(library.item("long.mp4"), true));
    ASSERT_TRUE(playingPast(0.5));
    EXPECT_TRUE(typing());
}

TEST_F(PlayerSurfaceTest, WithoutOpenGLItLogsTheTwoLinesAndNeverReports) {
    auto s = services();
    s.makeSession = [](QuickGLSession::Options) { return std::shared_ptr<QuickGLSession>(); };
    MPVHostView view(s);
    view.attach();
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "ORLEN_PLAYER: no OpenGL context, so there is no picture surface; not starting the engine",
                          "ORLEN_PLAYER: MPVEngine failed to construct"}));
    EXPECT_FALSE(view.engine());
    EXPECT_EQ(registry.current(), &view);
    view.update(surface(library.item("long.mp4"), true));
    view.update(surface(library.item("long.mp4"), false));
    int ticks = 0;
    auto probe = MainQueue::every(MPVHostView::pumpInterval, [&] { return ++ticks < 100; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return ticks >= 4; }, 30));
    probe.cancel();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(view.pumping());
}

// As in the window: the surface is handed no item and paused before the
// warm-up, whose black clip is drawn hidden; the item then loads once, its
// first frame on screen is the item's picture, and the clip leaves no report
// and no ending behind.
TEST_F(PlayerSurfaceTest, TheIdleWarmUpDrawsHiddenAndTheFirstFrameIsTheItems) {
    auto& view = show();
    view.update(surface(std::nullopt, false));
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.warmUpSettled(); }, 30));
    ASSERT_TRUE(view.warmUpSeconds()) << "the warm-up drew no frame";
    EXPECT_GE(view.session()->counters().hiddenDraws, 1);
    EXPECT_FALSE(view.firstFrameOnScreen());
    // Warmed up with nothing to play, the host stops waking the main loop
    // for its engine's events; the item below starts the pump again.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !view.pumping(); }, 30)) << "an idle host keeps pumping";

    std::size_t colours = 0;
    drawnIs([&](int width, int height) {
        if (view.firstFrameOnScreen() || width <= 0 || height <= 0) return;
        std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4 * 7)
            seen.insert(rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
        colours = seen.size();
    });
    auto film = library.item("long.mp4");
    view.update(surface(film, true));
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.firstFrameOnScreen(); }, 30));
    drawnIs(nullptr);
    EXPECT_GE(colours, 6u) << "the first frame on screen should be the test pattern";
    EXPECT_EQ(view.loads(), 1);
    EXPECT_TRUE(view.pumping());
    ASSERT_TRUE(playingPast(1.0));
    view.update(surface(film, false));
    ASSERT_FALSE(reports.empty());
    for (const auto& r : reports) EXPECT_EQ(r.id, film.entry.id);
    EXPECT_NEAR(reports.back().duration, 60, 1);
    EXPECT_TRUE(endings.empty());
}

// The mute and the stored sound device are the engine's from its start: they
// go in with its options, made on the worker.
TEST_F(PlayerSurfaceTest, AVerificationRunIsMuted) {
    auto s = services();
    s.muted = QuickPlayerVerify::read({{"ORLEN_VERIFY_PLAYER", "1"}}).verificationRun;
    QuickPlayerSettings::audioDevice.write(*defaults, "alsa/orlen-test-output");
    MPVHostView view(s);
    view.attach();
    ASSERT_TRUE(view.engine());
    EXPECT_TRUE(view.engine()->muted());
    EXPECT_EQ(view.engine()->audioDevice(), "alsa/orlen-test-output");
    auto has = [this](const std::string& name, const std::string& value) {
        return std::ranges::find(engineOptions, std::pair{name, value}) != engineOptions.end();
    };
    EXPECT_TRUE(has("mute", "yes"));
    EXPECT_TRUE(has("audio-device", "alsa/orlen-test-output"));
    view.endEngine();
}

TEST_F(PlayerSurfaceTest, TeardownDuringAStalledStreamLeavesTheEngineToAWorker) {
    test::StallingServer server;
    auto s = services();
    EngineEnd end;
    watchEnds(s, end);
    window = new Gtk::Window();
    auto* view = Gtk::make_managed<MPVHostView>(s);
    window->set_child(*view);
    window->present();
    UnifiedItem stalled = library.item("long.mp4");
    stalled.entry.id = "stalled";
    stalled.streamURL = server.url("stalled");
    view->update(surface(stalled, true));
    ASSERT_TRUE(MainQueue::runUntil([&] { return server.served.load(); }, 30));
    view->endEngine();
    EXPECT_FALSE(view->engine());
    server.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return end.destroyed.load(); }, 90));
    EXPECT_FALSE(end.onMain);
}

// The engine is made on a worker while the window goes on: a play given
// meanwhile waits for it and loads once, the last one given winning; a stop
// given before it is ready leaves it loading nothing.
TEST_F(PlayerSurfaceTest, APlayWhileTheEngineIsMadeWaitsForItAndTheLastWordWins) {
    auto gated = [this](MPVHostView::Services s) {
        s.makeEngine = [this, make = s.makeEngine](const MPVEngine::Options& options) {
            EXPECT_FALSE(MainQueue::isMainThread());
            gate.wait();
            return make(options);
        };
        return s;
    };
    window = new Gtk::Window();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* played = Gtk::make_managed<MPVHostView>(gated(services()));
    auto* stopped = Gtk::make_managed<MPVHostView>(gated(services()));
    box->append(*played);
    box->append(*stopped);
    window->set_child(*box);
    window->present();
    host = played;

    played->update(surface(library.item("short.mp4"), true));
    played->update(surface(library.item("long.mp4"), false));
    played->update(surface(library.item("long.mp4"), true));
    stopped->update(surface(library.item("long.mp4"), true));
    stopped->update(surface(std::nullopt, false));
    // The loop turns while the engines wait on their worker.
    int ticks = 0;
    auto probe = MainQueue::every(0.01, [&] { return ++ticks < 1000; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return ticks >= 5; }, 30));
    probe.cancel();
    for (auto* view : {played, stopped}) {
        EXPECT_TRUE(view->making());
        EXPECT_FALSE(view->engine());
        EXPECT_EQ(view->loads(), 0);
    }
    gate.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return played->engine() && stopped->engine(); }, 30));
    ASSERT_TRUE(playingPast(0.5));
    EXPECT_EQ(played->loads(), 1);
    EXPECT_EQ(played->engine()->stringProperty("filename"), library.item("long.mp4").entry.id);
    EXPECT_EQ(played->pausedInEngine(), std::optional<bool>(false));
    EXPECT_NEAR(played->engine()->duration().value_or(0), 60, 1);
    EXPECT_EQ(stopped->loads(), 0);
    EXPECT_FALSE(stopped->engine()->stringProperty("path"));
    EXPECT_FALSE(stopped->currentItem());
}

// Commands given while the engine is made wait for it: the seeks move where
// the waiting item starts (one to a place replaces those before it, steps add
// up), the last pause asked for holds, and the volume and speed steps run in
// order; a stop drops the seeks and the pause of the item it ended.
TEST_F(PlayerSurfaceTest, CommandsGivenWhileTheEngineIsMadeActOnceItIsThere) {
    auto gated = [this](MPVHostView::Services s) {
        s.makeEngine = [this, make = s.makeEngine](const MPVEngine::Options& options) {
            gate.wait();
            return make(options);
        };
        return s;
    };
    window = new Gtk::Window();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* played = Gtk::make_managed<MPVHostView>(gated(services()));
    auto* stopped = Gtk::make_managed<MPVHostView>(gated(services()));
    box->append(*played);
    box->append(*stopped);
    window->set_child(*box);
    window->present();
    using Level = MPVHostView::Level;
    auto step = [](double by) { return [by](double level) { return level + by; }; };

    EXPECT_FALSE(played->seekTo(10)) << "nothing is given to seek in";
    played->update(surface(library.item("long.mp4"), true, 5));
    EXPECT_TRUE(played->seekBy(3));
    EXPECT_TRUE(played->seekTo(20));
    EXPECT_TRUE(played->seekBy(4));
    played->update(surface(library.item("long.mp4"), false));
    played->changeLevel(Level::volume, step(-50));
    played->changeLevel(Level::volume, step(10));
    played->changeLevel(Level::speed, step(1));
    played->changeLevel(Level::speed, [](double) { return 1.25; }, true);
    played->changeLevel(Level::speed, step(0.25));

    stopped->update(surface(library.item("long.mp4"), false));
    EXPECT_TRUE(stopped->seekTo(30));
    stopped->update(surface(std::nullopt, false));
    EXPECT_FALSE(stopped->seekTo(40)) << "a stopped view has nothing to seek in";
    stopped->update(surface(library.item("long.mp4"), true));
    ASSERT_TRUE(played->making() && stopped->making());
    EXPECT_FALSE(played->position()) << "an item waiting for its engine is at no position yet";

    gate.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return played->engine() && stopped->engine(); }, 30));
    ASSERT_TRUE(MainQueue::runUntil([&] {
        played->pumpOnce();
        return played->position().has_value();
    }, 30));
    EXPECT_EQ(played->loads(), 1);
    EXPECT_NEAR(*played->position(), 24, 1) << "the seek to 20, then 4 on";
    EXPECT_EQ(played->pausedInEngine(), std::optional<bool>(true));
    EXPECT_EQ(played->engine()->flagProperty("pause"), std::optional<bool>(true));
    EXPECT_NEAR(played->engine()->volume(), 60, 1e-6);
    EXPECT_NEAR(played->engine()->speed(), 1.5, 1e-6);

    host = stopped;
    ASSERT_TRUE(playingPast(0.2));
    EXPECT_EQ(stopped->loads(), 1);
    EXPECT_EQ(stopped->engine()->stringProperty("filename"), library.item("long.mp4").entry.id);
    EXPECT_EQ(stopped->pausedInEngine(), std::optional<bool>(false));
    EXPECT_LT(stopped->engine()->timePosition().value_or(99), 5) << "the seek went with the stopped item";
    // On the made engine the commands act at once.
    EXPECT_TRUE(played->seekTo(40));
    ASSERT_TRUE(MainQueue::runUntil([&] { return std::abs(played->engine()->timePosition().value_or(0) - 40) < 1; }, 30));
    played->changeLevel(Level::volume, step(5));
    EXPECT_NEAR(played->engine()->volume(), 65, 1e-6);
}

// The view goes while its engine is still being made: the engine made after
// is destroyed on the worker, never on the main loop, and nothing is left.
TEST_F(PlayerSurfaceTest, AViewDestroyedWhileItsEngineIsMadeLeavesItToTheWorker) {
    auto s = services();
    EngineEnd end;
    watchEnds(s, end);
    std::atomic<bool> made{false};
    s.makeEngine = [this, make = s.makeEngine, &made](const MPVEngine::Options& options) {
        gate.wait();
        auto engine = make(options);
        made = true;
        return engine;
    };
    window = new Gtk::Window();
    auto* view = Gtk::make_managed<MPVHostView>(s);
    window->set_child(*view);
    window->present();
    view->update(surface(library.item("long.mp4"), true));
    ASSERT_TRUE(view->making());
    EXPECT_EQ(registry.current(), view);
    window->destroy();
    delete window;
    window = nullptr;
    EXPECT_EQ(registry.current(), nullptr);
    EXPECT_GE(reaper.pending(), 1);
    gate.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return end.destroyed.load() && reaper.pending() == 0; }, 30));
    EXPECT_TRUE(made);
    EXPECT_FALSE(end.onMain);
}

// A quit while an engine is being made waits for it to be answered, so the
// process never ends under libmpv's start; attached() finishes one being
// made at once for what needs the engine now.
TEST_F(PlayerSurfaceTest, TheQuitAndTheSoundDevicesWaitForAnEngineBeingMade) {
    {
        EngineReaper quitting;
        std::atomic<bool> answered{false};
        auto order = quitting.order([] { return MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", {}); },
                                    [&answered] { answered = true; });
        quitting.settle();
        EXPECT_TRUE(answered);
        EXPECT_EQ(quitting.pending(), 0);
        std::string failure;
        EXPECT_TRUE(order->take(failure)) << failure;
    }
    auto s = services();
    window = new Gtk::Window();
    auto* view = Gtk::make_managed<MPVHostView>(s);
    window->set_child(*view);
    window->present();
    registry.attachEvery();
    ASSERT_TRUE(view->making());
    MPVHostView* asked = registry.attached();
    ASSERT_EQ(asked, view);
    ASSERT_TRUE(view->engine());
    EXPECT_FALSE(view->making());
    EXPECT_FALSE(view->engine()->audioDevices().empty());
}

// Without OpenGL the answer is kept: the library showing again and the
// sound devices asked again neither try nor log again.
TEST_F(PlayerSurfaceTest, WithoutOpenGLTheDisplayIsAskedOnce) {
    auto s = services();
    int asked = 0;
    s.makeSession = [&asked](QuickGLSession::Options) {
        ++asked;
        return std::shared_ptr<QuickGLSession>();
    };
    MPVHostView film(s), music(s);
    registry.attachEvery();
    registry.attachEvery();
    EXPECT_EQ(registry.attached(), &film);
    EXPECT_EQ(registry.attached(), &film);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(registry.openGLMissing());
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "ORLEN_PLAYER: no OpenGL context, so there is no picture surface; not starting the engine",
                          "ORLEN_PLAYER: MPVEngine failed to construct"}));
    EXPECT_FALSE(film.engine());
    EXPECT_FALSE(music.engine());
}

}  // namespace
}  // namespace orlen
