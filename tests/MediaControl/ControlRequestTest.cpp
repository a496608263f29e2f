// Reading, writing and describing control commands.
#include <gtest/gtest.h>

#include <limits>

#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlRequest.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;
using K = ControlError::Kind;
using C = ControlRequest::Command;

constexpr const char* kId = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

// A command object with the id and the given members.
std::string body(Json members) {
    Json o = {{"id", kId}, {"v", 1}};
    for (auto& [k, v] : members.items()) o[k] = v;
    return o.dump();
}

std::optional<ControlError> refusal(const std::string& text) {
    try {
        ControlCodec::decodeRequest(text);
    } catch (const ControlError& e) {
        return e;
    }
    return std::nullopt;
}

struct RefusalCase {
    const char* what;
    std::string body;
    ControlError expected;
};

TEST(ControlRequest, DecodingRefusesWithTheFirstFailingRule) {
    std::string seventyFive(65, 'c');
    // 201 characters, each "e" with a combining acute accent (3 bytes a character).
    std::string accented;
    for (int i = 0; i < 201; ++i) accented += "e\xCC\x81";
    const RefusalCase cases[] = {
        {"version 2 beats a missing id", Json{{"v", 2}, {"cmd", "state"}}.dump(), ControlError::unsupportedVersion(2)},
        {"version 0", body({{"v", 0}, {"cmd", "state"}}), ControlError::unsupportedVersion(0)},
        {"no id", Json{{"cmd", "state"}}.dump(), ControlError::malformedRequest("id")},
        {"id not a UUID", Json{{"id", "6f9619ff8b86d011b42d00c04fc964ff"}, {"cmd", "state"}}.dump(), ControlError::malformedRequest("id")},
        {"id in braces", Json{{"id", std::string("{") + kId + "}"}, {"cmd", "state"}}.dump(), ControlError::malformedRequest("id")},
        {"no cmd", body({}), ControlError::malformedRequest("cmd")},
        {"unknown word", body({{"cmd", "jump"}}), ControlError::unknownCommand("jump")},
        {"wrong case", body({{"cmd", "PlayPause"}}), ControlError::unknownCommand("PlayPause")},
        {"empty word", body({{"cmd", ""}}), ControlError::unknownCommand("")},
        {"seek without by", body({{"cmd", "seek"}}), ControlError::malformedRequest("by")},
        {"seek with null by", body({{"cmd", "seek"}, {"by", nullptr}}), ControlError::malformedRequest("by")},
        {"channel missing", body({{"cmd", "openChannel"}}), ControlError::malformedRequest("channel")},
        {"channel empty", body({{"cmd", "openChannel"}, {"channel", ""}}), ControlError::malformedRequest("channel")},
        {"channel of 65", body({{"cmd", "openChannel"}, {"channel", seventyFive}}), ControlError::channelTooLong(65)},
        {"nav capital", body({{"cmd", "nav"}, {"text", "Up"}}), ControlError::malformedRequest("text")},
        {"nav empty", body({{"cmd", "nav"}, {"text", ""}}), ControlError::malformedRequest("text")},
        {"surface settings", body({{"cmd", "openSurface"}, {"text", "settings"}}), ControlError::malformedRequest("text")},
        {"click middle", body({{"cmd", "click"}, {"text", "middle"}}), ControlError::malformedRequest("text")},
        {"text missing", body({{"cmd", "text"}}), ControlError::malformedRequest("text")},
        {"text of 201 characters", body({{"cmd", "text"}, {"text", accented}}), ControlError::textTooLong(201)},
        {"pointer dx 2001", body({{"cmd", "pointer"}, {"dx", 2001}, {"dy", 0}}), ControlError::malformedRequest("dx")},
        {"pointer without dy", body({{"cmd", "pointer"}, {"dx", 1}}), ControlError::malformedRequest("dx")},
        {"scroll dy -2001", body({{"cmd", "scroll"}, {"dx", 0}, {"dy", -2001}}), ControlError::malformedRequest("dx")},
        {"pointer at the 64-bit minimum", body({{"cmd", "pointer"}, {"dx", std::numeric_limits<std::int64_t>::min()}, {"dy", 0}}),
         ControlError::malformedRequest("dx")},
        {"siri action unknown", body({{"cmd", "siriRemote"}, {"action", "reset"}, {"op", kId}}), ControlError::malformedRequest("action")},
        {"siri op missing", body({{"cmd", "siriRemote"}, {"action", "pair"}}), ControlError::malformedRequest("op")},
        {"siri op not a UUID", body({{"cmd", "siriRemote"}, {"action", "pair"}, {"op", "1"}}), ControlError::malformedRequest("op")},
        {"device target upper hex", body({{"cmd", "device"}, {"target", "sonos-12AB"}, {"action", "next"}}), ControlError::malformedRequest("target")},
        {"device action unknown", body({{"cmd", "device"}, {"target", "sonos-12ab"}, {"action", "seek"}}), ControlError::malformedRequest("action")},
        {"volume without by", body({{"cmd", "device"}, {"target", "sonos-12ab"}, {"action", "volume"}}), ControlError::malformedRequest("by")},
        {"volume 0", body({{"cmd", "device"}, {"target", "sonos-12ab"}, {"action", "volume"}, {"by", 0}}), ControlError::malformedRequest("by")},
        {"volume 21", body({{"cmd", "device"}, {"target", "sonos-12ab"}, {"action", "volume"}, {"by", 21}}), ControlError::malformedRequest("by")},
        {"volume at the 64-bit minimum", body({{"cmd", "device"}, {"target", "sonos-12ab"}, {"action", "volume"}, {"by", std::numeric_limits<std::int64_t>::min()}}),
         ControlError::malformedRequest("by")},
        {"next with by", body({{"cmd", "device"}, {"target", "sonos-12ab"}, {"action", "next"}, {"by", 1}}), ControlError::malformedRequest("by")},
        {"not JSON", "play please", ControlError::malformedRequest("json")},
        {"empty body", "", ControlError::malformedRequest("json")},
        {"an array", "[1,2]", ControlError::malformedRequest("json")},
        {"arrays nested 2048 deep", std::string(2048, '[') + std::string(2048, ']'), ControlError::malformedRequest("json")},
        {"text that is not UTF-8", "{\"x\":\"\xff\"," + body({{"cmd", "state"}}).substr(1), ControlError::malformedRequest("json")},
        {"v as text", body({{"v", "1"}, {"cmd", "state"}}), ControlError::malformedRequest("json")},
        {"v with a fraction", body({{"v", 1.5}, {"cmd", "state"}}), ControlError::malformedRequest("json")},
        {"id as number", Json{{"id", 7}, {"cmd", "state"}}.dump(), ControlError::malformedRequest("json")},
        {"by as text", body({{"cmd", "seek"}, {"by", "5"}}), ControlError::malformedRequest("json")},
        {"by beyond 64 bits", R"({"id":")" + std::string(kId) + R"(","cmd":"seek","by":18446744073709551615})", ControlError::malformedRequest("json")},
        {"on as number", body({{"cmd", "television"}, {"on", 1}}), ControlError::malformedRequest("json")},
        {"4097 bytes of valid JSON", body({{"cmd", "state"}, {"pad", std::string(4097 - body({{"cmd", "state"}, {"pad", ""}}).size(), 'x')}}),
         ControlError::bodyTooLarge(4097)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = refusal(c.body);
        ASSERT_TRUE(e.has_value()) << "accepted " << c.body;
        EXPECT_EQ(*e, c.expected) << e->description();
    }
}

struct AcceptCase {
    const char* what;
    std::string body;
    C expected;
};

TEST(ControlRequest, DecodingAcceptsTheEdgesOfEveryRule) {
    std::string sixtyFour(64, 'c');
    std::string flags;  // 200 flags, each two regional indicators: 200 characters, 1600 bytes
    for (int i = 0; i < 200; ++i) flags += "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const AcceptCase cases[] = {
        {"no v", Json{{"id", kId}, {"cmd", "playPause"}}.dump(), C::PlayPause{}},
        {"v null", Json{{"id", kId}, {"v", nullptr}, {"cmd", "state"}}.dump(), C::State{}},
        {"unknown keys and unused keys of the wrong type", body({{"cmd", "sidebar"}, {"text", 5}, {"zzz", {1, 2}}}), C::Sidebar{}},
        {"seek at the 64-bit minimum", body({{"cmd", "seek"}, {"by", std::numeric_limits<std::int64_t>::min()}}),
         C::Seek{std::numeric_limits<std::int64_t>::min()}},
        {"channel of 64", body({{"cmd", "openChannel"}, {"channel", sixtyFour}}), C::OpenChannel{sixtyFour}},
        {"television toggle", body({{"cmd", "television"}}), C::Television{}},
        {"television off", body({{"cmd", "television"}, {"on", false}}), C::Television{false}},
        {"nav menu", body({{"cmd", "nav"}, {"text", "menu"}}), C::Nav{"menu"}},
        {"nav home", body({{"cmd", "nav"}, {"text", "home"}}), C::Nav{"home"}},
        {"surface recentlyWatched", body({{"cmd", "openSurface"}, {"text", "recentlyWatched"}}), C::OpenSurface{"recentlyWatched"}},
        {"pointer at the bounds", body({{"cmd", "pointer"}, {"dx", 2000}, {"dy", -2000}}), C::Pointer{2000, -2000}},
        {"scroll", body({{"cmd", "scroll"}, {"dx", 0}, {"dy", 3}}), C::Scroll{0, 3}},
        {"click double", body({{"cmd", "click"}, {"text", "double"}}), C::Click{"double"}},
        {"siri op kept as sent", body({{"cmd", "siriRemote"}, {"action", "giveBack"}, {"op", kId}}), C::SiriRemote{"giveBack", kId}},
        {"volume 20", body({{"cmd", "device"}, {"target", "sonos-9f2c41d0"}, {"action", "volume"}, {"by", 20}}),
         C::Device{"sonos-9f2c41d0", "volume", 20}},
        {"volume -20", body({{"cmd", "device"}, {"target", "appleTV-00ff"}, {"action", "volume"}, {"by", -20}}),
         C::Device{"appleTV-00ff", "volume", -20}},
        {"next without by", body({{"cmd", "device"}, {"target", "spotify-1"}, {"action", "next"}}), C::Device{"spotify-1", "next", std::nullopt}},
        {"empty text", body({{"cmd", "text"}, {"text", ""}}), C::Text{""}},
        {"200 flags", body({{"cmd", "text"}, {"text", flags}}), C::Text{flags}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlRequest r = ControlCodec::decodeRequest(c.body);
        EXPECT_EQ(r.cmd, c.expected);
        EXPECT_EQ(r.v, 1);
        EXPECT_EQ(r.id.text(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    }
}

TEST(ControlRequest, ArbitraryBytesOnlyEverGiveControlErrors) {
    // Mutations of a valid body: every outcome is a request or a ControlError.
    const std::string seed = body({{"cmd", "device"}, {"target", "sonos-12ab"}, {"action", "volume"}, {"by", 5}});
    const std::string pieces("{}[]\\\",:0-e\0", 12);
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        std::string text = seed;
        for (int edits = 1 + next() % 4; edits > 0; --edits) {
            size_t at = next() % text.size();
            switch (next() % 3) {
            case 0: text[at] = static_cast<char>(next() >> 24); break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, pieces[next() % pieces.size()]); break;
            }
        }
        try {
            ControlCodec::decodeRequest(text);
        } catch (const ControlError&) {
        } catch (const std::exception& e) {
            FAIL() << "not a ControlError: " << e.what() << " for " << text;
        }
    }
}

TEST(ControlRequest, ABodyOfExactly4096BytesIsRead) {
    std::string text = body({{"cmd", "state"}, {"pad", ""}});
    text = body({{"cmd", "state"}, {"pad", std::string(4096 - text.size(), 'x')}});
    ASSERT_EQ(text.size(), 4096u);
    EXPECT_EQ(ControlCodec::decodeRequest(text).cmd, C{C::State{}});
}

TEST(ControlRequest, EncodingWritesSortedKeysAndUpperCaseIds) {
    auto id = *Uuid::parse(kId);
    struct Case {
        C cmd;
        const char* json;
    };
    const Case cases[] = {
        {C::Nav{"up"}, R"({"cmd":"nav","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"up","v":1})"},
        {C::Television{}, R"({"cmd":"television","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","v":1})"},
        {C::Television{true}, R"({"cmd":"television","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","on":true,"v":1})"},
        {C::Device{"sonos-1", "next", std::nullopt}, R"({"action":"next","cmd":"device","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","target":"sonos-1","v":1})"},
        {C::Device{"sonos-1", "volume", -3}, R"({"action":"volume","by":-3,"cmd":"device","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","target":"sonos-1","v":1})"},
        {C::OpenChannel{"a/b"}, R"({"channel":"a\/b","cmd":"openChannel","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","v":1})"},
        {C::Scroll{-1, 2}, R"({"cmd":"scroll","dx":-1,"dy":2,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","v":1})"},
        {C::PlayPause{}, R"({"cmd":"playPause","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","v":1})"},
    };
    for (const auto& c : cases) {
        ControlRequest r{id, 1, c.cmd};
        EXPECT_EQ(ControlCodec::encode(r).value_or(""), c.json);
        EXPECT_EQ(ControlCodec::decodeRequest(*ControlCodec::encode(r)), r) << "round trip of " << c.json;
    }
}

TEST(ControlRequest, WordsAndLogFormsNeverShowTypedText) {
    auto id = *Uuid::parse(kId);
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    struct Case {
        C cmd;
        const char* words;
        const char* log;  // the part after "ControlRequest(<id> v1"
    };
    const Case cases[] = {
        {C::Seek{-5}, "back 5 s", " seek by=-5)"},
        {C::Seek{0}, "forward 0 s", " seek by=0)"},
        {C::Seek{minimum}, "back 9223372036854775808 s", " seek by=-9223372036854775808)"},
        {C::OpenChannel{"netflix"}, "open netflix", " openChannel=netflix)"},
        {C::Text{"s3cret p\xC3\xA4ss"}, "text", " text len=11 <redacted>)"},
        {C::Television{}, "television", " television on=toggle)"},
        {C::Television{true}, "television on", " television on=true)"},
        {C::Television{false}, "television off", " television on=false)"},
        {C::Nav{"left"}, "nav left", " nav left)"},
        {C::OpenSurface{"home"}, "open home", " openSurface home)"},
        {C::Pointer{3, -4}, "pointer 3,-4", " pointer 3,-4)"},
        {C::Click{"right"}, "click right", " click right)"},
        {C::Scroll{0, -12}, "scroll 0,-12", " scroll 0,-12)"},
        {C::SiriRemote{"pair", kId}, "siri remote pair", " siriRemote pair op=6f9619ff-8b86-d011-b42d-00c04fc964ff)"},
        {C::Device{"sonos-9f", "next", std::nullopt}, "device next", " device next target=sonos-9f)"},
        {C::Device{"sonos-9f", "volume", 5}, "device volume +5", " device volume +5 target=sonos-9f)"},
        {C::Device{"sonos-9f", "volume", -3}, "device volume -3", " device volume -3 target=sonos-9f)"},
        {C::PlayPause{}, "play/pause", " playPause)"},
        {C::State{}, "state", " state)"},
        {C::Sidebar{}, "sidebar", " sidebar)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cmd.words(), c.words);
        ControlRequest r{id, 1, c.cmd};
        EXPECT_EQ(r.redactedDescription(), std::string("ControlRequest(6F9619FF-8B86-D011-B42D-00C04FC964FF v1") + c.log);
    }
    EXPECT_EQ(ControlRequest(id, 1, C::Text{"hunter2"}).redactedDescription().find("hunter2"), std::string::npos);
}

TEST(ControlRequest, NamesAreTheFourteenWireWords) {
    const std::pair<C, const char*> cases[] = {
        {C::Seek{}, "seek"}, {C::OpenChannel{}, "openChannel"}, {C::Text{}, "text"}, {C::Television{}, "television"},
        {C::Nav{}, "nav"}, {C::OpenSurface{}, "openSurface"}, {C::Pointer{}, "pointer"}, {C::Click{}, "click"},
        {C::Scroll{}, "scroll"}, {C::SiriRemote{}, "siriRemote"}, {C::Device{}, "device"}, {C::PlayPause{}, "playPause"},
        {C::State{}, "state"}, {C::Sidebar{}, "sidebar"},
    };
    for (const auto& [cmd, word] : cases) EXPECT_EQ(cmd.name(), word);
}

TEST(ControlRequest, FreshRequestsHaveTheirOwnIdAndVersionOne) {
    ControlRequest a = ControlRequest::fresh(C::State{});
    ControlRequest b = ControlRequest::fresh(C::State{});
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.v, 1);
    EXPECT_EQ(ControlCodec::decodeRequest(*ControlCodec::encode(a)), a);
}

TEST(ControlUuid, ReadsEitherCaseAndWritesUpperCase) {
    auto lowerCase = Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    auto upperCase = Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    ASSERT_TRUE(lowerCase && upperCase);
    EXPECT_EQ(*lowerCase, *upperCase);
    for (const char* bad : {"", "6f9619ff-8b86-d011-b42d-00c04fc964f", "6f9619ff-8b86-d011-b42d-00c04fc964fff",
                            "6f9619ff_8b86-d011-b42d-00c04fc964ff", "6f9619ff-8b86-d011-b42d-00c04fc964fg",
                            " 6f9619ff-8b86-d011-b42d-00c04fc964f"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.text()[14], '4');
    EXPECT_EQ(Uuid::parse(a.text()), a);
}

}  // namespace
}  // namespace orlen
