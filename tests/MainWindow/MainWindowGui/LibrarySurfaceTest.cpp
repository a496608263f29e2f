// The library player's layer and the family-sharing bar in real windows on
// the program's own display: libmpv plays generated clips, progress goes to a
// real "progress.sqlite", the coordinator is a real one that is not started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <gtkmm.h>

#include "MainWindow/LibraryPlayerViews.hpp"
#include "MainWindow/MeshStatusBar.hpp"
#include "MediaEngine/EngineTestSupport.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaShell/ShellState.hpp"
#include "Mesh/MeshFixture.hpp"
#include "Mesh/WatchProgress.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Support/LocalNetworkFlag.hpp"
#include "Support/SupportSettings.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "support/RecordedShellActions.hpp"

// Xlib last: its macros would rename the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

ORLEN_TEST_FILE_DRAWS();
#undef Status
#undef None
#undef Bool

namespace orlen {
namespace {

namespace fs = std::filesystem;

Display* x11(Gtk::Window& w) { return gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(w.gobj()))); }
::Window xid(Gtk::Window& w) { return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(w.gobj()))); }

// The share of sampled pixels in the window's rectangle that are strongly red.
double redShare(Gtk::Window& window, int x, int y, int width, int height) {
    XImage* image = XGetImage(x11(window), xid(window), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return -1;
    int red = 0, all = 0;
    for (int j = 0; j < height; j += 7)
        for (int i = 0; i < width; i += 7) {
            unsigned long p = XGetPixel(image, i, j);
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            ++all;
            if (r > 200 && g < 60 && b < 60) ++red;
        }
    XDestroyImage(image);
    return all ? double(red) / all : 0;
}

// With ORLEN_SHOT_DIR set, the window as it is on screen goes to <dir>/<name>.png
// (for looking at what the views draw).
void windowShot(Gtk::Window& window, const std::string& name) {
    const char* dir = std::getenv("ORLEN_SHOT_DIR");
    if (!dir) return;
    int w = window.get_width(), h = window.get_height();
    XImage* image = XGetImage(x11(window), xid(window), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            auto* o = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            o[0] = (p >> 16) & 0xff;
            o[1] = (p >> 8) & 0xff;
            o[2] = p & 0xff;
            o[3] = 0xff;
        }
    XDestroyImage(image);
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(w) * 4);
    gdk_texture_save_to_png(texture, (std::string(dir) + "/" + name + ".png").c_str());
    g_object_unref(texture);
    g_bytes_unref(bytes);
}

UnifiedItem fileItem(const fs::path& path, const std::string& kind) {
    UnifiedItem item;
    item.peer = "Den";
    item.entry.id = path.filename().string();
    item.entry.title = path.stem().string();
    item.entry.kind = kind;
    item.streamURL = path.string();
    return item;
}

class LibraryPlayerLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        folder = test::freshFolder("libraryplayer");
        defaults = std::make_unique<Defaults>("orlen.test.libraryplayer", folder, Defaults::Mode::Memory);
        watch = std::make_unique<WatchProgress>(recorded, (folder / "progress.sqlite").string());
        ASSERT_TRUE(watch->hasStore());
    }
    void TearDown() override {
        if (window) window->destroy();
        test::drainMainLoop();
        delete window;
        EXPECT_TRUE(MainQueue::runUntil([this] { return reaper.pending() == 0; }, 30));
        fs::remove_all(folder);
    }
    // A window whose content is a red stand-in for the sidebar and tabs, with
    // the player's layer over it.
    void show() {
        LibraryPlayerServices services{state, *watch, [this] {
            // The engine's warm-up runs on real time.
            auto quiet = MPVHostView::Services{hosts, *defaults, center, reaper, {}, {}, {}, {}, Clock::system()};
            quiet.makeEngine = [](const MPVEngine::Options& options) {
                auto o = options;
                o.emplace_back("ao", "null");
                return MPVEngine::create(MPVEngine::VideoOutput::render, std::nullopt, MPVHostView::hardwareDecoder, o);
            };
            quiet.log = [](const std::string&) {};
            return quiet;
        }};
        services.reduceMotion = [this] { return reduceMotion; };
        window = new Gtk::Window();
        window->set_default_size(640, 400);
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        auto* chrome = Gtk::make_managed<Gtk::Button>("Rail");
        chrome->set_hexpand(true);
        chrome->set_vexpand(true);
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data("button { background: #ff0000; background-image: none; }");
        chrome->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        underneath = chrome;
        overlay->set_child(*chrome);
        layer = Gtk::make_managed<LibraryPlayerLayer>(services);
        overlay->add_overlay(*layer);
        window->set_child(*overlay);
        window->present();
        ASSERT_TRUE(MainQueue::runUntil([this] { return window->get_mapped(); }, test::waitCeiling));
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    }
    double red() { return redShare(*window, 0, 0, window->get_width(), window->get_height()); }
    // A click of the pointer's first button at (x, y) of `widget`, as a user
    // makes it (XTEST).
    void click(Gtk::Widget& widget, double x, double y) {
        auto* d = x11(*window);
        double wx = 0, wy = 0;
        ASSERT_TRUE(widget.translate_coordinates(*window, x, y, wx, wy));
        double tx = 0, ty = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &tx, &ty);
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(d, xid(*window), DefaultRootWindow(d), static_cast<int>(wx + tx),
                              static_cast<int>(wy + ty), &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
        // The press goes where the toolkit believes the pointer is: wait until the widget is the one
        // under it, so a click that goes unheard says whether it was ever aimed at the widget.
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return (widget.get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT; },
            test::waitCeiling))
            << "the pointer at " << rx << "," << ry << " is not over the widget (window at " << tx << "," << ty
            << ", widget point " << wx << "," << wy << ")";
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }
    void clickMiddle(Gtk::Widget& widget) { click(widget, widget.get_width() / 2.0, widget.get_height() / 2.0); }
    bool engineAt(MPVHostView& host, double seconds) {
        return host.engine() && host.engine()->timePosition().value_or(0) > seconds;
    }

    fs::path folder;
    std::unique_ptr<Defaults> defaults;
    test::RecordingShell recorded;
    std::unique_ptr<WatchProgress> watch;
    test::RecordedShellActions stateActions;
    ShellState state{stateActions};
    MPVHostRegistry hosts;
    NotificationCenter center;
    EngineReaper reaper;
    bool reduceMotion = true;
    Gtk::Window* window = nullptr;
    Gtk::Widget* underneath = nullptr;
    LibraryPlayerLayer* layer = nullptr;
};

// The layer's two players make nothing while nothing plays: no engine and no
// picture's OpenGL context, however long the window is up. A play makes its
// own player's alone, and it plays and is the one the application reaches;
// the sound devices asked for before any play come from the film player's
// engine, as when the engines were made with the window.
TEST_F(LibraryPlayerLayerTest, TheEnginesComeWithTheFirstPlayOrWhenTheSoundDevicesAreAsked) {
    show();
    auto& audio = layer->audio().host();
    auto& video = layer->overlay().host();
    for (MPVHostView* host : {&audio, &video}) {
        EXPECT_EQ(host->engine(), nullptr);
        EXPECT_EQ(host->session(), nullptr);
        EXPECT_EQ(host->area(), nullptr);
    }
    EXPECT_EQ(hosts.current(), nullptr);

    state.play(fileItem(test::engineMedia("long.mp4"), "video"), true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(video, 0.5); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return video.firstFrameOnScreen(); }, test::waitCeiling));
    EXPECT_EQ(hosts.current(), &video);
    EXPECT_EQ(hosts.attached(), &video);
    EXPECT_EQ(audio.engine(), nullptr);
    EXPECT_EQ(audio.session(), nullptr);
    state.stopPlaying();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !video.currentItem(); }, test::waitCeiling));
    EXPECT_EQ(hosts.current(), &video);

    // A second layer, nothing played on it: asked for its engine, the film
    // player makes one, whose devices list at least the automatic choice.
    window->destroy();
    test::drainMainLoop();
    delete window;
    window = nullptr;
    EXPECT_EQ(hosts.current(), nullptr);
    show();
    MPVHostView* asked = hosts.attached();
    ASSERT_EQ(asked, &layer->overlay().host());
    ASSERT_NE(asked->engine(), nullptr);
    EXPECT_EQ(layer->audio().host().engine(), nullptr);
    const auto devices = asked->engine()->audioDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front().name, "auto");
    EXPECT_FALSE(asked->currentItem());

    // Outside any window the layer makes nothing either.
    LibraryPlayerServices services{state, *watch, [this] {
        return MPVHostView::Services{hosts, *defaults, center, reaper, {}, {}, {}, {}, Clock::system()};
    }};
    auto* loose = Gtk::make_managed<LibraryPlayerLayer>(services);
    test::drainMainLoop();
    EXPECT_EQ(loose->audio().host().engine(), nullptr);
    EXPECT_EQ(loose->overlay().host().session(), nullptr);
    delete loose;
    EXPECT_EQ(hosts.current(), asked);
}

// Once the library (where items are picked) has shown, both players make
// their engines and the film player warms up, without a play; a player that
// is already playing stays the one the application reaches.
TEST_F(LibraryPlayerLayerTest, TheLibraryShowingMakesBothEnginesAndKeepsThePlayingOneCurrent) {
    show();
    auto& audio = layer->audio().host();
    auto& video = layer->overlay().host();
    state.play(fileItem(fs::path(ORLEN_MAINWINDOW_MEDIA) / "tone.opus", "audio"), true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(audio, 0.3); }, test::waitCeiling));
    EXPECT_EQ(video.engine(), nullptr);

    auto* library = Gtk::make_managed<Gtk::Label>("Library");
    library->set_visible(false);
    attachAfterShown(*library, hosts);
    underneath->unparent();
    static_cast<Gtk::Overlay*>(window->get_child())->set_child(*library);
    test::drainMainLoop();
    EXPECT_EQ(video.engine(), nullptr) << "made before the library showed";
    library->set_visible(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return video.warmUpSettled(); }, test::waitCeiling));
    ASSERT_TRUE(video.warmUpSeconds()) << "the film player's warm-up drew no frame";
    EXPECT_EQ(hosts.current(), &audio);
    EXPECT_TRUE(audio.currentItem());
    EXPECT_FALSE(video.currentItem());
    EXPECT_FALSE(video.firstFrameOnScreen());
}

TEST_F(LibraryPlayerLayerTest, AVideoCoversEverythingAndBackShowsTheSameSurfaceAgain) {
    show();
    ASSERT_GT(red(), 0.8) << "the stand-in chrome is not on screen";
    EXPECT_FALSE(layer->overlay().get_visible());
    EXPECT_FALSE(layer->get_can_target());

    auto film = fileItem(test::engineMedia("long.mp4"), "video");
    state.play(film, true);
    state.startAt = 20.0;  // far enough in to be worth recording
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(layer->overlay().host(), 20.5); }, test::waitCeiling));
    // The picture itself has red in it: the letterbox strips above and below
    // the 16:9 picture (and beside the back button) show the overlay's black.
    auto stripsRed = [&] {
        int w = window->get_width(), h = window->get_height();
        return std::max(redShare(*window, 80, 0, w - 80, 4), redShare(*window, 0, h - 4, w, 4));
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return stripsRed() < 0.05; }, test::waitCeiling)) << stripsRed();
    windowShot(*window, "library-player-video");
    EXPECT_TRUE(layer->get_can_target());
    EXPECT_FALSE(layer->audio().host().currentItem());
    EXPECT_EQ(layer->overlay().backButton().get_tooltip_text(), "Back to the library");

    // Progress rows appear in the store (a pause reports at once).
    int published = recorded.watchPublished;
    state.isPlaying = false;
    ASSERT_TRUE(MainQueue::runUntil([&] { return recorded.watchPublished > published; }, test::waitCeiling));
    ASSERT_EQ(recorded.watchState.size(), 1u);
    EXPECT_GT(recorded.watchState.begin()->second.position, 20);

    layer->overlay().backButton().activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !state.nowPlaying.get().has_value(); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return red() > 0.8; }, test::waitCeiling)) << red();
    EXPECT_FALSE(layer->overlay().host().currentItem());
    EXPECT_TRUE(underneath->get_mapped());
}

TEST_F(LibraryPlayerLayerTest, TheBarPlaysPausesSeeksAndTellsTheTime) {
    show();
    state.play(fileItem(test::engineMedia("long.mp4"), "video"), true);
    auto& overlay = layer->overlay();
    auto& host = overlay.host();
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(host, 2.0); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return overlay.durationLabel().get_text() == "1:00"; }, test::waitCeiling))
        << overlay.durationLabel().get_text();
    EXPECT_TRUE(overlay.controls().get_mapped());
    EXPECT_TRUE(overlay.playButton().get_mapped());
    EXPECT_TRUE(overlay.seekBar().get_sensitive());
    EXPECT_EQ(overlay.playButton().get_tooltip_text(), VideoOverlay::pauseLabel);
    ASSERT_TRUE(MainQueue::runUntil([&] { return overlay.elapsedLabel().get_text() != "0:00"; }, test::waitCeiling));
    windowShot(*window, "library-player-controls");

    // Play/pause pauses the engine and says what it will do next, and plays
    // on; the keyboard stays where it was. (All of it early in the film, and
    // the seek below made paused: on a busy machine a film playing on from
    // late in it reached its end before the next click landed.)
    auto* focusBefore = window->get_focus();
    clickMiddle(overlay.playButton());
    ASSERT_TRUE(MainQueue::runUntil([&] { return !state.isPlaying.get(); }, test::waitCeiling));
    EXPECT_EQ(window->get_focus(), focusBefore);
    ASSERT_TRUE(MainQueue::runUntil([&] { return host.engine()->flagProperty("pause") == true; }, test::waitCeiling));
    EXPECT_EQ(overlay.playButton().get_tooltip_text(), VideoOverlay::playLabel);
    clickMiddle(overlay.playButton());
    ASSERT_TRUE(MainQueue::runUntil([&] { return host.engine()->flagProperty("pause") == false; }, test::waitCeiling));
    EXPECT_TRUE(state.isPlaying.get());
    EXPECT_EQ(overlay.playButton().get_tooltip_text(), VideoOverlay::pauseLabel);
    EXPECT_EQ(window->get_focus(), focusBefore);
    clickMiddle(overlay.playButton());
    ASSERT_TRUE(MainQueue::runUntil([&] { return host.engine()->flagProperty("pause") == true; }, test::waitCeiling));

    // A click half way along the bar goes there (30 s of 60), paused as it
    // is. (Where exactly half way falls depends on the slider's own margins.)
    auto& bar = overlay.seekBar();
    click(bar, bar.get_width() * 0.5, bar.get_height() / 2.0);
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(host, 25.0); }, test::waitCeiling))
        << host.engine()->timePosition().value_or(-1);
    EXPECT_LT(host.engine()->timePosition().value_or(0), 37.0);
    auto elapsedSeconds = [&] {
        const std::string t = overlay.elapsedLabel().get_text();
        return t.size() == 4 && t.substr(0, 2) == "0:" ? std::stoi(t.substr(2)) : -1;
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return elapsedSeconds() >= 25 && elapsedSeconds() < 37; },
                                    test::waitCeiling))
        << overlay.elapsedLabel().get_text();
    EXPECT_TRUE(host.engine()->flagProperty("pause"));
    windowShot(*window, "library-player-paused");

    // Leaving reports where the film was left.
    int published = recorded.watchPublished;
    overlay.backButton().activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !state.nowPlaying.get().has_value(); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return recorded.watchPublished > published; }, test::waitCeiling));
    EXPECT_GT(recorded.watchState.begin()->second.position, 25.0);
    EXPECT_LT(recorded.watchState.begin()->second.position, 37.0);
    EXPECT_FALSE(recorded.watchState.begin()->second.finished);
}

TEST_F(LibraryPlayerLayerTest, AFilmPlayedToItsEndReturnsToTheLibraryWatched) {
    show();
    std::vector<std::string> ended;
    auto token = center.observe(MPVHostView::endedNotification, [&](const Notification& n) {
        ended.push_back(n.userInfo.value("id", ""));
    });
    auto film = fileItem(test::engineMedia("short.mp4"), "video");
    state.play(film, true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return layer->overlay().get_visible(); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !state.nowPlaying.get().has_value(); }, test::waitCeiling));
    EXPECT_EQ(ended, std::vector<std::string>{film.entry.id});
    ASSERT_TRUE(MainQueue::runUntil([&] { return red() > 0.8; }, test::waitCeiling)) << red();
    EXPECT_FALSE(layer->overlay().get_visible());
    EXPECT_FALSE(layer->get_can_target());
    EXPECT_FALSE(layer->overlay().host().currentItem());
    windowShot(*window, "library-player-after-end");
    // The last report is the end: the film counts as watched to its duration.
    ASSERT_EQ(recorded.watchState.size(), 1u);
    const auto& watched = recorded.watchState.begin()->second;
    EXPECT_GT(watched.duration, 0.5);
    EXPECT_DOUBLE_EQ(watched.position, watched.duration);
    EXPECT_TRUE(watched.finished);
}

TEST_F(LibraryPlayerLayerTest, AnEndThatStartedSomethingElseLeavesItPlaying) {
    show();
    auto film = fileItem(test::engineMedia("short.mp4"), "video");
    auto next = fileItem(test::engineMedia("long.mp4"), "video");
    next.entry.id = "next-film";
    // As the music queue does when it moves on at an ending.
    auto token = center.observe(MPVHostView::endedNotification, [&](const Notification&) { state.play(next, true); });
    state.play(film, true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return layer->overlay().host().currentItem() &&
                                                  layer->overlay().host().currentItem()->entry.id == "next-film"; },
                                    test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(layer->overlay().host(), 1.5); }, test::waitCeiling));
    ASSERT_TRUE(state.nowPlaying.get());
    EXPECT_EQ(state.nowPlaying.get()->entry.id, "next-film");
    EXPECT_TRUE(layer->overlay().shown());
}

TEST_F(LibraryPlayerLayerTest, TheOverlayFadesUnlessMotionIsReduced) {
    reduceMotion = false;
    show();
    state.play(fileItem(test::engineMedia("long.mp4"), "video"), true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return layer->overlay().get_visible(); }, test::waitCeiling));
    EXPECT_LT(layer->overlay().get_opacity(), 1.0);  // begins its fade
    ASSERT_TRUE(MainQueue::runUntil([&] { return layer->overlay().get_opacity() == 1.0; }, test::waitCeiling));
}

TEST_F(LibraryPlayerLayerTest, AudioPlaysWithoutOverlayThenAVideoTakesOverAlone) {
    show();
    auto track = fileItem(fs::path(ORLEN_MAINWINDOW_MEDIA) / "tone.opus", "audio");
    state.play(track, true);
    state.startAt = 16.0;
    auto& audio = layer->audio().host();
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(audio, 16.5); }, test::waitCeiling));
    EXPECT_FALSE(layer->overlay().get_visible());
    EXPECT_GT(red(), 0.8);
    EXPECT_EQ(audio.engine()->stringProperty("vid"), "no");
    int published = recorded.watchPublished;
    state.isPlaying = false;
    ASSERT_TRUE(MainQueue::runUntil([&] { return recorded.watchPublished > published; }, test::waitCeiling));
    EXPECT_EQ(recorded.watchState.size(), 1u);
    state.isPlaying = true;

    // A video moves playback: the audio engine stops, one engine plays.
    state.play(fileItem(test::engineMedia("long.mp4"), "video"), true);
    auto& video = layer->overlay().host();
    ASSERT_TRUE(MainQueue::runUntil([&] { return engineAt(video, 1.0); }, test::waitCeiling));
    EXPECT_FALSE(audio.currentItem());
    ASSERT_TRUE(MainQueue::runUntil([&] { return audio.engine()->flagProperty("idle-active") == true; },
                                    test::waitCeiling));
    EXPECT_EQ(hosts.current(), &video);
}

// The status bar over a real coordinator that is not started.
class MeshStatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        house.make(house.setup({}));
    }
    void TearDown() override {
        if (window) window->destroy();
        test::drainMainLoop();
        delete window;
    }
    MeshStatusBar& show(int width = 900) {
        window = new Gtk::Window();
        window->set_default_size(width, 120);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        auto* filler = Gtk::make_managed<Gtk::Box>();
        filler->set_vexpand(true);
        box->append(*filler);
        bar = Gtk::make_managed<MeshStatusBar>(*house.mesh, false);
        box->append(*bar);
        window->set_child(*box);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([this] { return window->get_mapped(); }, test::waitCeiling));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
        return *bar;
    }
    void pressReturn() {
        auto* d = x11(*window);
        XRaiseWindow(d, xid(*window));
        XSetInputFocus(d, xid(*window), RevertToParent, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(MainQueue::runUntil([&] { return window->is_active(); }, test::waitCeiling));
        ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
        KeyCode code = XKeysymToKeycode(d, XK_Return);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }

    test::Household house;
    Gtk::Window* window = nullptr;
    MeshStatusBar* bar = nullptr;
};

TEST_F(MeshStatusBarTest, TheLineFollowsTheCoordinator) {
    auto& b = show();
    EXPECT_EQ(b.statusLabel().get_text(), "Starting up\u2026");
    EXPECT_EQ(b.markKind(), MeshStatusText::Mark::none);
    house.mesh->status = MeshCoordinator::Status{MeshCoordinator::Status::Failed{"The port is taken."}};
    ASSERT_TRUE(MainQueue::runUntil([&] { return b.markKind() == MeshStatusText::Mark::offlineDot; }, test::waitCeiling));
    EXPECT_EQ(b.statusLabel().get_text(), "Not sharing yet: The port is taken.");
    ASSERT_TRUE(b.mark());
    EXPECT_TRUE(b.mark()->get_mapped());
    house.mesh->status = MeshCoordinator::Status{MeshCoordinator::Status::Enriching{3, 120}};
    ASSERT_TRUE(MainQueue::runUntil([&] { return b.markKind() == MeshStatusText::Mark::spinner; }, test::waitCeiling));
    EXPECT_EQ(b.statusLabel().get_text(), "Looking up titles and artwork, 3 of 120\u2026");
    EXPECT_EQ(b.creditLabel().get_tooltip_text(), TMDB::attribution);
    windowShot(*window, "status-bar-enriching-with-row");
}

TEST_F(MeshStatusBarTest, ANarrowWindowShortensOnlyTheCredit) {
    house.mesh->localNetworkAsked = true;
    house.mesh->status = MeshCoordinator::Status{MeshCoordinator::Status::Serving{52000, 12}};
    test::drainMainLoop();
    auto& b = show(560);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    auto natural = [](Gtk::Widget& w) {
        int min = 0, nat = 0, a, c;
        w.measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, a, c);
        return nat;
    };
    EXPECT_LT(b.creditLabel().get_width(), natural(b.creditLabel()));
    EXPECT_GE(b.statusLabel().get_width(), natural(b.statusLabel()));
    EXPECT_GE(b.familyLabel().get_width(), natural(b.familyLabel()));
    EXPECT_EQ(b.statusLabel().get_text(), "Sharing 12 of your own films");
    EXPECT_EQ(b.familyLabel().get_text(), "looking for family\u2026");
    windowShot(*window, "status-bar-narrow");
}

TEST_F(MeshStatusBarTest, NotNowHidesTheRowForThisRunAndARelaunchShowsItAgain) {
    auto& b = show();
    ASSERT_TRUE(b.row());
    EXPECT_EQ(b.familyLabel().get_text(), "family not looked for yet");
    b.row()->notNow().activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return b.row() == nullptr; }, test::waitCeiling));
    EXPECT_FALSE(house.defaults->boolean(SupportSettings::localNetworkAsked.key()).value_or(false));

    // The next launch: a coordinator made afresh over the same stored answers.
    window->destroy();
    test::drainMainLoop();
    delete window;
    window = nullptr;
    house.mesh.reset();
    house.make(house.setup({}));
    auto& again = show();
    EXPECT_TRUE(again.row());
}

TEST_F(MeshStatusBarTest, ATestInstanceIsNotAskedAndNothingIsStored) {
    house.mesh.reset();
    auto setup = house.setup({});
    setup.testInstance = true;
    house.make(setup);
    auto& b = show();
    EXPECT_FALSE(b.row());
    EXPECT_FALSE(house.defaults->has(SupportSettings::localNetworkAsked.key()));
}

TEST_F(MeshStatusBarTest, ReturnRunsContinue) {
    auto& b = show();
    ASSERT_TRUE(b.row());
    EXPECT_EQ(window->get_default_widget(), &b.row()->continueButton());
    pressReturn();
    ASSERT_TRUE(MainQueue::runUntil([&] { return b.row() == nullptr; }, test::waitCeiling));
    EXPECT_TRUE(house.mesh->localNetworkAsked.get());
    EXPECT_EQ(house.defaults->boolean(SupportSettings::localNetworkAsked.key()), true);
    EXPECT_EQ(window->get_default_widget(), nullptr);
}

}  // namespace
}  // namespace orlen
