// The player core's engine decisions: options, observed properties, load
// words by libmpv's API version, batches, and the controls on a real engine.
#include <cmath>

#include <gtest/gtest.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "QuickPlayerCore/QuickPlayerControls.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"

namespace orlen {
namespace {

using test::engineMedia;
using test::EventWaiter;
namespace QPE = QuickPlayerEngine;
namespace QPC = QuickPlayerControls;

// Tests the player core's choices as plain functions, with the API version, the core count or the
// command sender passed in, and then on a live libmpv engine from coreEngine, which has null
// outputs. libmpv works asynchronously, so the live tests send a command, wait through EventWaiter
// for the event that reports it, and then read properties. The waiter is made before the load or
// observe calls whose events it has to catch. Expected values lean on the order of the options,
// which later checks address by index.
constexpr unsigned long api20 = (2UL << 16) | 0;
// The major number sits above bit 16 and the minor below, so versions compare as plain integers:
// 2.0 is 131072 and 2.3 is 131075.
constexpr unsigned long api23 = (2UL << 16) | 3;

// Keeps the order, which matters because a later option overrides an earlier one of the same name.
std::vector<std::string> names(const MPVEngine::Options& options) {
    std::vector<std::string> out;
    for (const auto& [name, value] : options) out.push_back(name);
    return out;
}

TEST(QuickPlayerEngine, BaseOptions) {
    auto options = QPE::baseOptions(55.7, api23);
    EXPECT_EQ(names(options),
              (std::vector<std::string>{"keep-open", "input-default-bindings", "input-vo-keyboard", "osc", "osd-level",
                                        "sub-auto", "audio-file-auto", "volume", "target-prim", "ao", "ytdl",
                                        "load-stats-overlay", "load-console", "load-select", "load-positioning",
                                        "load-commands", "load-context-menu", "load-auto-profiles"}));
    EXPECT_EQ(options[0].second, "yes");
    EXPECT_EQ(options[5].second, "fuzzy");
    EXPECT_EQ(options[8].second, "bt.709");
    // The volume's fraction is dropped, not rounded: 55.7 gives 55.
    EXPECT_EQ(options[7], (std::pair<std::string, std::string>{"volume", "55"}));
    EXPECT_EQ(options[9], (std::pair<std::string, std::string>{"ao", "pipewire,pulse,alsa,jack,null"}))
        << "no SDL, and the null output last";

    struct Case { double volume; const char* value; };
    // Finite volumes are cut to whole numbers and held within 0 to 1000. Those that are not finite
    // fall back to 100, so minus infinity gives 100 and not 0.
    for (const Case& c : {Case{0, "0"}, Case{62.9, "62"}, Case{100, "100"}, Case{-3, "0"}, Case{5000, "1000"},
                          Case{std::nan(""), "100"}, Case{-INFINITY, "100"}, Case{999.99, "999"}}) {
        EXPECT_EQ(QPE::baseOptions(c.volume, api23)[7].second, c.value) << c.volume;
    }

    // Before 2.3 the console switch has its old name too, right after the new.
    auto old = QPE::baseOptions(100, api20);
    // The 18 options above plus the old console name. It goes in at index 13, so load-select moves
    // from 13 to 14 while the indexes before it stay the same.
    ASSERT_EQ(old.size(), 19u);
    EXPECT_EQ(old[12].first, "load-console");
    EXPECT_EQ(old[13], (std::pair<std::string, std::string>{"load-osd-console", "no"}));
    EXPECT_EQ(old[14].first, "load-select");
}

// The decoder's threads by the pictures' size and rate: one per 1080p stream
// at 30 frames a second, at least two, the engine's own (0) when the need
// reaches the computer's threads or the pictures are not known.
TEST(QuickPlayerEngine, DecoderThreadsFollowThePictures) {
    auto video = [](std::int64_t w, std::int64_t h, std::optional<double> rate) {
        Track t;
        t.type = "video";
        t.width = w;
        t.height = h;
        t.frameRate = rate;
        return t;
    };
    Track audio;
    audio.type = "audio";
    // A video track whose size was never set; one such track is enough to make the whole need
    // unknown.
    Track sizeless;
    sizeless.type = "video";
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        unsigned cores;
        int threads;
    };
    // 4K has four times the pixels of 1080p, so at 60 frames a second it needs 4 x 2 = 8 threads.
    // With 16 cores that gives 8; with 8 cores the need reaches them all and gives 0. The small
    // film on two cores gives 0 the same way, as its minimum of 2 reaches the count. A core count
    // of 0 means unknown and gives 0 too.
    const std::vector<Case> cases{
        {"1080p30", {video(1920, 1080, 30), audio}, 8, 2},
        {"1080p60", {video(1920, 1080, 60)}, 8, 2},
        {"1080p at 120", {video(1920, 1080, 120)}, 8, 4},
        {"4K at 30", {video(3840, 2160, 30)}, 16, 4},
        {"4K at 60", {video(3840, 2160, 60)}, 16, 8},
        {"4K at 60 needs every core", {video(3840, 2160, 60)}, 8, 0},
        {"small", {video(160, 90, 15)}, 8, 2},
        {"two cores", {video(160, 90, 15)}, 2, 0},
        {"cores unknown", {video(1920, 1080, 30)}, 0, 0},
        {"rate unstated counts as 60", {video(3840, 2160, std::nullopt)}, 16, 8},
        {"rate not a number", {video(3840, 2160, std::nan(""))}, 16, 8},
        {"rate zero", {video(3840, 2160, 0)}, 16, 8},
        {"the largest stream counts", {video(640, 360, 30), video(3840, 2160, 30)}, 16, 4},
        {"no video", {audio}, 8, 0},
        {"no tracks", {}, 8, 0},
        {"size unknown", {video(1920, 1080, 30), sizeless}, 8, 0},
        {"size zero", {video(0, 1080, 30)}, 8, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(QPE::decoderThreads(c.tracks, c.cores), c.threads) << c.what;
}

TEST(QuickPlayerEngine, LoadArgumentsByApiVersion) {
    auto file = MediaURL::file("/films/a b.mkv");
    struct Case {
        std::size_t index;
        std::optional<double> start;
        unsigned long api;
        std::vector<std::string> words;
    };
    // The first item replaces the playlist and later ones append. From 2.3 loadfile takes an index
    // word before the options, so -1 stands ahead of the start there; without a start it is left
    // out. Starts are written with three decimals, and a negative one becomes 0.000.
    for (const Case& c : {
             Case{0, {}, api23, {"loadfile", "/films/a b.mkv", "replace"}},
             Case{0, {}, api20, {"loadfile", "/films/a b.mkv", "replace"}},
             Case{2, 30, api23, {"loadfile", "/films/a b.mkv", "append", "-1", "start=30.000"}},
             Case{2, 30, api20, {"loadfile", "/films/a b.mkv", "append", "start=30.000"}},
             Case{1, 754.25, api20, {"loadfile", "/films/a b.mkv", "append", "start=754.250"}},
             Case{0, -4, api20, {"loadfile", "/films/a b.mkv", "replace", "start=0.000"}},
         }) {
        EXPECT_EQ(QPE::loadArguments(file, c.index, c.start, c.api), c.words);
    }
}

TEST(QuickPlayerEngine, ARefusedItemGivesOneLineAndTheBatchGoesOn) {
    std::vector<std::vector<std::string>> sent;
    auto refuseSecond = [&](const std::vector<std::string>& words) {
        // Recorded before the throw, so the refused item is counted among the three sent.
        sent.push_back(words);
        if (words[1] == "/m/two.mp4") throw EngineError::commandFailed("loadfile /m/two.mp4 append");
    };
    auto failures = QPE::load(refuseSecond,
                              {{MediaURL::file("/m/one.mp4"), std::nullopt},
                               {MediaURL::file("/m/two.mp4"), 40.0},
                               {MediaURL::file("/m/three.mp4"), std::nullopt}},
                              api20);
    // The line names the file without its folder, followed by the error's own text.
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "loadfile failed for two.mp4: commandFailed(\"loadfile /m/two.mp4 append\")"}));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][2], "replace");
    // Still an append, since the word follows the item's place in the batch; the 40 second start
    // of the refused item does not carry over.
    EXPECT_EQ(sent[2], (std::vector<std::string>{"loadfile", "/m/three.mp4", "append"}));
}

// Builds a real engine that needs neither a sound device nor a window. The overrides go after the
// base options because the last value given for a name wins, and `ao` is already among them.
std::shared_ptr<MPVEngine> coreEngine(double volume = 100) {
    auto options = QPE::baseOptions(volume);
    options.insert(options.end(), {{"ao", "null"}, {"vo", "null"}, {"hwdec", "no"}});
    return QPE::make(options);
}

TEST(QuickPlayerEngine, TheRunningLibmpvSkipsTheSwitchesItLacksAndRefusesNone) {
    auto engine = coreEngine(62.9);
    EXPECT_TRUE(engine->rejectedOptions().empty());
    // Only an older libmpv lacks these switches. They are reported as absent rather than rejected,
    // so leaving them out is not counted as an error.
    if (MPVEngine::clientAPIVersion() < QPE::apiWithLoadIndex) {
        std::vector<std::string> expected{"load-console", "load-select", "load-positioning", "load-commands",
                                          "load-context-menu"};
        EXPECT_EQ(engine->absentOptions(), expected);
    }
    EXPECT_EQ(engine->volume(), 62);
    EXPECT_EQ(engine->stringProperty("keep-open"), "yes");
    EXPECT_EQ(engine->stringProperty("hwdec"), "no");  // the caller's options come last
}

TEST(QuickPlayerEngine, PrepareMutesThenObservesInOrder) {
    auto engine = coreEngine();
    EventWaiter events(*engine);
    // Called with no file loaded: libmpv reports an observed property once at the start even
    // without a change, and those first reports show the order of registration.
    QPE::prepare(*engine, true);
    EXPECT_TRUE(engine->muted());
    std::vector<std::string> expected;
    for (const char* n : QPE::observedDoubles) expected.push_back(n);
    for (const char* n : QPE::observedFlags) expected.push_back(n);
    for (const char* n : QPE::observedInts) expected.push_back(n);
    // Pins the number of observed properties, so adding one to the lists has to be matched here.
    ASSERT_EQ(expected.size(), 11u);
    std::vector<std::string> reported;
    // The predicate also collects: it notes each property change it sees and ends the wait once as
    // many have come as were observed.
    ASSERT_TRUE(events.waitFor([&](const Event& e) {
        if (e.kind == Event::Kind::propertyChange) reported.push_back(e.name);
        return reported.size() == expected.size();
    }));
    EXPECT_EQ(reported, expected);
}

TEST(QuickPlayerEngine, ABatchStartsEachFileAtItsOwnPoint) {
    auto engine = coreEngine();
    EventWaiter events(*engine);
    // The same film is listed twice with different starts, which shows that a start belongs to its
    // playlist entry and not to the file or the engine.
    auto failures = QPE::load(*engine, {{MediaURL::file(engineMedia("long.mp4")), 12.5},
                                        {MediaURL::file(engineMedia("long.mp4")), 30.0},
                                        {MediaURL::file(engineMedia("short.mp4")), std::nullopt}});
    EXPECT_TRUE(failures.empty());
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    EXPECT_NEAR(engine->timePosition().value_or(-1), 12.5, 0.0005);
    EXPECT_EQ(engine->int64Property("playlist-count"), 3);
    engine->command({"playlist-next"});
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    EXPECT_NEAR(engine->timePosition().value_or(-1), 30, 0.0005);
    engine->command({"playlist-next"});
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    // The third entry has no start, so it must begin at the front and not take over the 30 seconds
    // before it.
    EXPECT_LT(engine->timePosition().value_or(-1), 0.5);
}

TEST(QuickPlayerControls, NextSpeed) {
    struct Case { double from, by, speed; };
    // Results stay within 0.25 and 4: 3.9 + 0.25 = 4.15 gives 4, and 0.3 - 0.25 = 0.05 gives 0.25.
    // Rounding takes 1.004 to 1. What is not a number, infinity minus infinity included, ends at
    // the lower limit, while plain infinity ends at the upper one.
    for (const Case& c : {Case{1, 0.25, 1.25}, Case{3.9, 0.25, 4}, Case{0.3, -0.25, 0.25}, Case{1.004, 0, 1},
                          Case{2, -0.1, 1.9}, Case{std::nan(""), 0.25, 0.25},
                          Case{INFINITY, -INFINITY, 0.25}, Case{INFINITY, 0, 4}}) {
        EXPECT_DOUBLE_EQ(QPC::nextSpeed(c.from, c.by), c.speed) << c.from << " by " << c.by;
    }
}

TEST(QuickPlayerControls, SeeksSpeedAndPauseOnARealEngine) {
    auto engine = coreEngine();
    EventWaiter events(*engine);
    QPE::load(*engine, {{MediaURL::file(engineMedia("long.mp4")), std::nullopt}});
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    QPC::seekAbsolute(*engine, 20.2);
    ASSERT_TRUE(events.waitFor(Event::Kind::playbackRestart));
    EXPECT_NEAR(engine->timePosition().value_or(0), 20.2, 0.1);  // exact, not the key frame before
    QPC::seekRelative(*engine, -10);
    ASSERT_TRUE(events.waitFor(Event::Kind::playbackRestart));
    // 20.2 - 10 = 10.2. The tolerance is wider than for the absolute seek because the film plays
    // on between the two seeks.
    EXPECT_NEAR(engine->timePosition().value_or(0), 10.2, 0.3);

    // stepSpeed returns the speed it has set, so the caller need not read it back.
    EXPECT_DOUBLE_EQ(QPC::stepSpeed(*engine, 0.25), 1.25);
    EXPECT_EQ(engine->speed(), 1.25);
    QPC::resetSpeed(*engine);
    EXPECT_EQ(engine->speed(), 1);

    // The result is the new state: true means now paused.
    EXPECT_TRUE(QPC::togglePause(*engine));  // playing: pauses
    EXPECT_EQ(engine->flagProperty("pause"), true);
    EXPECT_FALSE(QPC::togglePause(*engine));  // paused: plays
    EXPECT_EQ(engine->flagProperty("pause"), false);
}

TEST(QuickPlayerControls, PauseAtTheEndStartsOver) {
    auto engine = coreEngine();
    EventWaiter events(*engine);
    // Observed before loading, so that the change to true at the end of the film is reported.
    engine->observe("eof-reached", MPVEngine::ObservedFormat::flag);
    QPE::load(*engine, {{MediaURL::file(engineMedia("short.mp4")), std::nullopt}});
    // Filtered on true, because the first report after observing can come before the end is
    // reached.
    ASSERT_TRUE(events.waitFor([](const Event& e) {
        return e.kind == Event::Kind::propertyChange && e.name == "eof-reached" && e.value == Scalar{true};
    }));
    // keep-open holds the finished film open and paused on its last frame, where merely clearing
    // the pause would have nothing left to play. The toggle therefore also goes back to the start,
    // which the restart event and the position below confirm.
    EXPECT_FALSE(QPC::togglePause(*engine));
    EXPECT_EQ(engine->flagProperty("pause"), false);
    ASSERT_TRUE(events.waitFor(Event::Kind::playbackRestart));
    // A missing position reads as 1 and fails the check.
    EXPECT_LT(engine->timePosition().value_or(1), 0.5);
}

}  // namespace
}  // namespace orlen
