// Errors and their replies, the codec's exact output, the log hook and the
// state answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlLog.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;
using K = ControlError::Kind;

TEST(ControlError, EveryCaseHasItsWireCodeAndStatus) {
    struct Case {
        ControlError error;
        const char* wire;
        int status;
    };
    const Case cases[] = {
        {ControlError::bodyTooLarge(4097), "body_too_large", 413},
        {ControlError::malformedRequest("id"), "malformed", 400},
        {ControlError::malformedRequest("listener did not become ready"), "malformed", 400},
        {ControlError::unsupportedVersion(2), "unsupported_version", 400},
        {ControlError::unknownCommand("jump"), "unknown_command", 400},
        {ControlError::textTooLong(201), "text_too_long", 400},
        {ControlError::channelTooLong(65), "channel_too_long", 400},
        {ControlError::of(K::browserOrigin), "browser_origin", 403},
        {ControlError::of(K::unknownDevice), "unknown_device", 401},
        {ControlError::of(K::badSignature), "bad_signature", 401},
        {ControlError::of(K::missingSignatureHeaders), "missing_signature", 401},
        {ControlError::of(K::staleTimestamp), "stale_timestamp", 401},
        {ControlError::of(K::replayedNonce), "replayed_nonce", 409},
        {ControlError::of(K::pairingRefused), "pairing_refused", 401},
        {ControlError::of(K::pairingUnknownSession), "pairing_unknown_session", 401},
        {ControlError::of(K::pairingLocked), "pairing_locked", 429},
        {ControlError::of(K::notFound), "not_found", 404},
        {ControlError::of(K::methodNotAllowed), "method_not_allowed", 405},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.error.wireCode(), c.wire) << c.error.description();
        EXPECT_EQ(c.error.httpStatus(), c.status) << c.error.description();
        // The payload never travels: the reply is the wire code alone.
        EXPECT_EQ(c.error.replyBody(), std::string("{\"error\":\"") + c.wire + "\"}");
    }
    EXPECT_EQ(ControlError::malformedRequest("id"), ControlError::malformedRequest("id"));
    EXPECT_NE(ControlError::malformedRequest("id"), ControlError::malformedRequest("cmd"));
    EXPECT_NE(ControlError::textTooLong(201), ControlError::channelTooLong(201));
    EXPECT_EQ(ControlError::bodyTooLarge(4097).count(), 4097);
    EXPECT_EQ(ControlError::unknownCommand("jump").detail(), "jump");
}

TEST(ControlCodec, WritesCompactSortedKeysWithEscapedSlashes) {
    Json value = {{"b", 1}, {"a", "a/b"}, {"c", {{"z", true}, {"y", nullptr}}}};
    EXPECT_EQ(ControlCodec::encode(value).value_or(""), R"({"a":"a\/b","b":1,"c":{"y":null,"z":true}})");
}

TEST(ControlCodec, AValueItCannotCarryIsAFailureNotEmptyBytes) {
    EXPECT_FALSE(ControlCodec::encode(Json{{"t", std::nan("")}}));
    EXPECT_FALSE(ControlCodec::encode(Json{{"t", std::numeric_limits<double>::infinity()}}));
    EXPECT_FALSE(ControlCodec::encode(Json{{"title", "\xff\xfe"}}));
}

TEST(ControlState, EncodesPresentFieldsOnlyInSortedOrder) {
    EXPECT_EQ(ControlCodec::encode(ControlState{}).value_or("?"), "{}");

    ControlState s("netflix", "Film/Part 1", 12.5, false, "selected", "mac-1");
    s.bigScreen = "LG TV";
    s.bigScreenOn = true;
    s.surface = "home";
    s.channels = std::vector<std::string>{"netflix", "youtube"};
    s.siriRemote = ControlSiriRemoteState{"waiting", "press", std::nullopt, std::nullopt, std::nullopt, "op-1", std::nullopt};
    s.devices = std::vector<ControlDeviceState>{
        {"sonos-1", "sonos", "Kitchen", "playing", "Song", std::nullopt, 30, {"playPause", "volume"}, std::nullopt},
        {"appleTV-2", "appleTV", "Den", "idle", std::nullopt, std::nullopt, std::nullopt, {}, "asleep"},
    };
    EXPECT_EQ(ControlCodec::encode(s).value_or(""),
              R"({"bigScreen":"LG TV","bigScreenOn":true,"channel":"netflix","channels":["netflix","youtube"],)"
              R"("devices":[{"actions":["playPause","volume"],"id":"sonos-1","kind":"sonos","name":"Kitchen","status":"playing","title":"Song","volume":30},)"
              R"({"actions":[],"id":"appleTV-2","kind":"appleTV","name":"Den","note":"asleep","status":"idle"}],)"
              R"("mac":"mac-1","note":"selected","paused":false,"siriRemote":{"instruction":"press","op":"op-1","stage":"waiting"},)"
              R"("surface":"home","t":12.5,"title":"Film\/Part 1"})");
    EXPECT_EQ(ControlCodec::decodeState(*ControlCodec::encode(s)), s);
}

TEST(ControlState, APositionThatIsNotFiniteIsLeftOutSoTheAnswerStillEncodes) {
    for (double t : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        ControlState s("netflix", std::nullopt, t, true, std::nullopt, "m");
        EXPECT_EQ(ControlCodec::encode(s).value_or(""), R"({"channel":"netflix","mac":"m","paused":true})");
    }
}

TEST(ControlState, DecodingNeedsRequiredKeysAndRightTypes) {
    const char* device = R"({"id":"sonos-1","kind":"sonos","name":"K","status":"idle","actions":[]})";
    struct Case {
        std::string json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({})", true},
        {R"({"unknown":[1,2],"t":3})", true},
        {R"({"t":null,"channel":null})", true},
        {std::string(R"({"devices":[)") + device + "]}", true},
        {R"({"devices":[{"id":"sonos-1","kind":"sonos","name":"K","status":"idle"}]})", false},  // no actions
        {R"({"devices":[{"id":"sonos-1","kind":"sonos","name":"K","status":"idle","actions":[],"volume":1.5}]})", false},
        {R"({"siriRemote":{"instruction":"x"}})", false},  // no stage
        {R"({"siriRemote":{"stage":"s"}})", true},
        {R"({"t":"12"})", false},
        {R"({"paused":"no"})", false},
        {R"({"channels":["a",1]})", false},
        {R"([])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ControlCodec::decodeState(c.json).has_value(), c.decodes) << c.json;
    auto s = ControlCodec::decodeState(R"({"t":3,"paused":true})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->t, 3.0);
    EXPECT_EQ(s->paused, true);
}

TEST(ControlState, LogFormShowsFourFieldsAndNeverTheTitle) {
    EXPECT_EQ(ControlState{}.redactedDescription(), "ControlState(channel=- title=nil t=- paused=-)");
    ControlState s("netflix", "Secret Film", 61.25, true, "n", "m");
    EXPECT_EQ(s.redactedDescription(), "ControlState(channel=netflix title=<redacted> t=61.2 paused=true)");
    s.paused = false;
    s.t = 1e300;  // formats without overrunning
    EXPECT_EQ(s.redactedDescription().rfind(" paused=false)"), s.redactedDescription().size() - 14);
}

class ControlLogTest : public ::testing::Test {
protected:
    void TearDown() override { ControlLog::setSink({}); }
};

TEST_F(ControlLogTest, LinesGoToTheSinkEscapedAndAreDroppedWithoutOne) {
    ControlLog::note("nobody listens");  // must simply do nothing
    EXPECT_FALSE(ControlLog::hasSink());
    std::mutex lock;
    std::vector<std::string> lines;
    ControlLog::setSink([&](const std::string& line) {
        std::lock_guard g(lock);
        lines.push_back(line);
    });
    ControlLog::note("refused POST /x\nrefused GET /forged: browser origin\x1b[2J");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "refused POST /x\\nrefused GET /forged: browser origin\\x1b[2J");
}

}  // namespace
}  // namespace orlen
