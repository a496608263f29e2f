// The engine on the real libmpv and the generated clips.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "MediaEngine/MPVEngine.hpp"
#include "webharness/FixtureServer.hpp"

namespace orlen {
namespace {

using test::engineMedia;
using test::EventWaiter;

// Every test in this file builds its engine here, with no video output, so only the player core is
// exercised. The extra options are appended to the shared quiet ones, so a test adds to that list
// and keeps it intact. The "no" is the hardware decoding argument, which an extra "hwdec"
// overrides.
std::shared_ptr<MPVEngine> quietEngine(MPVEngine::Options extra = {}) {
    auto options = test::quietOptions();
    options.insert(options.end(), extra.begin(), extra.end());
    return MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", options);
}

TEST(MPVEngine, AbsentOptionsAreSkippedRefusedValuesListedAndCreationGoesOn) {
    // One option for each path through creation: an unknown name, a known name with a value that
    // does not parse, an override of an argument, and a good value. The good one stands last, so a
    // speed of 1.5 shows that the refusal before it did not end the setup.
    auto engine = quietEngine({{"no-such-opt", "1"}, {"volume", "loud"}, {"hwdec", "auto-safe"}, {"speed", "1.5"}});
    // An option this libmpv lacks is asked about, not set: no refusal for it.
    EXPECT_EQ(engine->absentOptions(), std::vector<std::string>{"no-such-opt"});
    // An entry reads name=value, then a colon and libmpv's own error text, so this comparison is
    // tied to the library's wording.
    EXPECT_EQ(engine->rejectedOptions(), std::vector<std::string>{"volume=loud: error setting option"});
    EXPECT_EQ(engine->speed(), 1.5);
    // The caller's "hwdec" replaces the argument.
    EXPECT_EQ(engine->hwdecCandidates(), "auto-safe");
    EXPECT_NE(engine->version(), "unknown");
    EXPECT_TRUE(engine->ffmpegVersion());
}

TEST(MPVEngine, ReadsWritesAndFallbacks) {
    auto engine = quietEngine();
    EXPECT_EQ(engine->volume(), 100);
    EXPECT_EQ(engine->speed(), 1);
    EXPECT_FALSE(engine->muted());
    EXPECT_EQ(engine->audioDevice(), "auto");
    // These values differ from the defaults read above, so the later reads show that the setters
    // took effect. Both 62.5 and 1.5 are exact in binary, which lets the test compare doubles for
    // equality.
    engine->setVolume(62.5);
    engine->setSpeed(1.5);
    engine->setMuted(true);
    EXPECT_EQ(engine->volume(), 62.5);
    EXPECT_EQ(engine->speed(), 1.5);
    EXPECT_TRUE(engine->muted());
    // set() reports failure by returning false, where command() throws. Both ways to fail are
    // tried: a name libmpv does not have, and a real property given text that is not a number.
    EXPECT_FALSE(engine->set("no-such-property", 1.0));
    EXPECT_FALSE(engine->set("speed", std::string("fast")));
    EXPECT_FALSE(engine->doubleProperty("no-such-property"));
    EXPECT_FALSE(engine->stringProperty("no-such-property"));
    EXPECT_FALSE(engine->flagProperty("no-such-property"));
    EXPECT_FALSE(engine->int64Property("no-such-property"));
    EXPECT_FALSE(engine->nodeProperty("no-such-property"));
    // Nothing loaded: no position, no duration, no tracks.
    EXPECT_FALSE(engine->timePosition());
    EXPECT_FALSE(engine->duration());
    EXPECT_TRUE(engine->tracks().empty());
    EXPECT_TRUE(engine->chapters().empty());
    auto devices = engine->audioDevices();
    // An ASSERT rather than an EXPECT, because front() on an empty list is undefined behaviour.
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front().name, "auto");
}

TEST(MPVEngine, CommandsRaiseWithTheirWords) {
    auto engine = quietEngine();
    try {
        // The command goes in as separate words, and the error's message gives them back joined by
        // a space. Without the FAIL() below, a command that returned normally would let the test
        // pass without checking anything.
        engine->command({"no-such-command", "now"});
        FAIL() << "no error";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::commandFailed);
        EXPECT_EQ(e.message(), "no-such-command now");
    }
    EXPECT_THROW(engine->seekTo(10), EngineError);  // nothing to seek in
    engine->stop();                                 // never fails
    // The folder does not exist, so the write fails. A failed screenshot is a false result, not an
    // exception.
    EXPECT_FALSE(engine->screenshotToFile("/nonexistent/shot.png"));
}

TEST(MPVEngine, LoadStartsWhereAskedAndClampsBadStarts) {
    auto engine = quietEngine();
    EventWaiter events(*engine);
    // libmpv shows the option it was given as "0" and "83.25".
    struct Case { double start; const char* option; };
    const double inf = std::numeric_limits<double>::infinity();
    // Negative, NaN and infinite starts all turn into 0. The clip is about 60 seconds long, so
    // 83.25 lies past its end and still goes through unchanged: a finite positive start is not
    // limited by the duration. Only the option's text is checked in this loop, not where playback
    // begins.
    for (const Case& c : {Case{-5, "0"}, Case{std::nan(""), "0"}, Case{inf, "0"}, Case{83.25, "83.25"}}) {
        engine->load(MediaURL::file(engineMedia("long.mp4")), c.start);
        EXPECT_EQ(engine->stringProperty("start"), std::string(c.option)) << c.start;
    }
    engine->load(MediaURL::file(engineMedia("long.mp4")), 12.5);
    ASSERT_TRUE(events.waitFor([&](const Event& e) {
        return e.kind == Event::Kind::fileLoaded && engine->stringProperty("start") == "12.5";
    }));
    auto position = engine->timePosition();
    ASSERT_TRUE(position);
    EXPECT_NEAR(*position, 12.5, 0.0005);
    EXPECT_NEAR(engine->duration().value_or(0), 60, 0.5);
    auto tracks = engine->tracks();
    // The size must be asserted before the tracks are indexed. With square pixels and no rotation
    // the display size is the plain 160 by 90; the rotated clip further down covers the other
    // case.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].type, "video");
    EXPECT_EQ(tracks[0].displaySize(), (std::pair<std::int64_t, std::int64_t>{160, 90}));
    EXPECT_EQ(tracks[1].type, "audio");
    EXPECT_EQ(tracks[1].channels, 1);

    engine->seekTo(40);
    ASSERT_TRUE(events.waitFor(Event::Kind::playbackRestart));
    EXPECT_NEAR(engine->timePosition().value_or(0), 40, 1.5);
    // seekTo() takes a place in the film and seekBy() a signed offset from the current one, so -30
    // from about 40 ends near 10.
    engine->seekBy(-30);
    ASSERT_TRUE(events.waitFor(Event::Kind::playbackRestart));
    EXPECT_NEAR(engine->timePosition().value_or(0), 10, 1.5);
}

TEST(MPVEngine, AShortClipEndsWithTheEndOfFileReason) {
    auto engine = quietEngine();
    EventWaiter events(*engine);
    engine->load(MediaURL::file(engineMedia("short.mp4")), 0);
    auto end = events.waitFor(Event::Kind::endFile);
    ASSERT_TRUE(end);
    // The end reason reaches a caller in two ways, inside the endFile event and as the engine's
    // stored last reason, and both have to agree.
    EXPECT_EQ(*end, Event::endFile(MPVEngine::endReasonEOF));
    EXPECT_EQ(engine->lastEndReason(), MPVEngine::endReasonEOF);
}

TEST(MPVEngine, PumpAndWaitForFileLoaded) {
    auto engine = quietEngine();
    // With nothing loaded and a wait of zero the answer is false. This test has no EventWaiter:
    // its own thread takes the events through waitForFileLoaded() and pumpEvents().
    EXPECT_FALSE(engine->waitForFileLoaded(0));
    engine->load(MediaURL::file(engineMedia("long.mp4")), 0);
    EXPECT_TRUE(engine->waitForFileLoaded(test::engineWaitCeiling));
    // A missing file ends with an error reason; the pump reports the end.
    engine->load(MediaURL::file(engineMedia("missing.mp4")), 0);
    bool running = true;
    // pumpEvents() returns true as long as there is more to wait for. The count of 10000 keeps a
    // pump that never reports the end from looping forever, and in that case running stays true
    // and the next check fails.
    for (int i = 0; running && i < 10000; ++i) running = engine->pumpEvents(test::engineWaitCeiling);
    EXPECT_FALSE(running);
    ASSERT_TRUE(engine->lastEndReason());
    EXPECT_NE(*engine->lastEndReason(), MPVEngine::endReasonEOF);
}

TEST(MPVEngine, ObservedPropertiesWithoutValueComeAbsent) {
    auto engine = quietEngine();
    EventWaiter events(*engine);
    // Observing a property makes libmpv send a first event at once, without any change. No file is
    // loaded, so the duration has no value and its event arrives with an empty one, while speed
    // already has its default of 1.
    engine->observe("duration", MPVEngine::ObservedFormat::double_);
    engine->observe("speed", MPVEngine::ObservedFormat::double_);
    auto duration = events.waitFor([](const Event& e) { return e.kind == Event::Kind::propertyChange && e.name == "duration"; });
    ASSERT_TRUE(duration);
    EXPECT_FALSE(duration->value);
    auto speed = events.waitFor([](const Event& e) { return e.kind == Event::Kind::propertyChange && e.name == "speed"; });
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->value, Scalar{1.0});
}

TEST(MPVEngine, RotatedClipAndAudioOnlyFile) {
    auto engine = quietEngine();
    EventWaiter events(*engine);
    engine->load(MediaURL::file(engineMedia("rotated.mp4")), 0);
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    auto tracks = engine->tracks();
    ASSERT_EQ(tracks.size(), 1u);
    // ffmpeg's quarter turn counter-clockwise is libmpv's 270 degrees clockwise.
    EXPECT_EQ(tracks[0].rotation, 270);
    ASSERT_TRUE(tracks[0].pixelAspect);
    EXPECT_NEAR(*tracks[0].pixelAspect, 4.0 / 3, 1e-6);
    // 160 wide pixels of 4:3 show 213 wide, turned a quarter.
    EXPECT_EQ(tracks[0].displaySize(), (std::pair<std::int64_t, std::int64_t>{90, 213}));

    // The same engine takes a second file. The single audio track below shows that the list is
    // read anew and the rotated clip's video track is gone. Without a picture there is no display
    // size.
    engine->load(MediaURL::file(engineMedia("tone.flac")), 0);
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    tracks = engine->tracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].type, "audio");
    EXPECT_EQ(tracks[0].codec, "flac");
    EXPECT_FALSE(tracks[0].displaySize());
    EXPECT_EQ(engine->audioCodec(), "flac");
}

// The stop before each file's decoders: the choice sees that file's tracks on
// a thread that is not the reader's, what it answers is set before the
// decoders are made (an option libmpv lacks is passed over), a choice that
// throws sets nothing and the file still plays, and the reader's own events
// still all come to it.
TEST(MPVEngine, TheChoiceBeforeTheDecodersSeesEachFilesTracksAndSetsItsOptions) {
    // The callback runs on another thread, so the lock guards all three variables below. It
    // captures them by reference; they are declared before the engine and so are destroyed after
    // it.
    std::mutex lock;
    std::vector<std::vector<Track>> seen;
    std::vector<std::thread::id> where;
    bool refuse = false;
    auto engine = quietEngine();
    ASSERT_TRUE(engine->chooseAtPreload([&](const std::vector<Track>& tracks) {
        std::lock_guard guard(lock);
        seen.push_back(tracks);
        where.push_back(std::this_thread::get_id());
        // The throw comes after the tracks are stored, so a refused call still counts in seen.
        if (refuse) throw std::runtime_error("no choice");
        // seen already holds the current call, so the first file gets 2 + 1 = 3 threads. A second
        // answer would have been 4, which is why reading 3 after both files shows that the
        // throwing call set nothing. The unknown option stands first to show that the one after it
        // is still applied.
        return MPVEngine::Options{{"no-such-option", "1"}, {"vd-lavc-threads", std::to_string(2 + seen.size())}};
    }));
    EXPECT_FALSE(engine->chooseAtPreload([](const std::vector<Track>&) { return MPVEngine::Options{}; }))
        << "a second choice was taken";
    EventWaiter events(*engine);
    engine->load(MediaURL::file(engineMedia("long.mp4")), 0);
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded)) << "the film never loaded past the stop";
    {
        // The lock is held only in this block. The callback takes the same lock, so keeping it
        // during the next load would stall the choice and with it the file.
        std::lock_guard guard(lock);
        ASSERT_EQ(seen.size(), 1u);
        // The film's picture and its tone.
        ASSERT_EQ(seen[0].size(), 2u);
        auto video = std::find_if(seen[0].begin(), seen[0].end(), [](const Track& t) { return t.type == "video"; });
        ASSERT_NE(video, seen[0].end());
        EXPECT_EQ(video->width, 160);
        EXPECT_EQ(video->height, 90);
        EXPECT_NE(where[0], std::this_thread::get_id());
        refuse = true;
    }
    EXPECT_EQ(engine->int64Property("vd-lavc-threads"), 3) << "the choice was not set";

    engine->load(MediaURL::file(engineMedia("tone.flac")), 0);
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded)) << "a choice that threw held the file";
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(seen.size(), 2u);
        ASSERT_EQ(seen[1].size(), 1u);
        EXPECT_EQ(seen[1][0].type, "audio");
    }
    EXPECT_EQ(engine->int64Property("vd-lavc-threads"), 3) << "a choice that threw set something";
}

TEST(MPVEngine, RemoteUrlsLoadOverHttp) {
    webharness::FixtureServer server({test::engineMedia("")});
    auto engine = quietEngine();
    EventWaiter events(*engine);
    engine->load(MediaURL::remote(server.urlA("/short.mp4")), 0);
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    EXPECT_NEAR(engine->duration().value_or(0), 1, 0.2);
    auto requests = server.requests();
    // The server's own list of requests shows that the clip came over HTTP and not from the disk.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/short.mp4"), requests.end());
}

TEST(MPVEngine, WakeupHandlersReplacedWhileEventsFlow) {
    auto engine = quietEngine();
    // Atomic because libmpv may call a wakeup handler from any of its threads.
    std::atomic<int> calls{0};
    engine->load(MediaURL::file(engineMedia("long.mp4")), 0);
    for (int i = 0; i < 1000; ++i) {
        // Each handler owns its own heap value and reads it when called, so a call into a handler
        // already destroyed would touch freed memory. The values run from 0 to 999, so each call
        // adds exactly one.
        auto token = std::make_shared<int>(i);
        engine->setWakeupHandler([token, &calls] { calls += *token >= 0 ? 1 : 0; });
    }
    EventWaiter events(*engine);
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    EXPECT_GT(calls.load(), 0);  // registering calls the handler once, and events woke some
}

}  // namespace
}  // namespace orlen
