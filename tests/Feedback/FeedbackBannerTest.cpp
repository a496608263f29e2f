// The screenshot banner as a user meets it: pictures saved into the watched
// folder, the screenshot tools' names on the test bus, the reporter's offer
// rules on a manual time line, where the banner sits, "Tell us", the folder
// the tools save into, and the program's picture run.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Feedback/FeedbackBannerPanel.hpp"
#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackScreenshotFolder.hpp"
#include "Feedback/FeedbackScreenshotReporter.hpp"
#include "Feedback/FeedbackScreenshotWatcher.hpp"
#include "Feedback/FeedbackWindowSnapshot.hpp"
#include "OrlenDiagnostics/FeedbackServer.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/GObjectOwner.hpp"
#include "Platform/Timeline.hpp"
#include "support/FakeNotifications.hpp"
#include "support/LoopWaits.hpp"
#include "support/PatternPNG.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using test::FakeNotifications;
using test::ToolClient;

constexpr const char* bannerIngest = "0123456789abcdef0123456789abcdef01234567";

// Replaces a file that is already there. The stream closes on return, so the bytes are on their
// way to the watcher as a finished file before the caller's next step.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file's time as the watcher reads it: its birth time, else its modification time.
double fileTime(const fs::path& path) {
    // Not every file system records a birth time, hence the fallback. Seconds and microseconds
    // must come from the same one of the two: 100 s and 250000 µs make 100.25.
    GObjectOwner<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectOwner<GFileInfo> info(g_file_query_info(file.get(), "time::*", G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const bool born = g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_TIME_CREATED);
    return static_cast<double>(g_file_info_get_attribute_uint64(
               info.get(), born ? G_FILE_ATTRIBUTE_TIME_CREATED : G_FILE_ATTRIBUTE_TIME_MODIFIED)) +
           g_file_info_get_attribute_uint32(info.get(), born ? G_FILE_ATTRIBUTE_TIME_CREATED_USEC
                                                             : G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC) /
               1e6;
}

// In seconds, the unit of `fileTime` and of the manual clock's wall time.
double realNow() { return static_cast<double>(g_get_real_time()) / 1e6; }

// Returns a reference the caller owns, or null when there is no session bus; the test hands it to
// a `GObjectOwner` and checks it.
GDBusConnection* sessionBus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }


// The watcher over a fresh folder, its clock moved by hand and "in front" a flag.
class FeedbackWatcherTest : public ::testing::Test {
protected:
    // These tests start no `Gtk::Application`, so GTK and gtkmm's wrapper types are initialised by
    // hand before the first C object is wrapped.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        folder = test::freshFolder("feedback-shots");
        // Staging lies next to the watched folder: outside it, so writing there raises no event in
        // it, and under the same parent, so a rename moves a finished file in as one step.
        staging = folder.parent_path() / (folder.filename().string() + "-staging");
        fs::create_directories(folder / "older");
        fs::create_directories(staging);
        // Present before the watcher starts, and so not a new picture even when it is written
        // again later.
        writeFile(folder / "before.png", test::patternPNG());
        // The files get real times from the file system, so the manual wall clock has to start at
        // the real time for their ages to come out near zero.
        clock->setWall(realNow());
    }
    void TearDown() override { test::drainMainLoop(); }

    // With no bus the watcher gets an empty connection. With one, `wrap` takes a reference of its
    // own and leaves the caller's alone. The folder is looked up through a callback, so a test can
    // move it by setting `reported` after the start.
    std::unique_ptr<FeedbackScreenshotWatcher> make(GDBusConnection* bus = nullptr) {
        auto watcher = std::make_unique<FeedbackScreenshotWatcher>(FeedbackScreenshotWatcher::Services{
            clock, [this] { return active; }, [this] { return reported.empty() ? folder.string() : reported; },
            bus ? Glib::wrap(bus, true) : Glib::RefPtr<Gio::DBus::Connection>(), [this] { ++fired; }});
        watcher->start();
        return watcher;
    }

    // Copies a picture in (written in place), and waits until it is judged.
    void copyIn(FeedbackScreenshotWatcher& watcher, const std::string& name, const std::string& bytes) {
        // Read before the file arrives; a picture judged quickly would otherwise already be in the
        // count, and the wait would look for one more.
        const auto seen = watcher.picturesSeen();
        writeFile(staging / name, bytes);
        fs::copy_file(staging / name, folder / name, fs::copy_options::overwrite_existing);
        fs::remove(staging / name);
        ASSERT_TRUE(test::waitFor([&] { return watcher.picturesSeen() > seen && watcher.settled(); }));
    }
    // Moves a picture in, the watcher's clock `age` seconds after the file's time.
    void moveIn(FeedbackScreenshotWatcher& watcher, const std::string& name, double age) {
        const auto seen = watcher.picturesSeen();
        writeFile(staging / name, test::patternPNG());
        // A rename keeps the file's times, so the age can be fixed while the file is still in
        // staging. An age of 16 puts the clock 16 s after the file, and -3 makes the file 3 s
        // ahead of the clock.
        clock->setWall(fileTime(staging / name) + age);
        fs::rename(staging / name, folder / name);
        ASSERT_TRUE(test::waitFor([&] { return watcher.picturesSeen() > seen && watcher.settled(); }));
    }
    // Time passes: the next picture is `seconds` after the last.
    void later(double seconds) {
        // Advancing moves the time the swallowing interval is measured by. The wall time is then
        // put back to the real one because new files carry real times; after two calls of
        // `later(5)` they would otherwise look 10 s old.
        clock->advance(seconds);
        clock->setWall(realNow());
    }

    fs::path folder, staging;
    std::string reported;  // the folder the tool saves into, when not `folder`
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    bool active = true;
    int fired = 0;
};

TEST_F(FeedbackWatcherTest, APictureSavedIntoTheFolderWhileInFrontFiresOnce) {
    auto watcher = make();
    // A screen recording, and a picture in another folder, never count.
    std::string webm("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04webm", 22);
    // `copyIn` waits for `picturesSeen` to grow, so the recording is counted as seen and judged;
    // it just does not fire.
    copyIn(*watcher, "recording.webm", webm);
    EXPECT_EQ(fired, 0);
    // The tool's folder moved since the start: a picture in the old one does not count.
    reported = (folder / "older").string();
    // `copyIn` still writes into `folder`, where the watcher has been looking, while the tool now
    // reports "older" as its place.
    copyIn(*watcher, "elsewhere.png", test::patternPNG());
    EXPECT_EQ(fired, 0);
    reported.clear();
    // A picture whose name says nothing is still read by its first bytes.
    copyIn(*watcher, "shot", test::patternPNG());
    EXPECT_EQ(fired, 1);
    // Five seconds is past the 4 s in which further pictures are swallowed, so the next result
    // depends on the picture alone.
    later(5);
    copyIn(*watcher, "Screenshot from 2026.png", test::patternPNG());
    EXPECT_EQ(fired, 2);
    // A file there before the start, written again, is not a new picture.
    later(5);
    // Rewriting this file adds nothing to the count, so there is nothing to wait for. The picture
    // copied in after it gives the test its wait.
    writeFile(folder / "before.png", test::patternPNG());
    copyIn(*watcher, "next.png", test::patternPNG());
    // The count takes in files that did not fire: the recording, "elsewhere.png", "shot", the
    // screenshot and "next.png" make 5. "before.png" is not among them.
    EXPECT_EQ(watcher->picturesSeen(), 5u);
    EXPECT_EQ(fired, 3);
    // Not in front: ignored.
    active = false;
    later(5);
    copyIn(*watcher, "behind.png", test::patternPNG());
    EXPECT_EQ(fired, 3);
}

TEST_F(FeedbackWatcherTest, OnlyAPictureFrom15sBeforeTo2sAheadCounts) {
    auto watcher = make();
    // The ages lie on both sides of the limits: 16 s is too old and 3 s ahead is too far, while
    // 14.999 and -1.999 are just inside. The 5 s before each case keep an earlier firing from
    // swallowing it.
    struct Case {
        double age;
        bool fires;
    } cases[] = {{16, false}, {-3, false}, {14.999, true}, {-1.999, true}, {0.2, true}};
    int expected = 0;
    for (const auto& c : cases) {
        later(5);
        moveIn(*watcher, "age" + std::to_string(c.age) + ".png", c.age);
        expected += c.fires ? 1 : 0;
        EXPECT_EQ(fired, expected) << "age " << c.age;
    }
}

TEST_F(FeedbackWatcherTest, PicturesWithin4sOfTheLastFiringAreSwallowed) {
    auto watcher = make();
    copyIn(*watcher, "a.png", test::patternPNG());
    // "a" fires at 0 s and "b" at 3 s is swallowed. "c" comes 5 s after "a" but only 2 s after
    // "b", and it fires, so a swallowed picture does not start the interval anew.
    later(3);
    copyIn(*watcher, "b.png", test::patternPNG());
    EXPECT_EQ(fired, 1);
    later(2);  // 5 s after the firing
    copyIn(*watcher, "c.png", test::patternPNG());
    EXPECT_EQ(fired, 2);
    // Three at once: one.
    later(5);
    const auto seen = watcher->picturesSeen();
    // All three are written first and then renamed in a row, so they arrive close together. The
    // wait asks for three more seen, which shows that the two swallowed ones were judged too.
    for (const char* name : {"d.png", "e.png", "f.png"}) writeFile(staging / name, test::patternPNG());
    for (const char* name : {"d.png", "e.png", "f.png"}) fs::rename(staging / name, folder / name);
    ASSERT_TRUE(test::waitFor([&] { return watcher->picturesSeen() == seen + 3 && watcher->settled(); }));
    EXPECT_EQ(fired, 3);
}

TEST_F(FeedbackWatcherTest, AFolderMadeAfterTheStartIsWaitedForLevelByLevel) {
    // The tool's folder is two levels below what exists at the start.
    const fs::path shots = folder / "Pictures" / "Screenshots";
    // Set before `make`, so at its start the watcher already asks for a folder that does not
    // exist.
    reported = shots.string();
    auto watcher = make();
    EXPECT_FALSE(watcher->watchingFolder());
    fs::create_directory(folder / "Pictures");
    // The folder arrives with a picture already in it: that picture is new.
    fs::create_directory(staging / "Screenshots");
    writeFile(staging / "Screenshots" / "first.png", test::patternPNG());
    fs::rename(staging / "Screenshots", shots);
    ASSERT_TRUE(test::waitFor([&] { return watcher->watchingFolder() && watcher->picturesSeen() > 0 && watcher->settled(); }));
    EXPECT_EQ(fired, 1);
    // From then on the folder itself is watched.
    later(5);
    // Done by hand because `copyIn` and `moveIn` put their pictures into `folder`, and the place
    // to watch is now two levels below it.
    const auto seen = watcher->picturesSeen();
    writeFile(staging / "second.png", test::patternPNG());
    fs::rename(staging / "second.png", shots / "second.png");
    ASSERT_TRUE(test::waitFor([&] { return watcher->picturesSeen() > seen && watcher->settled(); }));
    EXPECT_EQ(fired, 2);
}

TEST_F(FeedbackWatcherTest, AToolThatCameUpWhileAnotherProgramWasInFrontIgnoresItsPictures) {
    // Keeps the connection for the whole test; the watcher wraps it with a further reference.
    GObjectOwner<GDBusConnection> bus(sessionBus());
    ASSERT_TRUE(bus);
    auto watcher = make(bus.get());
    EXPECT_FALSE(watcher->helperRunning());
    ToolClient tool;
    active = false;  // another client has the focus
    // Owning this bus name is what makes the screenshot tool count as running. No real tool is
    // started.
    tool.call("RequestName", "org.kde.Spectacle");
    ASSERT_TRUE(test::waitFor([&] { return watcher->helperRunning(); }));
    EXPECT_TRUE(watcher->helperIsRunning());
    EXPECT_FALSE(watcher->activeWhenHelperAppeared());
    active = true;  // our window becomes active meanwhile
    // Our window is in front by now, but the picture is judged by who was in front when the tool
    // came up.
    copyIn(*watcher, "during.png", test::patternPNG());
    EXPECT_EQ(fired, 0);
    tool.call("ReleaseName", "org.kde.Spectacle");
    ASSERT_TRUE(test::waitFor([&] { return !watcher->helperRunning(); }));
    EXPECT_EQ(watcher->helperGoneAt(), clock->monotonic());
    // The first picture comes 2.5 s after the tool's name went away and is still put down to the
    // tool. The next comes at 3.5 s and counts again.
    later(2.5);
    copyIn(*watcher, "just-after.png", test::patternPNG());
    EXPECT_EQ(fired, 0);
    later(1);
    copyIn(*watcher, "after.png", test::patternPNG());
    EXPECT_EQ(fired, 1);

    // Came up while we were in front: its pictures count even once we are not.
    tool.call("RequestName", "org.flameshot.Flameshot");
    ASSERT_TRUE(test::waitFor([&] { return watcher->helperRunning(); }));
    EXPECT_TRUE(watcher->activeWhenHelperAppeared());
    active = false;
    later(5);
    copyIn(*watcher, "flameshot.png", test::patternPNG());
    EXPECT_EQ(fired, 2);
    tool.call("ReleaseName", "org.flameshot.Flameshot");
    ASSERT_TRUE(test::waitFor([&] { return !watcher->helperRunning(); }));
}

TEST(FeedbackScreenshotFolderTest, TheToolsFolderIsFoundInOrder) {
    const fs::path home = test::freshFolder("feedback-home");
    const fs::path config = home / ".config";
    fs::create_directories(config);
    // The null schema source leaves gnome-screenshot's setting out of the search until the test
    // supplies one.
    FeedbackScreenshotFolder::Sources sources{home, config, nullptr};
    // Neither tool: the Pictures folder of user-dirs.dirs, else ~/Pictures.
    EXPECT_EQ(FeedbackScreenshotFolder::find(sources), (home / "Pictures/Screenshots").string());
    // "$HOME" is replaced by the home folder given in `sources`, and "Screenshots" is added to the
    // Pictures folder. The tools' own settings further down are used as they are, with nothing
    // added.
    writeFile(config / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(FeedbackScreenshotFolder::find(sources), (home / "Bilder/Screenshots").string());

    // gnome-screenshot's setting through a compiled schema of the test's own.
    const fs::path schemas = home / "schemas";
    fs::create_directories(schemas);
    writeFile(schemas / "org.gnome.gnome-screenshot.gschema.xml",
              "<schemalist><schema id='org.gnome.gnome-screenshot' path='/org/gnome/gnome-screenshot/'>"
              "<key name='auto-save-directory' type='s'><default>'~/Shots/'</default></key>"
              "</schema></schemalist>");
    // GSettings reads the compiled form, so this has to run before the schema source is opened on
    // the folder.
    ASSERT_EQ(test::run({"/usr/bin/glib-compile-schemas", schemas.string()}, {}, 60).status, 0);
    GSettingsSchemaSource* source =
        g_settings_schema_source_new_from_directory(schemas.c_str(), nullptr, FALSE, nullptr);
    ASSERT_NE(source, nullptr);
    sources.schemas = source;
    EXPECT_EQ(FeedbackScreenshotFolder::find(sources), (home / "Shots").string());

    // Spectacle's comes first, as a file: URI.
    writeFile(config / "spectaclerc", "[General]\nx=1\n\n[ImageSave]\nimageSaveLocation=file://" + home.string() +
                                          "/x/shots/\n");
    // The setting for gnome-screenshot is still in place here, so this also shows the order. The
    // "file:" prefix and the last slash are gone from the result.
    EXPECT_EQ(FeedbackScreenshotFolder::find(sources), (home / "x/shots").string());
    // Given back after the last `find`, since `sources` holds the bare pointer until then.
    g_settings_schema_source_unref(source);

    // "~" becomes the home folder, "." drops out, "b/.." cancels itself and the last slash goes,
    // which leaves "a/c" under home.
    EXPECT_EQ(FeedbackScreenshotFolder::standardised("~/a/./b/../c/", home), (home / "a/c").string());
}

TEST(FeedbackReporterSwitchesTest, OnlyTheExactValuesSwitch) {
    using R = FeedbackScreenshotReporter;
    // Only "1" counts in the environment. An argument needs its exact spelling with a single dash,
    // and it mutes even when the variable says "0".
    EXPECT_TRUE(R::muted({}, {{"FEEDBACK_QA_MUTE", "1"}}));
    EXPECT_FALSE(R::muted({}, {{"FEEDBACK_QA_MUTE", "true"}}));
    EXPECT_TRUE(R::muted({"orlen-player", "-FeedbackQAMute"}, {{"FEEDBACK_QA_MUTE", "0"}}));
    EXPECT_FALSE(R::muted({"--FeedbackQAMute"}, {}));
    EXPECT_TRUE(R::testOffer({"-FeedbackQAOffer"}, {}));
    EXPECT_TRUE(R::testOffer({}, {{"FEEDBACK_QA_OFFER", "1"}}));
    EXPECT_FALSE(R::testOffer({}, {{"FEEDBACK_QA_OFFER", "yes"}}));
}

// The reporter in an application of the test's own, over windows it shows.
class FeedbackReporterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        folder = test::freshFolder("feedback-reporter");
        fs::create_directories(folder / "shots");
        // The paths to system information point at a file that does not exist, so the machine
        // running the test has no influence. The pause does nothing, so a wait asked of it costs
        // no time.
        FeedbackClient::Config config;
        config.baseURL = server.base();
        config.productName = "Orlen Player";
        config.supportFolder = folder / "support";
        config.environment.osRelease = folder / "none";
        config.environment.osReleaseFallback = folder / "none";
        config.environment.thermalZones = folder / "none";
        config.pause = [](double) {};
        client = std::make_unique<FeedbackClient>(config, standard, kvs, Clock::system());
        // Process id and serial number give each test an application id of its own, so tests and
        // parallel runs do not meet on the bus.
        app = Gtk::Application::create("com.marivone.orlen.bannertest.p" + std::to_string(getpid()) + ".s" +
                                           std::to_string(++serial),
                                       Gio::Application::Flags::NON_UNIQUE);
        // Registered before windows are added to it and before its bus connection is asked for.
        ASSERT_TRUE(app->register_application());
        composer = std::make_unique<FeedbackComposerWindow>(FeedbackComposerWindow::Services{
            FeedbackView::Services{*client, appearance, timeline, "https://example.org/credit"}, standard, app, {}});
    }

    void TearDown() override {
        // The reporter refers to the composer and the client, so it goes first and the composer
        // next. The windows leave the application before they are destroyed, and the drain lets
        // remaining callbacks run while the fixture still exists.
        reporter.reset();
        composer.reset();
        for (auto& window : windows) {
            app->remove_window(*window);
            window->destroy();
        }
        windows.clear();
        test::drainMainLoop();
    }

    FeedbackScreenshotReporter& make(EnvMap environment = {}, std::vector<std::string> arguments = {}) {
        // The old reporter is destroyed before the new one is built, so two are not at work on the
        // same application. A reference from an earlier call is invalid from here on.
        reporter.reset();
        reporter = std::make_unique<FeedbackScreenshotReporter>(FeedbackScreenshotReporter::Services{
            *client, *composer, app, [this] { return main; }, timeline, Glib::RefPtr<Gio::DBus::Connection>(),
            [this] { return (folder / "shots").string(); }, std::move(arguments), std::move(environment), {}});
        return *reporter;
    }

    // Shows a window of fixed size, so the placement figures in the tests hold, and waits for
    // three frames so that it has been laid out and drawn. The returned reference stays valid as
    // more windows are added, since the list holds pointers.
    Gtk::Window& window(int width, int height, const std::string& words = "Orlen") {
        auto window = std::make_unique<Gtk::Window>();
        auto* label = Gtk::make_managed<Gtk::Label>(words);
        window->set_child(*label);
        window->set_default_size(width, height);
        window->set_resizable(false);
        app->add_window(*window);
        window->present();
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
        windows.push_back(std::move(window));
        return *windows.back();
    }

    // The capsule's place in the window's content, once it has come in.
    graphene_rect_t capsuleBounds(Gtk::Window& window) {
        // The banner slides in, so its place is measured after the revealer has finished and two
        // more frames have passed. The bounds are relative to the window's content, not to the
        // window with its title bar.
        graphene_rect_t bounds{};
        EXPECT_TRUE(test::waitFor([&] { return reporter->panel().view()->get_child_revealed(); }));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 2));
        EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(reporter->panel().view()->capsule().gobj()),
                                              GTK_WIDGET(window.get_child()->gobj()), &bounds));
        return bounds;
    }

    static inline int serial = 0;
    fs::path folder;
    test::FeedbackServer server;
    Defaults standard{"prefs", test::root() / "feedback-banner-prefs", Defaults::Mode::Memory};
    Defaults kvs{"com.marivone.orlen.kvs", test::root() / "feedback-banner-prefs", Defaults::Mode::Memory};
    FakeAppearance appearance;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::unique_ptr<FeedbackClient> client;
    Glib::RefPtr<Gtk::Application> app;
    std::unique_ptr<FeedbackComposerWindow> composer;
    std::unique_ptr<FeedbackScreenshotReporter> reporter;
    std::vector<std::unique_ptr<Gtk::Window>> windows;
    // Null unless a test sets it; the reporter then has to find its anchor among the application's
    // windows. It is read through a callback, so it can change while a reporter exists.
    Gtk::Window* main = nullptr;
};

TEST_F(FeedbackReporterTest, OffersMoreThan2sApartShowTheBannerFor8sAfterTheLast) {
    main = &window(1000, 600);
    auto& r = make();
    // Offers come at t, t + 1.5, t + 2.0 and t + 2.1. The middle two are not more than 2 s after
    // the first and are ignored. The last is accepted, so the banner's 8 s end at t + 10.1: it is
    // still up at t + 9.5 and gone at t + 10.3.
    const double t = timeline->monotonic();
    r.offer(FeedbackTrigger::screenshot);
    ASSERT_TRUE(r.phase().offering);
    EXPECT_EQ(r.panel().anchor(), main);
    EXPECT_TRUE(r.snapshot().has_value());
    EXPECT_EQ(r.panel().view()->titleLabel().get_text(), "Screenshot taken");
    EXPECT_EQ(r.panel().view()->sentenceLabel().get_text(), "Ideas we build and bugs we confirm earn $10.");
    timeline->advance(1.5);
    r.offer(FeedbackTrigger::screenshot);
    timeline->advance(0.5);
    r.offer(FeedbackTrigger::screenshot);
    // An ignored offer leaves this time alone, so the 2 s are measured from the last accepted one.
    EXPECT_EQ(r.lastOfferedAt(), t);
    timeline->advance(0.1);
    r.offer(FeedbackTrigger::screenshot);
    EXPECT_DOUBLE_EQ(r.lastOfferedAt(), t + 2.1);
    timeline->advance(7.4);  // t + 9.5: past the first offer's 8 s
    EXPECT_TRUE(r.phase().offering);
    EXPECT_TRUE(r.panel().view()->showing());
    timeline->advance(0.8);  // t + 10.3
    EXPECT_FALSE(r.phase().offering);
    EXPECT_FALSE(r.snapshot().has_value());
    EXPECT_EQ(r.panel().anchor(), nullptr);
    EXPECT_EQ(r.panel().view()->get_parent(), nullptr);

    // The close button: the banner goes, no composer.
    timeline->advance(3);
    r.offer(FeedbackTrigger::screenshot);
    ASSERT_TRUE(r.phase().offering);
    g_signal_emit_by_name(r.panel().view()->closeButton().gobj(), "clicked");
    EXPECT_FALSE(r.phase().offering);
    EXPECT_EQ(composer->window(), nullptr);
    r.act();  // idle: nothing
    EXPECT_EQ(composer->window(), nullptr);
    // Closing the banner by hand must also take back its 8 s timer, or a timer would still be
    // waiting here.
    EXPECT_EQ(timeline->waiting(), 0u);
}

TEST_F(FeedbackReporterTest, MutedOrWithTheComposerOpenNothingIsOffered) {
    main = &window(800, 500);
    {
        // Both switches are set, and muting wins over the asked-for offer.
        auto& r = make({{"FEEDBACK_QA_MUTE", "1"}, {"FEEDBACK_QA_OFFER", "1"}});
        EXPECT_TRUE(r.envMuted());
        r.offer(FeedbackTrigger::screenshot);
        r.activate("orlen-player", bannerIngest);
        // The offer asked for at activation is due after 2 s, so 2.5 s would have brought it.
        timeline->advance(2.5);
        EXPECT_FALSE(r.phase().offering);
        // Minus infinity stands for no offer accepted so far, which also means that a first offer
        // is not too soon at whatever time it comes.
        EXPECT_EQ(r.lastOfferedAt(), -std::numeric_limits<double>::infinity());
        EXPECT_EQ(r.panel().view(), nullptr);
    }
    // "true" is not the exact value and does not mute, so the open composer is what holds this
    // offer back.
    auto& r = make({{"FEEDBACK_QA_MUTE", "true"}});
    EXPECT_FALSE(r.envMuted());
    composer->present(FeedbackIntent::bug, std::nullopt);
    r.offer(FeedbackTrigger::screenshot);
    EXPECT_FALSE(r.phase().offering);
    EXPECT_EQ(r.lastOfferedAt(), -std::numeric_limits<double>::infinity());
}

TEST_F(FeedbackReporterTest, ActivationSetsTheKeysRefreshesTheRewardsAndMakesTheAskedOffer) {
    main = &window(800, 500);
    auto& r = make({}, {"orlen-player", "-FeedbackQAOffer"});
    EXPECT_EQ(client->appKey(), "");
    r.activate("orlen-player", bannerIngest);
    EXPECT_EQ(client->appKey(), "orlen-player");
    EXPECT_TRUE(r.watcher().started());
    // The rewards are asked for over HTTP and the request arrives some time after `activate` has
    // returned.
    ASSERT_TRUE(test::waitFor([&] {
        for (auto& request : server.requests())
            if (request.target == "/rewards?app=orlen-player") return true;
        return false;
    }));
    // The offer falls due 2 s after activation: nothing at 1.9 s, the banner at 2.0 s.
    timeline->advance(1.9);
    EXPECT_FALSE(r.phase().offering);
    timeline->advance(0.1);
    EXPECT_TRUE(r.phase().offering);
    EXPECT_EQ(r.panel().anchor(), main);
    // A second activation schedules nothing more.
    r.dismiss("user");
    r.activate("orlen-player", bannerIngest);
    timeline->advance(3);
    EXPECT_FALSE(r.phase().offering);
}

TEST_F(FeedbackReporterTest, TheBannerSitsCentredBelowTheTopOfTheAnchorWindow) {
    // `main` stays null in this part, so the reporter picks the window out of the application by
    // itself.
    auto& big = window(1000, 600);
    auto& r = make();
    r.offer(FeedbackTrigger::screenshot);
    ASSERT_EQ(r.panel().anchor(), &big);
    auto bounds = capsuleBounds(big);
    // The capsule is 460 wide in a 1000 wide window, which leaves 270 on either side. It sits 6
    // below the top of the content.
    EXPECT_FLOAT_EQ(bounds.size.width, 460);
    EXPECT_FLOAT_EQ(bounds.origin.x, (1000 - 460) / 2.0);
    EXPECT_FLOAT_EQ(bounds.origin.y, 6);
    EXPECT_FALSE(r.panel().view()->tellUsButton().get_focus_on_click());
    EXPECT_FALSE(r.panel().view()->closeButton().get_focus_on_click());
    r.dismiss("user");

    // A narrow window: 280 wide. The banner moves to its layer.
    auto& narrow = window(290, 400);
    // More than the 2 s that must lie between two accepted offers.
    timeline->advance(3);
    r.offer(FeedbackTrigger::screenshot);
    ASSERT_EQ(r.panel().anchor(), &narrow);
    bounds = capsuleBounds(narrow);

    // In a window 290 wide the capsule shrinks to 280, which leaves 5 on either side.
    EXPECT_FLOAT_EQ(bounds.size.width, 280);
    EXPECT_FLOAT_EQ(bounds.origin.x, 5);
    r.dismiss("user");

    // A modal dialog in front leaves the window behind it the anchor.
    main = &big;
    auto& dialog = window(400, 300);
    dialog.set_modal(true);
    dialog.set_transient_for(big);
    EXPECT_EQ(r.panel().anchorWindow(), &big);
}


TEST_F(FeedbackReporterTest, WithOnlyASmallWindowTheOfferIsANotification) {
    FakeNotifications notifications;
    // At 250 wide this window is too small to carry the banner, while 290 was enough in the
    // placement test. With no anchor there is also no window to picture.
    window(250, 300);
    auto& r = make();
    r.offer(FeedbackTrigger::screenshot);
    EXPECT_TRUE(r.phase().offering);
    EXPECT_EQ(r.panel().anchor(), nullptr);
    EXPECT_TRUE(r.panel().notified());
    EXPECT_FALSE(r.snapshot().has_value());
    ASSERT_TRUE(test::waitFor([&] { return notifications.shown == 1; }));
    EXPECT_EQ(notifications.summary, "Screenshot taken");
    // The list alternates an action's key and its label, as desktop notifications send them; "Tell
    // us" is a label.
    auto tellUs = std::find(notifications.actions.begin(), notifications.actions.end(), "Tell us");
    ASSERT_NE(tellUs, notifications.actions.end());
    ASSERT_TRUE(notifications.settle(app->get_dbus_connection()->gobj()));
    // Withdrawn when the offer times out.
    timeline->advance(8);
    EXPECT_FALSE(r.panel().notified());
    ASSERT_TRUE(test::waitFor([&] { return notifications.closed == 1; }));

    // Its "Tell us" opens the composer without a picture.
    timeline->advance(3);
    r.offer(FeedbackTrigger::screenshot);
    ASSERT_TRUE(test::waitFor([&] { return notifications.shown == 2; }));
    ASSERT_TRUE(notifications.settle(app->get_dbus_connection()->gobj()));
    tellUs = std::find(notifications.actions.begin(), notifications.actions.end(), "Tell us");
    // The key to press stands directly before its label, so the label must not be the first entry.
    ASSERT_NE(tellUs, notifications.actions.begin());
    notifications.press(*std::prev(tellUs));
    ASSERT_TRUE(test::waitFor([&] { return composer->view() != nullptr; }));
    EXPECT_EQ(composer->view()->intent(), FeedbackIntent::idea);
    EXPECT_FALSE(composer->view()->hasThumbnail());
    EXPECT_FALSE(r.phase().offering);
}

// Pixels of the banner's capsule colour in a JPEG.
std::size_t capsulePixels(const std::string& jpeg) {
    // The loader owns the pixbuf it returns, so that is not released separately. A picture that
    // cannot be decoded counts as 0, which is why the test also counts one with the banner on it.
    GObjectOwner<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr);
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return 0;
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    // Rows may be padded, so a row's start is found by the stride and not by width times channels.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    std::size_t count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            // JPEG shifts colours a little, so each channel may be up to 11 off: red counts from
            // 15 to 37.
            if (std::abs(p[0] - 26) < 12 && std::abs(p[1] - 28) < 12 && std::abs(p[2] - 37) < 12) ++count;
        }
    return count;
}

TEST_F(FeedbackReporterTest, TellUsOpensTheComposerOnAnIdeaWithAPictureWithoutTheBanner) {
    auto& front = window(900, 600, "The front window");
    auto& r = make();
    r.offer(FeedbackTrigger::screenshot);
    ASSERT_TRUE(r.snapshot().has_value());
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(front.gobj()), 3));
    // Copied before the click, because "Tell us" ends the offer and clears the reporter's picture.
    const std::string picture = *r.snapshot();
    g_signal_emit_by_name(r.panel().view()->tellUsButton().gobj(), "clicked");
    EXPECT_FALSE(r.phase().offering);
    EXPECT_FALSE(r.snapshot().has_value());
    EXPECT_EQ(r.panel().anchor(), nullptr);
    ASSERT_NE(composer->view(), nullptr);
    EXPECT_EQ(composer->view()->intent(), FeedbackIntent::idea);
    EXPECT_TRUE(composer->view()->hasThumbnail());
    // Not required to be zero, since a few pixels of the window itself may come near the capsule's
    // colour.
    EXPECT_LT(capsulePixels(picture), 200u);
    // The same window pictured with the banner on it does hold the capsule's colour.
    r.panel().show(FeedbackTrigger::screenshot);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(front.gobj()), 6));
    const auto withBanner = FeedbackWindowSnapshot::capture(&front);
    ASSERT_TRUE(withBanner.has_value());
    EXPECT_GT(capsulePixels(*withBanner), 2000u);
    // The panel was shown directly, without an offer, so no timer would take the banner down.
    r.panel().hide();
}

TEST_F(FeedbackReporterTest, TellUsWithTheComposerAlreadyOpenOnlyRaisesItAndDropsThePicture) {
    main = &window(900, 600);
    auto& r = make();
    r.offer(FeedbackTrigger::screenshot);
    ASSERT_TRUE(r.snapshot().has_value());
    // Opened while the offer stands. A new offer would be refused with the composer open, but this
    // one remains to be acted on.
    composer->present(FeedbackIntent::bug, std::nullopt);
    Gtk::Window* open = composer->window();
    r.act();
    EXPECT_EQ(composer->window(), open);
    // The composer keeps the bug it was opened for and does not switch to an idea. The offer's
    // picture is not added to it.
    EXPECT_EQ(composer->view()->intent(), FeedbackIntent::bug);
    EXPECT_FALSE(composer->view()->hasThumbnail());
    EXPECT_FALSE(r.snapshot().has_value());
}

TEST(FeedbackBannerPictureTest, TheProgramDrawsTheBannerInBothSchemes) {
    const auto pictures = test::freshFolder("feedback-banner-pictures");
    auto env = test::instanceEnv(test::freshFolder("feedback-banner-instance"));
    // Keeps GTK in the player's process off its Vulkan renderer.
    env["GDK_DEBUG"] = "vulkan-disable";
    auto r = test::run({test::playerBinary().string(), "--snapshot-feedback-banner", pictures.string()}, env, 120);
    // Checked apart from the exit status, so a run that was cut off can be told from one that
    // failed.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"feedback-banner-light.png", "feedback-banner-dark.png"})
        EXPECT_GT(fs::file_size(pictures / name), 2000u) << name;
}

}  // namespace
}  // namespace orlen
