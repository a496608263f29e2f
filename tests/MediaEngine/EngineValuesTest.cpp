// The engine's pure parts: command words, error texts, URLs, display sizes,
// node conversion, the list parsers and the event decoder on hand-made
// libmpv structures.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <mpv/client.h>

#include "MediaEngine/MPVEngine.hpp"

namespace orlen {
namespace {

// A whole number gets ".0", while 1e21 keeps its exponent form without one. The value 1/3 shows
// how many digits an exact round trip can need.
TEST(EngineWords, SecondsAreShortestRoundTripWithAFraction) {
    struct Case { double seconds; const char* word; };
    for (const Case& c : {Case{10, "10.0"}, Case{-30, "-30.0"}, Case{0, "0.0"}, Case{12.5, "12.5"},
                          Case{0.1, "0.1"}, Case{1.0 / 3, "0.3333333333333333"}, Case{1e21, "1e+21"}}) {
        EXPECT_EQ(secondsWord(c.seconds), c.word) << c.seconds;
        // Compared exactly, without tolerance, since the word must read back as the very same
        // double.
        EXPECT_EQ(std::stod(secondsWord(c.seconds)), c.seconds);
    }
    // Start positions have a fixed three decimals, unlike the shortest form above.
    EXPECT_EQ(startWord(754.25), "754.250");
    EXPECT_EQ(startWord(83.25), "83.250");
}

TEST(EngineWords, ErrorTexts) {
    EXPECT_EQ(EngineError::initFailed(-13).text(), "initFailed(-13)");
    EXPECT_EQ(EngineError::commandFailed("loadfile x.mp4").text(), "commandFailed(\"loadfile x.mp4\")");
    EXPECT_EQ(EngineError::createFailed().text(), "createFailed");
}

TEST(EngineWords, FilesPassTheirPathBytesAndUrlsTheirText) {
    // The byte 0xe9 on its own is not valid UTF-8, so a path that was converted or checked as text
    // would not survive. In the literal, the space after it ends the hex escape, which would
    // otherwise take in any hex digits that followed.
    std::string latin1 = "/media/caf\xe9 au lait.mp4";
    auto file = MediaURL::file(latin1);
    EXPECT_EQ(file.loadText(), latin1);
    EXPECT_EQ(file.lastPathComponent(), "caf\xe9 au lait.mp4");
    auto remote = MediaURL::remote("http://127.0.0.1:8080/stream/ab%20c.mkv?token=1#t");
    EXPECT_EQ(remote.loadText(), "http://127.0.0.1:8080/stream/ab%20c.mkv?token=1#t");
    // The query and the fragment are cut off, but the percent escape stays as written.
    EXPECT_EQ(remote.lastPathComponent(), "ab%20c.mkv");
    EXPECT_EQ(MediaURL::remote("http://host").lastPathComponent(), "");
}

TEST(EngineTracks, DisplaySize) {
    struct Case {
        std::optional<std::int64_t> w, h, rotation;
        std::optional<double> par;
        std::optional<std::pair<std::int64_t, std::int64_t>> size;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using P = std::pair<std::int64_t, std::int64_t>;
    for (const Case& c : {
             // 1920 * 1.333 is 2559.36, rounded to 2559. The ratio is applied to the stored width
             // before a quarter turn swaps the sides, hence 1080 by 2559 at 90 degrees. Ratios of
             // 12, 0.05 and NaN are ignored, leaving the stored size, whereas a zero, oversized or
             // absent dimension gives no size at all.
             Case{1920, 1080, {}, 1.333, P{2559, 1080}},
             Case{1920, 1080, 90, 1.333, P{1080, 2559}},
             Case{1920, 1080, 270, {}, P{1080, 1920}},
             Case{1920, 1080, 180, {}, P{1920, 1080}},
             Case{1920, 1080, {}, 12, P{1920, 1080}},
             Case{1920, 1080, {}, 0.05, P{1920, 1080}},
             Case{1920, 1080, {}, nan, P{1920, 1080}},
             Case{3, 2, {}, 0.5, P{2, 2}},  // 1.5 rounds away from zero
             Case{0, 1080, {}, {}, {}},
             Case{70000, 1080, {}, {}, {}},
             Case{1920, {}, {}, {}, {}},
         }) {
        Track t;
        t.width = c.w;
        t.height = c.h;
        t.rotation = c.rotation;
        t.pixelAspect = c.par;
        EXPECT_EQ(t.displaySize(), c.size) << (c.w ? *c.w : -1) << "x" << (c.h ? *c.h : -1);
    }
    // 65536 * 10 is beyond 131072.
    Track wide;
    wide.width = 65536;
    wide.height = 10;
    wide.pixelAspect = 10;
    // A width that grows too large yields no size; it is not clamped to the limit.
    EXPECT_FALSE(wide.displaySize());
}

Node map(Node::Map m) { return Node{std::move(m)}; }
Node list(Node::List l) { return Node{std::move(l)}; }
Node text(const char* t) { return Node{std::string(t)}; }
// Fixes the type at std::int64_t, which matters because the parsers tell an integer node from a
// double one.
Node integer(std::int64_t v) { return Node{v}; }

TEST(EngineLists, TracksChaptersAndDevicesFromNodes) {
    // Four entries go in and two come out in their original order; an entry lacking a usable id or
    // type is skipped without affecting the others.
    auto tracks = tracksFrom(list({
        map({{"id", integer(1)}, {"type", text("video")}, {"demux-w", integer(160)}, {"demux-h", integer(90)},
             {"selected", Node{true}}, {"demux-par", Node{1.5}}, {"codec", text("h264")},
             {"demux-fps", Node{29.97}}}),
        map({{"id", integer(2)}}),                                    // no type: left out
        map({{"id", Node{2.0}}, {"type", text("audio")}}),            // id not an integer: left out
        map({{"id", integer(3)}, {"type", text("audio")}, {"demux-channel-count", integer(2)}, {"lang", text("pl")}}),
    }));
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].type, "video");
    EXPECT_TRUE(tracks[0].selected);
    EXPECT_FALSE(tracks[0].external);
    EXPECT_EQ(tracks[0].pixelAspect, 1.5);
    EXPECT_EQ(tracks[0].codec, "h264");
    EXPECT_EQ(tracks[0].frameRate, 29.97);
    EXPECT_EQ(tracks[1].id, 3);
    EXPECT_EQ(tracks[1].channels, 2);
    EXPECT_EQ(tracks[1].lang, "pl");
    // A property absent from the node stays an empty optional and does not turn into zero.
    EXPECT_FALSE(tracks[1].width);
    EXPECT_FALSE(tracks[1].frameRate);
    // Anything but a list of maps.
    EXPECT_TRUE(tracksFrom(list({map({{"id", integer(1)}, {"type", text("video")}}), integer(4)})).empty());
    EXPECT_TRUE(tracksFrom(text("x")).empty());
    EXPECT_TRUE(tracksFrom(std::nullopt).empty());

    // The title is optional but the time is not, and it has to be a double: the integer 5 is not
    // converted.
    auto chapters = chaptersFrom(list({map({{"title", text("Start")}, {"time", Node{0.0}}}),
                                       map({{"time", integer(5)}}),  // not a double: skipped
                                       map({{"time", Node{62.5}}})}));
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0], (Chapter{"Start", 0.0}));
    EXPECT_EQ(chapters[1], (Chapter{std::nullopt, 62.5}));

    auto devices = audioDevicesFrom(list({
        map({{"name", text("auto")}, {"description", text("Autoselect device")}}),
        map({{"name", text("pulse/sink")}, {"description", text("")}}),
        map({{"name", text("")}, {"description", text("Nameless")}}),
        map({{"description", text("No name at all")}}),
        integer(3),
    }));
    // An empty description is replaced by the name. Entries without a usable name are dropped, and
    // so is the bare integer, which here does not void the list as it does for tracks.
    EXPECT_EQ(devices, (std::vector<AudioDevice>{{"auto", "Autoselect device"}, {"pulse/sink", "pulse/sink"}}));
    EXPECT_TRUE(audioDevicesFrom(map({})).empty());
}

TEST(EngineNodes, ConversionLeavesOutWhatHasNoValue) {
    // Arrays and not literals, because libmpv's structures hold pointers to non-const char.
    char keyA[] = "a", keyB[] = "b", keyC[] = "c", hello[] = "hello";
    mpv_node inner[4];
    inner[0].format = MPV_FORMAT_STRING; inner[0].u.string = hello;
    inner[1].format = MPV_FORMAT_STRING; inner[1].u.string = nullptr;  // null text: left out
    inner[2].format = MPV_FORMAT_NONE;                                  // no value: left out
    inner[3].format = MPV_FORMAT_INT64; inner[3].u.int64 = 7;
    // An array node has no keys, so the key pointer is null and must not be read.
    mpv_node_list innerList{4, inner, nullptr};
    mpv_node values[3];
    values[0].format = MPV_FORMAT_NODE_ARRAY; values[0].u.list = &innerList;
    values[1].format = MPV_FORMAT_FLAG; values[1].u.flag = 2;
    values[2].format = MPV_FORMAT_DOUBLE; values[2].u.double_ = 0.5;
    char* keys[3] = {keyA, nullptr, keyC};  // a null key: left out
    mpv_node_list outer{3, values, keys};
    mpv_node root;
    root.format = MPV_FORMAT_NODE_MAP;
    root.u.list = &outer;
    auto node = MPVEngine::nodeFrom(root);
    ASSERT_TRUE(node);
    // Of the inner four values two remain, and of the outer three entries the one with the null
    // key is gone. Skipping closes the gap and leaves no placeholder.
    EXPECT_EQ(*node, map({{"a", list({text("hello"), integer(7)})}, {"c", Node{0.5}}}));

    // Duplicate keys: the later wins; a null list is an empty one.
    mpv_node dup[2];
    dup[0].format = MPV_FORMAT_INT64; dup[0].u.int64 = 1;
    dup[1].format = MPV_FORMAT_INT64; dup[1].u.int64 = 2;
    char* dupKeys[2] = {keyB, keyB};
    mpv_node_list dupList{2, dup, dupKeys};
    root.u.list = &dupList;
    EXPECT_EQ(*MPVEngine::nodeFrom(root), map({{"b", integer(2)}}));
    root.u.list = nullptr;
    EXPECT_EQ(*MPVEngine::nodeFrom(root), map({}));
    root.format = MPV_FORMAT_NODE_ARRAY;
    EXPECT_EQ(*MPVEngine::nodeFrom(root), list({}));
    root.format = MPV_FORMAT_BYTE_ARRAY;
    // A format the converter does not handle gives no node, in contrast to a null list, which
    // gives an empty one.
    EXPECT_FALSE(MPVEngine::nodeFrom(root));
}

TEST(EngineEvents, DecoderOnHandMadeEvents) {
    // Passed to each decode call and carried over between them, so the order of the end-of-file
    // checks below matters.
    std::optional<std::int32_t> last;
    auto decode = [&](mpv_event_id id, void* data = nullptr) {
        mpv_event e{};
        e.event_id = id;
        e.data = data;
        return MPVEngine::decode(e, last);
    };
    EXPECT_FALSE(decode(MPV_EVENT_NONE));
    struct Plain { mpv_event_id id; Event::Kind kind; };
    for (const Plain& p : {Plain{MPV_EVENT_SHUTDOWN, Event::Kind::shutdown}, Plain{MPV_EVENT_FILE_LOADED, Event::Kind::fileLoaded},
                           Plain{MPV_EVENT_VIDEO_RECONFIG, Event::Kind::videoReconfig},
                           Plain{MPV_EVENT_AUDIO_RECONFIG, Event::Kind::audioReconfig}, Plain{MPV_EVENT_SEEK, Event::Kind::seek},
                           Plain{MPV_EVENT_PLAYBACK_RESTART, Event::Kind::playbackRestart}}) {
        EXPECT_EQ(decode(p.id), Event::of(p.kind)) << p.id;
    }
    // Events without a kind of their own keep their libmpv number, 6 for the start of a file and 2
    // for a log message.
    EXPECT_EQ(decode(MPV_EVENT_START_FILE), Event::other(6));
    EXPECT_EQ(decode(MPV_EVENT_LOG_MESSAGE), Event::other(2));
    char hookName[] = "on_preloaded";
    // The id needs more than 32 bits, so narrowing it anywhere on the way would change the value.
    mpv_event_hook hook{hookName, 0x1234567890ULL};
    EXPECT_EQ(decode(MPV_EVENT_HOOK, &hook), Event::hook("on_preloaded", 0x1234567890ULL));
    // Without its data a hook event has neither name nor id, so it is reported by number instead.
    EXPECT_EQ(decode(MPV_EVENT_HOOK), Event::other(MPV_EVENT_HOOK));

    mpv_event_end_file end{};
    end.reason = MPV_END_FILE_REASON_STOP;
    EXPECT_EQ(decode(MPV_EVENT_END_FILE, &end), Event::endFile(2));
    EXPECT_EQ(last, 2);
    EXPECT_EQ(decode(MPV_EVENT_END_FILE), Event::endFile(-1));  // no data: the last reason stays
    EXPECT_EQ(last, 2);
    end.reason = MPV_END_FILE_REASON_EOF;
    decode(MPV_EVENT_END_FILE, &end);
    EXPECT_EQ(last, MPVEngine::endReasonEOF);
    // An error carries its code; other reasons carry none, whatever the field holds.
    end.reason = MPV_END_FILE_REASON_ERROR;
    end.error = MPV_ERROR_AO_INIT_FAILED;
    EXPECT_EQ(decode(MPV_EVENT_END_FILE, &end),
              Event::endFile(MPVEngine::endReasonError, MPVEngine::errorAudioOutputInit));
    EXPECT_EQ(last, MPVEngine::endReasonError);
    // end.error still holds the audio code set above, so the expected 0 shows that the field is
    // ignored for this reason.
    end.reason = MPV_END_FILE_REASON_QUIT;
    EXPECT_EQ(decode(MPV_EVENT_END_FILE, &end), Event::endFile(MPV_END_FILE_REASON_QUIT, 0));

    char name[] = "volume";
    char hello[] = "hi";
    // For a string property libmpv's data points to a char pointer, not to the characters, hence
    // the address of this variable in the table.
    char* textValue = hello;
    char* nullText = nullptr;
    int flag = 1;
    std::int64_t count = 42;
    double seconds = 12.5;
    struct Prop { mpv_format format; void* data; std::optional<Scalar> value; };
    // The name is reported even when there is no value to give. In the last row the data is not a
    // real node, so the decoder must go by the format and leave the pointer alone.
    for (const Prop& p : {Prop{MPV_FORMAT_STRING, &textValue, Scalar{std::string("hi")}},
                          Prop{MPV_FORMAT_STRING, &nullText, std::nullopt},
                          Prop{MPV_FORMAT_FLAG, &flag, Scalar{true}},
                          Prop{MPV_FORMAT_INT64, &count, Scalar{std::int64_t{42}}},
                          Prop{MPV_FORMAT_DOUBLE, &seconds, Scalar{12.5}},
                          Prop{MPV_FORMAT_NONE, nullptr, std::nullopt},
                          Prop{MPV_FORMAT_NODE, &count, std::nullopt}}) {
        mpv_event_property property{name, p.format, p.data};
        EXPECT_EQ(decode(MPV_EVENT_PROPERTY_CHANGE, &property), Event::propertyChange("volume", p.value)) << p.format;
    }
    // A null name becomes an empty string, and the value is still decoded.
    mpv_event_property nameless{nullptr, MPV_FORMAT_FLAG, &flag};
    EXPECT_EQ(decode(MPV_EVENT_PROPERTY_CHANGE, &nameless), Event::propertyChange("", Scalar{true}));
    // With no data at all the event falls back to its number, 22.
    EXPECT_EQ(decode(MPV_EVENT_PROPERTY_CHANGE), Event::other(22));
}

}  // namespace
}  // namespace orlen
