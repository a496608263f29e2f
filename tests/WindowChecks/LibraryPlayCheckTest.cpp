// The library playback check: its heartbeat, its advancing rule and its
// report as pure cases, and a run on a time line of the test's own over a
// library whose first items are audio, with the application's windows real
// GTK windows on the program's display.
#include <gtest/gtest.h>

#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MediaEngine/MPVEngine.hpp"
#include "MediaEngine/MediaURL.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/LibraryPlayCheck.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

// The rules tests hand made-up beats, position pairs and a filled Reading straight to
// LibraryPlayCheck, so they need neither time nor an engine. PlayRun builds the check for the run
// tests: its time line moves when a test calls advance(), and the callbacks it passes in record
// what the check plays and logs. A run goes in order: run() picks the film, the first position is
// read at 5 s, the second at 11 s, and then the report is written. The last test drives a real
// MPVEngine through the main queue instead and takes a picture from it.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(LibraryPlayRules, HeartbeatGaps) {
    EXPECT_EQ(LibraryPlayCheck::gapLine(0.123, 2.5), "123ms ending t+2.50s");
    LibraryPlayCheck::Heartbeat heart(100);
    // The count starts at 100, so the first three beats are 10 ms apart and leave no line. From
    // 100.03 to 100.153 is 123 ms, ending 0.153 s in, shown as t+0.15s. From 100.163 to 100.2131
    // is 50.1 ms, just over the limit, and prints as 50ms.
    for (double at : {100.01, 100.02, 100.03, 100.153, 100.163, 100.2131, 100.2231})
        heart.beat(at);
    EXPECT_NEAR(heart.worst, 0.123, 1e-9);
    EXPECT_EQ(heart.gaps, (Strings{"123ms ending t+0.15s", "50ms ending t+0.21s"}));
    EXPECT_DOUBLE_EQ(heart.last, 100.2231);
}

TEST(LibraryPlayRules, Advancing) {
    struct Case {
        std::optional<double> first, last;
        bool advancing;
    };
    // A rise of exactly 1 s (12 to 13) is not enough, while 6 s is. Both rows without a first
    // position give false, but a missing last one does not settle the answer: after 12 it gives
    // false, after -3 true. The two sides are therefore not interchangeable.
    const Case cases[] = {
        {12.0, 18.0, true},  {12.0, 12.5, false}, {12.0, 13.0, false},       {std::nullopt, 18.0, false},
        {12.0, std::nullopt, false}, {std::nullopt, std::nullopt, false}, {-3.0, std::nullopt, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryPlayCheck::advancing(c.first, c.last), c.advancing)
            << c.first.value_or(-1) << " " << c.last.value_or(-1);
}

TEST(LibraryPlayRules, TheReport) {
    LibraryPlayCheck::Reading r;
    r.engine = true;
    r.atFirst = 12;
    r.atLast = 18.004;
    r.hwdec = "vaapi";
    r.video = "yuv420p";
    r.firstFrameOnScreen = true;
    r.worst = 0.0374;
    // Two titles name mpv but one stray is counted. The run below counts a window that was not
    // shown, so being hidden does not take a window out of the count.
    r.windows = {{"OrlenMainWindow", true, "Orlen"}, {"GtkWindow", false, "Film - mpv"}, {"GtkWindow", true, "mpv"}};
    EXPECT_EQ(LibraryPlayCheck::report(r),
              "engine=alive time-pos t+5=12.00 t+11=18.00 advancing=true\n"
              "hwdec-current=vaapi video=yuv420p\n"
              "layer-first-frame-on-screen=true\n"
              "main-thread-worst-gap-ms=37\n"
              "main-thread-gaps-over-50ms=none\n"
              "window class=OrlenMainWindow visible=true title=Orlen\n"
              "window class=GtkWindow visible=false title=Film - mpv\n"
              "window class=GtkWindow visible=true title=mpv\n"
              "stray-mpv-windows=1\n"
              "state=done\n");
    // Several gaps share one line, joined by a comma and a space; with an empty list the same line
    // says none, as above.
    r.gaps = {"123ms ending t+2.50s", "60ms ending t+3.00s"};
    EXPECT_TRUE(LibraryPlayCheck::report(r).contains(
        "\nmain-thread-gaps-over-50ms=123ms ending t+2.50s, 60ms ending t+3.00s\n"));
}

UnifiedItem item(const std::string& title, const std::string& kind) {
    UnifiedItem i;
    i.peer = "Den";
    i.entry.title = title;
    i.entry.kind = kind;
    return i;
}

// The callbacks hold `this`, so a PlayRun must stay where it was built. `check` is declared last
// and so destroyed first, before the frame, the hosts and the vectors its callbacks use.
struct PlayRun {
    fs::path folder = test::freshFolder("library-play");
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::unique_ptr<VerificationHooks> frame;
    MPVHostRegistry hosts;
    std::vector<std::string> logged;
    std::vector<std::pair<std::string, bool>> played;
    std::vector<Gtk::Window*> windows;
    std::unique_ptr<LibraryPlayCheck> check;

    PlayRun(EnvMap env, std::vector<UnifiedItem> items) {
        frame = std::make_unique<VerificationHooks>(env, time, VerificationHooks::Setup{folder, {}});
        // The items are copied into their callback, but the windows are read from the member at
        // each call, so a test can fill `windows` after construction, before run().
        check = std::make_unique<LibraryPlayCheck>(LibraryPlayCheck::Parts{
            *frame, hosts, [items] { return items; },
            [this](const UnifiedItem& i, bool fromStart) { played.emplace_back(i.entry.title, fromStart); },
            [this] { return windows; }, [this](const std::string& line) { logged.push_back(line); }});
    }
};

TEST(LibraryPlayCheck, PlaysTheFirstFilmAndReportsWithoutAnEngine) {
    const fs::path elsewhere = test::freshFolder("library-play-out") / "play.txt";
    PlayRun run({{"ORLEN_VERIFY_PLAY_OUT", elsewhere.string()}},
            {item("Birdsong", "audio"), item("Chorus", "audio"), item("Film", "video"), item("Later", "video")});
    Gtk::Window stray;
    stray.set_title("Film - mpv");
    run.windows = {&stray};
    run.check->run();
    EXPECT_EQ(run.played, (std::vector<std::pair<std::string, bool>>{{"Film", false}}));
    run.time->advance(5);
    run.time->advance(6);
    EXPECT_EQ(run.time->waiting(), 0u) << "the heartbeat stops at 11 s";
    ASSERT_GE(run.logged.size(), 4u);
    EXPECT_EQ(run.logged[0], "ORLEN_VERIFY_PLAY: starting 'Film' from Den");
    // No engine was registered in `hosts`, so the engine and its values all read nil.
    EXPECT_EQ(run.logged[1], "ORLEN_VERIFY_PLAY: t+5s engine=nil time-pos=nil video=nil audio=nil");
    EXPECT_EQ(run.logged[2], "ORLEN_VERIFY_PLAY: t+11s engine=nil time-pos=nil video=nil audio=nil");
    const auto text = AtomicFile::read(elsewhere);
    ASSERT_TRUE(text);
    EXPECT_EQ(run.logged[3], "ORLEN_VERIFY_PLAY: " + *text);
    // The worst gap's number falls between the two comparisons and is left open, as this test does
    // not fix it.
    EXPECT_TRUE(text->starts_with("engine=nil time-pos t+5=nil t+11=nil advancing=false\n"
                                  "hwdec-current=nil video=nil\nlayer-first-frame-on-screen=false\n"
                                  "main-thread-worst-gap-ms="))
        << *text;
    EXPECT_TRUE(text->ends_with("window class=gtkmm__GtkWindow visible=false title=Film - mpv\n"
                                "stray-mpv-windows=1\nstate=done\n"))
        << *text;
    EXPECT_FALSE(fs::exists(run.frame->reportPath(LibraryPlayCheck::reportTopic)));
    EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LibraryPlayCheck, NoFilmNoPlaybackNoReport) {
    PlayRun run({}, {item("Birdsong", "audio")});
    run.check->run();
    EXPECT_TRUE(run.played.empty());
    EXPECT_EQ(run.logged, Strings{"ORLEN_VERIFY_PLAY: no video in the library to play"});
    EXPECT_EQ(run.time->waiting(), 0u);
    EXPECT_FALSE(fs::exists(run.frame->reportPath(LibraryPlayCheck::reportTopic)));
}

TEST(LibraryPlayFrame, TheEnginesPictureIsPrivateAndAPlantedLinkIsReplaced) {
    const fs::path folder = test::freshFolder("library-frame");
    const fs::path picture = folder / "orlen-mpv-frame.png", elsewhere = folder / "elsewhere.txt";
    // write() returns a value when it fails, so false here means the file is there.
    ASSERT_FALSE(AtomicFile::write(elsewhere, "untouched"));
    fs::create_symlink(elsewhere, picture);
    auto engine = MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no",
                                    {{"ao", "null"}, {"hwdec", "no"}, {"load-scripts", "no"}, {"osc", "no"},
                                     {"ytdl", "no"}, {"input-default-bindings", "no"}, {"pause", "yes"}});
    engine->load(MediaURL::file(ORLEN_WINDOWCHECKS_FILM), 0.5);
    // The first frame is decoded once the engine knows the picture's format.
    ASSERT_TRUE(MainQueue::runUntil([&] { return engine->videoFormat().has_value() && engine->timePosition(); }, 30));
    bool taken = false;
    // The picture may not be ready at the first try, so frameTo() is asked again until it succeeds
    // or 30 s have passed.
    ASSERT_TRUE(MainQueue::runUntil([&] { return taken = LibraryPlayCheck::frameTo(*engine, picture.string()); }, 30));
    EXPECT_FALSE(fs::is_symlink(picture));
    EXPECT_EQ(fs::status(picture).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A write that followed the planted link would have changed this file.
    EXPECT_EQ(AtomicFile::read(elsewhere), "untouched");
    // A PNG file starts with the byte 0x89 and then these three letters, hence the offset of 1.
    EXPECT_EQ(AtomicFile::read(picture)->substr(1, 3), "PNG");
    // Nothing of the private folder is left beside the picture.
    std::vector<std::string> names;
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"elsewhere.txt", "orlen-mpv-frame.png"}));
}

}  // namespace
}  // namespace orlen
