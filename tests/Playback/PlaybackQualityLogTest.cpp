// The playback log and the television fill on a real page: WebKitGTK under a
// private 1920x1080 Xvfb with openbox, a page on 127.0.0.1 playing a 24 fps
// 1280x720 VP9 film, the firings driven by a manual time line while the
// readings take the real monotonic clock, and waits on the film's own time.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelModel/ChannelState.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlaybackQualityLog.hpp"
#include "PageScript/ChannelKeyLayerSource.hpp"
#include "Shell/Television.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

// Plays a film in a full-screen page and reads back what PlaybackQualityLog writes about it.
// Sampling and fill checks fire when a test advances the manual time line, each followed by settle
// because the page answers later on the main queue. The figures in the lines are measured on the
// real clock, so they are checked against bounds taken from the page around each tick. Tests that
// need a given answer replace the page's own functions, and the shared log file is read through
// lines, which flushes first.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Log = PlaybackQualityLog;

// A television mode the tests turn on and off by setting one flag. The in-place calls do nothing,
// so the log sees the change without any window being altered.
struct SwitchedTelevision final : Television {
    bool on = false;
    bool active() const override { return on; }
    bool inPlaceActive() const override { return false; }
    void enterInPlace(GtkWindow*) override {}
    void exitInPlace(GtkWindow*, bool) override {}
};

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 2026-03-01 21:41:07 UTC
std::chrono::system_clock::time_point march1() { return std::chrono::system_clock::from_time_t(1772401267); }

class QualityLog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        // The process id keeps runs going on at the same time apart, and the removal clears what
        // an earlier process with the same id may have left.
        folder = fs::temp_directory_path() / ("orlen-playback-log-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        server = std::make_unique<webharness::FixtureServer>(
            std::vector<fs::path>{ORLEN_PLAYBACK_PAGES, ORLEN_PLAYBACK_FILM});
        Channel c;
        c.id = "fakeflix";
        c.name = "Fakeflix";
        c.startURL = server->urlA("/film.html");
        // Opened before the log starts, so the fill check is already running when a test begins.
        channels.open(c);
        // The output and the screen get fixed names, which the expected lines repeat. The wall
        // clock is fixed as well, so stamps are known, while the figures use the real monotonic
        // clock.
        log = std::make_unique<Log>(Log::Services{onScreen, television, [] { return std::optional<std::string>("Speakers"); },
                                                  [](GdkMonitor*) { return std::string("Test Screen"); }, folder, time,
                                                  Clock::system(), march1});
        log->start(channels);
    }
    void TearDown() override {
        // The log goes first, while the page and the channel state it reads still exist.
        log.reset();
        page.reset();
        server.reset();
        // After a skip the folder was never named, and there is nothing to remove.
        if (!folder.empty()) fs::remove_all(folder);
    }

    // Opens the film page (full screen on the display, as on a television),
    // shows it as the channel page and starts the film.
    webharness::WebHarness& film(const std::string& query = "", webharness::HarnessOptions options = {}) {
        options.width = 1920;
        options.height = 1080;
        page = std::make_unique<webharness::WebHarness>(options);
        // Filling the screen makes the drawn size a known 1920x1080, on which the expected lines
        // and the fill percentages rest.
        gtk_window_fullscreen(GTK_WINDOW(page->window()));
        EXPECT_TRUE(page->load(server->urlA("/film.html" + query)));
        EXPECT_TRUE(MainQueue::runUntil(
            [&] { return gtk_widget_get_width(page->window()) == 1920 && gtk_widget_get_height(page->window()) == 1080; },
            test::waitCeiling))
            << "the window did not fill the screen";
        onScreen.show(page->view());
        page->eval("document.getElementById('v').play(); 1");
        // Past its first second the film is far enough in for the fill check, which does not ask
        // at 0.4 s.
        EXPECT_TRUE(page->waitFor("document.getElementById('v').currentTime > 1")) << "the film does not play";
        return *page;
    }
    double position() { return page->eval("document.getElementById('v').currentTime").get<double>(); }
    // Waits until the film has played `seconds` more.
    void playFor(double seconds) {
        // Waits on the film's position, so a slow machine takes longer but still gets the same
        // stretch of film.
        const double until = position() + seconds;
        ASSERT_TRUE(page->waitFor("document.getElementById('v').currentTime >= " + std::to_string(until)));
    }
    // Firing a timer just starts a reading. Its line and its effect on last are there once none is
    // running.
    void settle() { ASSERT_TRUE(MainQueue::runUntil([&] { return log->running() == 0; }, test::waitCeiling)); }
    // One sampling tick through the time line (the fill checks due meanwhile
    // fire too).
    void tick() {
        time->advance(Log::samplePeriod);
        settle();
    }
    void fill() {
        time->advance(Log::fillPeriod);
        settle();
    }
    // The lines written so far, without their stamps, sampling lines or
    // television lines only.
    std::vector<std::string> lines(bool televisionLines = false) {
        log->log().flush();
        std::vector<std::string> out;
        std::istringstream in(slurp(log->log().file()));
        for (std::string l; std::getline(in, l);) {
            // The stamp takes 19 characters and the blank after it one, so the text begins at
            // position 20.
            std::string text = l.size() > 20 ? l.substr(20) : l;
            // Keeps the lines whose kind matches the flag, so neither list is disturbed by lines
            // of the other kind.
            if (text.starts_with("television: ") == televisionLines) out.push_back(text);
        }
        return out;
    }
    // Counts the page layer's full-screen requests; `answer` replaces the
    // toggle's own work when given (a page that ignores or never answers).
    void countActs(const std::string& answer = "") {
        // The wrapper notes the action before doing anything else, so a request counts even when
        // the replacement answers late. With a replacement given, the page's real toggle does not
        // run.
        page->eval("window.acts = []; const real = window.__orlenAct; window.__orlenAct = function (w, d) {"
                   " acts.push(w); " +
                   (answer.empty() ? std::string("return real(w, d);") : answer) + " }; 1");
    }
    long long acts() { return page->eval("acts.filter(a => a === 'fullscreen').length").get<long long>(); }

    fs::path folder;
    Defaults defaults{"qualitylog", fs::temp_directory_path(), Defaults::Mode::Memory};
    // Built from defaults, so it must be declared after it. Defaults in memory mode keep the tests
    // from leaving settings behind.
    ChannelState channels{std::nullopt, defaults};
    PageOnScreen onScreen;
    SwitchedTelevision television;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<webharness::WebHarness> page;
    std::unique_ptr<Log> log;
};

const std::string tail = " | screen Test Screen 1920x1080 at ";

// The page's own counters, with the monotonic times just before and after
// they were read.
struct Counters {
    double before = 0, after = 0;
    double frames = 0, dropped = 0, position = 0;
};

// What the log's figure over one window may be, from the page's counters read
// just before and just after each of its two readings: the smallest and the
// largest change over the longest and the shortest span.
struct Bounds {
    double low, high;
    // With 100 to 110 frames at the first reading, 250 to 262 at the second and a span of 6 to 7
    // s, the rate lies between (250 - 110) / 7 = 20 and (262 - 100) / 6 = 27.
    static Bounds of(double fromLow, double fromHigh, double toLow, double toHigh, double spanLow, double spanHigh) {
        return {(toLow - fromHigh) / spanHigh, (toHigh - fromLow) / spanLow};
    }
};

TEST_F(QualityLog, TwoTicksOfAPlayingFilm) {
    auto& p = film();
    // A second start adds no timers.
    const std::size_t timers = time->waiting();
    log->start(channels);
    EXPECT_EQ(time->waiting(), timers);

    const auto monotonic = Clock::system();
    auto counters = [&] {
        Counters c;
        // The clock is read on both sides of the script call, because the moment at which the page
        // took its counters is known just to lie between the two.
        c.before = monotonic->monotonic();
        const auto o = p.eval("(() => { const v = document.getElementById('v'); const q = v.getVideoPlaybackQuality();"
                              " return [q.totalVideoFrames, q.droppedVideoFrames, v.currentTime]; })()");
        c.after = monotonic->monotonic();
        c.frames = o[0].get<double>();
        c.dropped = o[1].get<double>();
        c.position = o[2].get<double>();
        return c;
    };
    // Order matters here: the page's counters are read right before and right after each tick, so
    // the log's own reading falls between each pair.
    const Counters a0 = counters();
    tick();
    const Counters a1 = counters();
    // The time line jumps a whole sampling period at once, but the window the log measures is the
    // real time spent here.
    playFor(6);
    const Counters b0 = counters();
    tick();
    const Counters b1 = counters();

    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[0].starts_with("fakeflix: sent 1280x720, drawn 1920x1080 pt | first sample; the reading "
                                       "starts in 30 s" + tail))
        << written[0];
    std::smatch m;
    // The groups are the frame rate, the dropped share, the kept-up share and any remarks that
    // come before the one on resolution.
    ASSERT_TRUE(std::regex_search(written[1], m,
                                  std::regex(R"(^fakeflix: sent 1280x720, drawn 1920x1080 pt \| ([0-9.]+) fps, )"
                                             R"(dropped ([0-9.]+)%, kept up ([0-9]+)% \| (.*)below 1080p: 720p on a )"
                                             R"(1080-pixel-tall screen \| screen Test Screen 1920x1080 at [0-9]+ Hz, )"
                                             R"(scale 1, TV mode off, page full screen no \| sound to Speakers, )"
                                             R"(page muted yes, protected no$)")))
        << written[1];
    // The figures are the page's own over the window between the readings
    // (how smoothly a loaded machine plays is the benchmark's business).
    const double spanLow = b0.after - a1.before, spanHigh = b1.before - a0.after;
    const Bounds fps = Bounds::of(a0.frames, a1.frames, b0.frames, b1.frames, spanLow, spanHigh);
    // The line gives one decimal, so rounding may move the figure by up to 0.05.
    EXPECT_GE(std::stod(m[1]), fps.low - 0.05) << written[1];
    EXPECT_LE(std::stod(m[1]), fps.high + 0.05) << written[1];
    const Bounds moved = Bounds::of(a0.position, a1.position, b0.position, b1.position, spanLow, spanHigh);
    // This figure is a whole percentage, so one point is allowed either way.
    EXPECT_GE(std::stoi(m[3]), std::floor(moved.low * 100) - 1) << written[1];
    EXPECT_LE(std::stoi(m[3]), std::ceil(moved.high * 100) + 1) << written[1];
    // The lowest share sets the fewest drops against the most frames. Taking at least one frame
    // avoids a division by zero.
    const double droppedLow = (b0.dropped - a1.dropped) / std::max(1.0, b1.frames - a0.frames);
    const double droppedHigh = (b1.dropped - a0.dropped) / std::max(1.0, b0.frames - a1.frames);
    EXPECT_GE(std::stod(m[2]), droppedLow * 100 - 0.05) << written[1];
    EXPECT_LE(std::stod(m[2]), droppedHigh * 100 + 0.05) << written[1];
    // A film that dropped nothing is not called choppy.
    if (b1.dropped == a0.dropped) {
        EXPECT_EQ(m[2], "0.0") << written[1];
        EXPECT_EQ(std::string(m[4]).find("choppy"), std::string::npos) << written[1];
    }
    ASSERT_TRUE(log->last());
    // The key joins the channel's id and the page's host, so a reading from another channel or
    // host has a different one.
    EXPECT_EQ(log->last()->key, "fakeflix|127.0.0.1");
    // Each line led by its stamp and a blank.
    EXPECT_TRUE(std::regex_search(slurp(log->log().file()),
                                  std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:07 fakeflix: sent )")));
}

TEST_F(QualityLog, ASeekBetweenTicksIsASkip) {
    auto& p = film();
    tick();
    const double at = position();
    p.eval("document.getElementById('v').currentTime = " + std::to_string(at + 40) + "; 1");
    // The jump of 40 s is followed by 5 s of play, so the position moves about 45 s in roughly 5 s
    // of real time. As a kept-up share that would be near 900%, so the line tells of a skip
    // instead.
    ASSERT_TRUE(p.waitFor("document.getElementById('v').currentTime >= " + std::to_string(at + 45)));
    tick();
    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NE(written[1].find(" fps, dropped "), std::string::npos) << written[1];
    EXPECT_NE(written[1].find(", skipped inside the window | "), std::string::npos) << written[1];
    EXPECT_EQ(written[1].find("kept up"), std::string::npos) << written[1];
}

TEST_F(QualityLog, APausedFilmWritesNothingAndStartsAfresh) {
    auto& p = film();
    tick();
    p.eval("document.getElementById('v').pause(); 1");
    ASSERT_TRUE(p.waitFor("document.getElementById('v').paused"));
    tick();
    // No line for a paused film, yet the reading itself is kept, as last shows below.
    EXPECT_EQ(lines().size(), 1u);
    ASSERT_TRUE(log->last());
    EXPECT_TRUE(log->last()->sample.paused);
    p.eval("document.getElementById('v').play(); 1");
    playFor(1);
    tick();
    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    // The paused reading is no base for a comparison, so the next one begins a new window.
    EXPECT_NE(written[1].find(" | first sample; the reading starts in 30 s | "), std::string::npos) << written[1];

    // No channel page on screen: nothing read, the reading forgotten.
    onScreen.show(nullptr);
    tick();
    EXPECT_FALSE(log->last());
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(QualityLog, AnswersThatCannotBeReadWriteNothing) {
    auto& p = film();
    // The page's own function is kept aside so that each case can put it back.
    p.eval("window.realQuality = window.__orlenQuality; 1");
    struct Case {
        const char* name;
        const char* function;  // the page's __orlenQuality for one tick
    };
    // The third entry is accepted as a video, but its numbers are unusable and it has neither a
    // host nor a pause flag. It counts as paused under the key "fakeflix|", while unreadable
    // answers leave no reading at all.
    const Case cases[] = {
        {"not JSON", "() => 'not json'"},
        {"video as text", "() => '{\"video\":\"yes\"}'"},
        {"numbers out of range and a position as text", "() => '{\"video\":true,\"w\":1e300,\"t\":\"x\"}'"},
        {"no text", "() => 42"},
        {"silence for 2 s", "() => { const end = Date.now() + 2000; while (Date.now() < end) {} return realQuality(); }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = lines().size();
        tick();  // a good reading first
        ASSERT_TRUE(log->last());
        p.eval(std::string("window.__orlenQuality = ") + c.function + "; 1");
        tick();
        // The one new line belongs to the good reading; the bad answer added none.
        EXPECT_EQ(lines().size(), before + 1);
        // Nothing to compare with: gone, or an unreadable pause that no
        // reading can be taken against.
        EXPECT_TRUE(!log->last() || (log->last()->sample.paused && log->last()->key == "fakeflix|"));
        p.eval("window.__orlenQuality = window.realQuality; 1");
        // After a silence the page answers again once its loop is free.
        ASSERT_TRUE(p.waitFor("true"));
        tick();
        const auto written = lines();
        ASSERT_EQ(written.size(), before + 2);
        // The case ends with a first sample again, which shows that the good reading from before
        // the bad answer was not used as a base.
        EXPECT_NE(written.back().find(" | first sample; "), std::string::npos) << written.back();
    }
}

TEST_F(QualityLog, TheTelevisionFillAsksOnceThroughThePageLayer) {
    film("?w=1280&h=720");
    countActs("return 'ignored';");
    television.on = true;
    fill();
    // The film is drawn at 1280x720 in a 1920x1080 window: 921600 of 2073600 pixels, or 44%, as
    // the line says.
    EXPECT_EQ(acts(), 1);
    EXPECT_EQ(lines(true), std::vector<std::string>{
                               "television: the film covered 44% of the window, so Orlen asked 127.0.0.1 to fill the screen"});
    // Host and film size together mark the film already asked about, so a film of another size on
    // the same host counts as a new one.
    EXPECT_EQ(log->askedToFill(), "127.0.0.1|1280x720");
    // Ignored: not asked again while it is the same film.
    for (int i = 0; i < 3; ++i) fill();
    EXPECT_EQ(acts(), 1);
    EXPECT_EQ(lines(true).size(), 1u);
    // The sampling line says television mode is on.
    time->advance(Log::samplePeriod - 4 * Log::fillPeriod);
    settle();
    const auto sampled = lines();
    ASSERT_EQ(sampled.size(), 1u);
    EXPECT_NE(sampled[0].find(", TV mode on, page full screen no | "), std::string::npos) << sampled[0];

    // Leaving television mode forgets it; back on, it is asked again.
    television.on = false;
    // The switch is noticed at a check, so one has to run while the mode is off. Going off and on
    // between two checks would not be seen.
    fill();
    EXPECT_FALSE(log->askedToFill());
    television.on = true;
    fill();
    EXPECT_EQ(acts(), 2);
}

TEST_F(QualityLog, TheTelevisionCheckRunsOnlyWhileAChannelIsOpen) {
    film("?w=1280&h=720");
    countActs("return 'ignored';");
    television.on = true;
    ASSERT_TRUE(log->checkingFill());
    fill();
    EXPECT_EQ(acts(), 1);
    // Home: the check stops and forgets the film at once; the sampling goes on.
    const std::size_t timers = time->waiting();
    channels.home();
    EXPECT_FALSE(log->checkingFill());
    EXPECT_FALSE(log->askedToFill());
    // Exactly one timer goes, that of the fill check, and the sampling timer stays.
    EXPECT_EQ(time->waiting(), timers - 1);
    time->advance(5 * Log::fillPeriod);
    settle();
    EXPECT_EQ(acts(), 1);
    // A channel open again: checked every 3 s from then, and asked again.
    Channel c;
    c.id = "fakeflix";
    c.name = "Fakeflix";
    c.startURL = server->urlA("/film.html");
    channels.open(c);
    EXPECT_TRUE(log->checkingFill());
    // One period after the channel opened is enough, so the check is armed anew at that moment.
    fill();
    EXPECT_EQ(acts(), 2);
    EXPECT_EQ(lines(true).size(), 2u);
}

TEST_F(QualityLog, APageThatNeverAnswersTheRequestHoldsUpNothing) {
    film("?w=1280&h=720");
    // The request keeps the page busy past the wait.
    countActs("const end = Date.now() + 2500; while (Date.now() < end) {} return 'late';");
    television.on = true;
    fill();
    // The line is there although the page's answer to the request is later than the log will wait
    // for.
    EXPECT_EQ(lines(true).size(), 1u);
    // The evaluation returns once the page's busy loop has ended, so the next check meets a page
    // that can answer.
    ASSERT_TRUE(page->waitFor("true"));
    television.on = false;
    fill();
    television.on = true;
    fill();
    // A request left without an answer does not block later ones: after the mode was off for a
    // check, the film is asked about again.
    EXPECT_EQ(lines(true).size(), 2u);
    ASSERT_TRUE(page->waitFor("true"));
    EXPECT_EQ(acts(), 2);
}

TEST_F(QualityLog, FilmsThatAreNotAskedAbout) {
    struct Case {
        const char* name;
        const char* query;
        double zoom;
        const char* change;  // applied to the page's answer before it is read
    };
    // The limit itself is not asked about: 1632 of 1920 at full height is exactly 85%. Under a
    // zoom of 1.5 the filling film measures 1280x720 in page units; held against the unscaled
    // window it would look like 44%. A pause flag that is missing or is text counts as paused.
    const Case cases[] = {
        {"a film filling the window", "", 1, ""},
        {"a filling film under a page zoom of 1.5", "", 1.5, ""},
        {"at 0.4 s", "?w=1280&h=720", 1, "o.t = 0.4;"},
        {"paused missing", "?w=1280&h=720", 1, "delete o.paused;"},
        {"paused as text", "?w=1280&h=720", 1, "o.paused = 'false';"},
        {"drawn size 0", "?w=1280&h=720", 1, "o.cw = 0;"},
        {"exactly 85%", "?w=1280&h=720", 1, "o.cw = 1632; o.ch = 1080;"},
        {"already full screen", "?w=1280&h=720", 1, "o.fs = true;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        television.on = false;
        // A check with the mode off forgets any film asked about before, so silence in this case
        // cannot come from memory.
        fill();
        const std::size_t told = lines(true).size();
        auto& p = film(c.query);
        webkit_web_view_set_zoom_level(p.view(), c.zoom);
        // The zoom reaches the page some time after it is set. At 1.5 the inner width becomes 1920
        // / 1.5 = 1280.
        ASSERT_TRUE(p.waitFor("Math.abs(window.innerWidth - " + std::to_string(1920 / c.zoom) + ") < 1"));
        countActs();
        // The page's real answer is kept except for the one field under test, so nothing else can
        // be the reason for not asking.
        p.eval(std::string("const realQuality = window.__orlenQuality; window.__orlenQuality = () => {"
                           " const o = JSON.parse(realQuality()); ") +
               c.change + " return JSON.stringify(o); }; 1");
        television.on = true;
        fill();
        // A second check shows that the film was not merely put off to the next one.
        fill();
        EXPECT_EQ(acts(), 0);
        EXPECT_EQ(lines(true).size(), told);
    }
}

TEST_F(QualityLog, AKeyTheUserBoundToFIsNeverPressed) {
    nlohmann::json bindings = ChannelKeyLayerSource::defaultBindings({});
    bindings["fullscreen"] = nlohmann::json::array();
    // Here "f" changes the speed and full screen has no key at all. A fill done by pressing a key
    // would alter the playback rate or show up in the page's key list, both checked below.
    bindings["speedUp"] = {"ArrowUp", "d", "f"};
    bindings["speedUpPlain"] = {"d", "f"};
    auto& p = film("?w=1280&h=720", {.bindings = bindings});
    countActs();
    television.on = true;
    fill();
    EXPECT_EQ(acts(), 1);
    EXPECT_EQ(lines(true).size(), 1u);
    EXPECT_EQ(p.eval("document.getElementById('v').playbackRate"), 1);
    EXPECT_EQ(p.eval("keys.length"), 0);
}

TEST_F(QualityLog, TheLogRollsOverPastFiveMillionBytesAndFollowsNoLink) {
    // The test writes the log file itself before the log has written anything, and a stream does
    // not create missing folders.
    fs::create_directories(folder);
    const fs::path file = log->log().file();
    const fs::path older = folder / "playback.log.1";
    // The size is judged before the line is added: a file exactly at the limit stays and grows
    // past it, and one byte more rolls it over.
    for (std::uintmax_t size : {Log::rotateAbove, Log::rotateAbove + 1}) {
        SCOPED_TRACE(size);
        fs::remove(older);
        std::ofstream(file, std::ios::trunc) << std::string(size, 'a');
        log->log().write("line");
        log->log().flush();
        const std::string entry = RemoteLog::entry("line", march1());
        if (size == Log::rotateAbove) {
            EXPECT_FALSE(fs::exists(older));
            EXPECT_EQ(fs::file_size(file), size + entry.size());
        } else {
            // The old file is moved whole, and the new line opens the new file instead of ending
            // the old one.
            EXPECT_EQ(fs::file_size(older), size);
            EXPECT_EQ(slurp(file), entry);
        }
    }
    // The stamp is "yyyy-MM-dd HH:mm:ss" in local time.
    EXPECT_TRUE(std::regex_match(RemoteLog::entry("x", march1()), std::regex(R"(2026-0[23]-0[12] \d\d:\d\d:07 x\n)")));

    // A link planted in the log's place: neither followed nor rolled over.
    const fs::path target = folder / "elsewhere";
    // One byte past the limit, so a log that judged the size through the link would have cause to
    // roll it over.
    std::ofstream(target) << std::string(Log::rotateAbove + 1, 'b');
    fs::remove(file);
    fs::create_symlink(target, file);
    log->log().write("into the link");
    log->log().flush();
    EXPECT_TRUE(fs::is_symlink(file));
    // The size is unchanged, so the line did not reach the file behind the link.
    EXPECT_EQ(fs::file_size(target), Log::rotateAbove + 1);
}

TEST(QualityLogFolder, AFolderItMakesIsTheOwnersAlone) {
    const fs::path root = fs::temp_directory_path() / ("orlen-playback-folder-" + std::to_string(::getpid()));
    fs::remove_all(root);
    {
        // The inner scope ends the log before its folder is removed.
        RemoteLog log(root / "Logs", march1, RemoteLog::Kind{Log::logName, Log::rotateAbove, false});
        log.write("first");
        log.flush();
        // The word struct is needed because stat is also the name of a function.
        struct stat folder {}, file {};
        ASSERT_EQ(::stat((root / "Logs").c_str(), &folder), 0);
        ASSERT_EQ(::stat(log.file().c_str(), &file), 0);
        // With a common umask of 022, plain creation would give 0755 and 0644, so these modes have
        // to be asked for.
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(log.file().filename(), "playback.log");
    }
    fs::remove_all(root);
}

TEST(QualityLogAnswer, PageNumbersAndFlagsAsRead) {
    struct Case {
        const char* name;
        const char* text;
        bool read;
        double w, t;
        std::optional<bool> paused;
    };
    // 2^53 is the last value up to which a double holds every whole number. The one above it would
    // round to 9007199254740992 if converted first, so it has to be judged before conversion; it
    // then reads as 0, as text and -1e300 do. The video flag must be a real true, so 1 is refused.
    const Case cases[] = {
        {"a full answer", R"({"video":true,"host":"h","w":1280,"t":12.5,"paused":false})", true, 1280, 12.5, false},
        {"numbers as text", R"({"video":true,"w":"1280","t":"x","paused":"false"})", true, 0, 0, std::nullopt},
        {"past 2^53", R"({"video":true,"w":9007199254740993,"t":-1e300})", true, 0, 0, std::nullopt},
        {"at 2^53", R"({"video":true,"w":9007199254740992,"t":1})", true, 9007199254740992.0, 1, std::nullopt},
        {"no video", R"({"video":false})", false, 0, 0, std::nullopt},
        {"video as 1", R"({"video":1})", false, 0, 0, std::nullopt},
        {"a list", R"([{"video":true}])", false, 0, 0, std::nullopt},
        {"not JSON", "{video", false, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Log::readAnswer(std::string(c.text));
        ASSERT_EQ(a.has_value(), c.read);
        // A refused answer has no fields to compare.
        if (!a) continue;
        EXPECT_EQ(a->w, c.w);
        EXPECT_EQ(a->t, c.t);
        EXPECT_EQ(a->paused, c.paused);
        // A missing flag counts as paused, so an answer that does not say the film is playing is
        // not taken for a playing one.
        EXPECT_EQ(Log::sampleOf(*a, 7).paused, !c.paused.has_value() || *c.paused);
    }
    // No answer at all is refused in the same way as one that cannot be read.
    EXPECT_FALSE(Log::readAnswer(std::nullopt));
}

}  // namespace
}  // namespace orlen
