// The relay's keys, sealing, records and frames: the committed vectors (also
// recomputed by an independent reference), and what must not open.
#include <gtest/gtest.h>

#include <fstream>

#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlProtocolLabels.hpp"
#include "MediaControl/RelayFrames.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RelaySeal.hpp"
#include "support/TestEnv.hpp"
#include "VectorFiles.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

constexpr const char* kRelayVectors = "relay_vectors.json";
using test::fromHex;

// Goes through make, so the method and header names are normalised and the body is encoded just as
// for a real request. Each vector must hold all four members: operator[] on a const Json does not
// check for a missing key.
RelayRequest requestOf(const Json& r) {
    return RelayRequest::make(r["method"].get<std::string>(), r["path"].get<std::string>(),
                              r["headers"].get<std::map<std::string, std::string>>(), r["body"].get<std::string>());
}

// Seals `json` as a request of `key` directly, for plaintexts the record
// writer would never produce.
Bytes sealRawRequest(std::string_view json, ByteView key) {
    // The key, direction and associated data are those that openRequest expects, so the value
    // authenticates and the record's JSON is all that can be refused. The nonce is 12 fresh random
    // bytes.
    return RelaySeal::seal(asBytes(json), RelayKeys::sealKey(key, RelayKeys::Direction::request),
                           RelaySeal::requestAAD(RelayKeys::room(key)), ControlBytes::random(12));
}

// Turns the expected exception into a value that a case table can compare. If opening succeeds,
// the failure is recorded here, and the kind returned is one that no caller expects. Other
// exception types pass through and fail the test.
RelayError::Kind openRequestError(ByteView sealed, ByteView key) {
    try {
        RelaySeal::openRequest(sealed, key);
    } catch (const RelayError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "opened";
    return RelayError::Kind::relay;
}

// Needs the sealed request as well, because a reply's associated data is computed from it.
RelayError::Kind openReplyError(ByteView sealed, ByteView key, ByteView sealedRequest) {
    try {
        RelaySeal::openReply(sealed, key, sealedRequest);
    } catch (const RelayError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "opened";
    return RelayError::Kind::relay;
}

// Fixed keys without a byte in common, 00 to 1f and 20 to 3f, so values derived from them repeat
// from run to run.
const Bytes keyA = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes keyB = fromHex("202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f");

// The labels are compared with the vector file, so one changed in the code alone fails here.
TEST(RelayVectors, LabelsAndTagsAreTheCommittedOnes) {
    Json labels = test::vectors(kRelayVectors)["labels"];
    EXPECT_EQ(labels["room"], std::string(ControlProtocolLabels::relayRoomLabel));
    EXPECT_EQ(labels["macProof"], std::string(ControlProtocolLabels::relayMacProofLabel));
    EXPECT_EQ(labels["seal"], std::string(ControlProtocolLabels::relaySealLabel));
    EXPECT_EQ(labels["requestAAD"], std::string(ControlProtocolLabels::relayRequestAADLabel));
    EXPECT_EQ(labels["replyAAD"], std::string(ControlProtocolLabels::relayReplyAADLabel));
    EXPECT_EQ(labels["requestTag"], std::string(RelayKeys::tag(RelayKeys::Direction::request)));
    EXPECT_EQ(labels["replyTag"], std::string(RelayKeys::tag(RelayKeys::Direction::reply)));
    EXPECT_EQ(RelayKeys::direction("req"), RelayKeys::Direction::request);
    EXPECT_EQ(RelayKeys::direction("rep"), RelayKeys::Direction::reply);
    // Tags are matched whole and in exact case: a trailing space or the full word "reply" gives an
    // empty optional.
    for (const char* other : {"", "REQ", "req ", "reply"}) EXPECT_FALSE(RelayKeys::direction(other)) << other;
}

// Sealing with the nonce from the file is repeatable, so the complete sealed bytes can be
// compared, not just a round trip. Each intermediate value is checked in the order it is built,
// which makes the first failure point to the step that changed.
TEST(RelayVectors, KeysRecordsAndFixedNonceSealsMatchTheCommittedValues) {
    // Kept in a local because the loop refers into "cases"; a range-for over a member of a
    // temporary document would not keep that document alive.
    const auto file = test::vectors(kRelayVectors);
    for (const auto& v : file["cases"]) {
        SCOPED_TRACE(v["note"].get<std::string>());
        Bytes key = fromHex(v["sharedKeyHex"]);
        std::string room = RelayKeys::room(key);
        EXPECT_EQ(room, v["room"].get<std::string>());
        EXPECT_EQ(RelayKeys::macProof(key), v["macProof"].get<std::string>());
        EXPECT_EQ(ControlBytes::hex(RelayKeys::sealKey(key, RelayKeys::Direction::request)), v["requestKeyHex"]);
        EXPECT_EQ(ControlBytes::hex(RelayKeys::sealKey(key, RelayKeys::Direction::reply)), v["replyKeyHex"]);
        EXPECT_EQ(ControlBytes::hex(RelaySeal::requestAAD(room)), v["requestAADHex"]);

        RelayRequest request = requestOf(v["request"]);
        EXPECT_EQ(request.json(), v["requestJson"].get<std::string>());
        Bytes sealedRequest = RelaySeal::sealRequest(request, key, fromHex(v["requestNonceHex"]));
        EXPECT_EQ(ControlBytes::hex(sealedRequest), v["sealedRequestHex"]);
        // The reply's associated data covers the sealed bytes of the request, not the record
        // inside, so the request must be sealed before its reply can be.
        EXPECT_EQ(ControlBytes::hex(RelaySeal::replyAAD(room, sealedRequest)), v["replyAADHex"]);

        RelayReply reply = RelayReply::make(v["reply"]["status"].get<int>(), v["reply"]["body"].get<std::string>());
        EXPECT_EQ(reply.json(), v["replyJson"].get<std::string>());
        Bytes sealedReply = RelaySeal::sealReply(reply, key, sealedRequest, fromHex(v["replyNonceHex"]));
        EXPECT_EQ(ControlBytes::hex(sealedReply), v["sealedReplyHex"]);

        // The committed bytes open back to the records.
        RelayRequest opened = RelaySeal::openRequest(fromHex(v["sealedRequestHex"]), key);
        EXPECT_EQ(opened, request);
        // The record carries the body encoded; body() decodes it, so this compares with the plain
        // text in the file.
        EXPECT_EQ(opened.body(), v["request"]["body"].get<std::string>());
        RelayReply openedReply = RelaySeal::openReply(fromHex(v["sealedReplyHex"]), key, sealedRequest);
        EXPECT_EQ(openedReply, reply);
        EXPECT_EQ(openedReply.body(), v["reply"]["body"].get<std::string>());
    }
}

// Runs the Python script on the same vector file and expects a JSON array with one object for each
// case, in file order. The test needs an interpreter at this path and the source tree at run time.
TEST(RelayVectors, AnIndependentReferenceAgreesWithTheCommittedValues) {
    auto result = test::run({"/usr/bin/python3", (test::sourceDir() / "tests/MediaControl/relay_oracle.py").string(),
                             test::vectorFile(kRelayVectors).string()});
    // Stops before parsing, because a failed run may print no JSON; the script's error output says
    // more than a parse exception would.
    ASSERT_EQ(result.status, 0) << result.err;
    Json oracle = Json::parse(result.out);
    Json all = test::vectors(kRelayVectors)["cases"];
    // Equal sizes make the shared index below valid. Only the members that the script returns are
    // compared, and a name that the file lacks reads as null and so does not match a real value.
    ASSERT_EQ(oracle.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        for (const auto& [name, value] : oracle[i].items()) EXPECT_EQ(value, all[i][name]) << i << " " << name;
}

// 32 hex digits are 16 bytes for the room, 64 are 32 bytes for the proof. Both depend on the key
// alone, so two holders of one key find the same room without agreeing on it first.
TEST(RelayKeys, RoomAndProofAreStableLowerHexAndDifferPerKey) {
    std::string room = RelayKeys::room(keyA), proof = RelayKeys::macProof(keyA);
    EXPECT_EQ(room.size(), 32u);
    EXPECT_EQ(proof.size(), 64u);
    for (char c : room + proof) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    EXPECT_EQ(RelayKeys::room(keyA), room);
    EXPECT_EQ(RelayKeys::macProof(keyA), proof);
    EXPECT_NE(RelayKeys::room(keyB), room);
    EXPECT_NE(RelayKeys::macProof(keyB), proof);
    // Each direction has its own key, so a value sealed one way cannot open the other way even
    // under the same shared key.
    EXPECT_NE(RelayKeys::sealKey(keyA, RelayKeys::Direction::request),
              RelayKeys::sealKey(keyA, RelayKeys::Direction::reply));
}

// make turns the method into capitals and header names into lower case, so the opened record
// equals the normalised one, not the arguments as given. Without a nonce argument, two seals of
// one record differ.
TEST(RelaySeal, FreshNoncesSealDifferentlyAndBothOpen) {
    RelayRequest request = RelayRequest::make("get", "/control/v1/state", {{"X-Orlen-Device", "phone-1"}}, "");
    EXPECT_EQ(request.m, "GET");
    EXPECT_EQ(request.h.count("x-orlen-device"), 1u);
    Bytes one = RelaySeal::sealRequest(request, keyA), two = RelaySeal::sealRequest(request, keyA);
    EXPECT_NE(one, two);
    EXPECT_EQ(RelaySeal::openRequest(one, keyA), request);
    EXPECT_EQ(RelaySeal::openRequest(two, keyA), request);
    // Sealing adds a fixed number of bytes and no padding, so the sealed size reveals the exact
    // length of the record's JSON.
    EXPECT_EQ(one.size(), request.json().size() + RelaySeal::minimumBytes);
}

TEST(RelaySeal, TamperedTruncatedMisdirectedAndReplayedValuesAreUnopenable) {
    RelayRequest request = RelayRequest::make("POST", "/control/v1", {}, "{\"cmd\":\"nav\"}");
    Bytes sealedRequest = RelaySeal::sealRequest(request, keyA);
    // The same record sealed a second time, so it differs from the first in its nonce and what
    // follows from it. That lets the replay check below show that a reply belongs to one sealing,
    // not to equal content.
    Bytes otherRequest = RelaySeal::sealRequest(request, keyA);
    Bytes sealedReply = RelaySeal::sealReply(RelayReply::make(200, "{}"), keyA, sealedRequest);

    // Takes the bytes by value, so the sealed originals stay intact for the later checks.
    auto flipped = [](Bytes b, std::size_t at) {
        b[at] ^= 0x01;
        return b;
    };
    struct Case {
        const char* what;
        Bytes sealed;
    };
    // The positions aim at the three parts of a sealed value: byte 0 is in the 12-byte nonce, byte
    // 20 lies behind it in the ciphertext, and the last byte is in the tag.
    const std::vector<Case> requests = {
        {"27 bytes", Bytes(27, 0)},
        {"empty", {}},
        {"one byte short", Bytes(sealedRequest.begin(), sealedRequest.end() - 1)},
        {"a byte of the nonce flipped", flipped(sealedRequest, 0)},
        {"a byte of the ciphertext flipped", flipped(sealedRequest, 20)},
        {"a byte of the tag flipped", flipped(sealedRequest, sealedRequest.size() - 1)},
        {"a byte appended", [&] { Bytes b = sealedRequest; b.push_back(0); return b; }()},
        {"a reply opened as a request", sealedReply},
    };
    for (const auto& c : requests) {
        SCOPED_TRACE(c.what);
        // Each case gives the same kind, so a caller cannot tell a wrong key from changed, cut or
        // misdirected bytes.
        EXPECT_EQ(openRequestError(c.sealed, keyA), RelayError::Kind::unopenable);
    }
    EXPECT_EQ(openRequestError(sealedRequest, keyB), RelayError::Kind::unopenable);

    EXPECT_EQ(openReplyError(sealedRequest, keyA, sealedRequest), RelayError::Kind::unopenable);
    EXPECT_EQ(openReplyError(Bytes(27, 0), keyA, sealedRequest), RelayError::Kind::unopenable);
    // An old reply replayed for a new request does not open.
    EXPECT_EQ(openReplyError(sealedReply, keyA, otherRequest), RelayError::Kind::unopenable);
    EXPECT_EQ(openReplyError(flipped(sealedReply, 14), keyA, sealedRequest), RelayError::Kind::unopenable);
    EXPECT_EQ(openReplyError(sealedReply, keyB, sealedRequest), RelayError::Kind::unopenable);
    // The untouched reply still opens with its own request, so the refusals above come from the
    // changes and not from a bad fixture.
    EXPECT_EQ(RelaySeal::openReply(sealedReply, keyA, sealedRequest), RelayReply::make(200, "{}"));
}

// These plaintexts are sealed correctly, so they pass authentication and fail afterwards, in
// reading the record. That is why the kind is malformed and not unopenable. The rows cover a
// missing member, wrong types at the top level and inside the headers, and text that is not JSON.
TEST(RelaySeal, AuthenticPlaintextsThatAreNotTheRecordAreMalformed) {
    const std::vector<std::string> malformed = {
        R"({"m":"GET","p":"/control/v1/state","b":""})",
        R"({"m":"GET","p":"/control/v1/state","h":[],"b":""})",
        R"({"m":"GET","p":"/control/v1/state","h":{"a":1},"b":""})",
        R"({"m":"GET","p":"/control/v1/state","h":{},"b":null})",
        R"({"m":1,"p":"/control/v1/state","h":{},"b":""})",
        R"(["GET"])",
        "not json",
        "",
    };
    for (const auto& json : malformed) EXPECT_EQ(openRequestError(sealRawRequest(json, keyA), keyA),
                                                 RelayError::Kind::malformed) << json;
    // An unknown member, here "z", is skipped, and the four known ones are read as usual.
    RelayRequest extra = RelaySeal::openRequest(
        sealRawRequest(R"({"m":"GET","p":"/x","h":{"a":"b"},"b":"","z":[1]})", keyA), keyA);
    EXPECT_EQ(extra, (RelayRequest{"GET", "/x", {{"a", "b"}}, ""}));

    Bytes sealedRequest = RelaySeal::sealRequest(extra, keyA);
    // The status has to be a JSON integer: the string "200" and the fraction 200.5 are both
    // refused. The last row has no body member.
    for (std::string json : {R"({"s":"200","b":""})", R"({"s":200.5,"b":""})", R"({"s":200})"}) {
        Bytes reply = RelaySeal::seal(asBytes(json), RelayKeys::sealKey(keyA, RelayKeys::Direction::reply),
                                      RelaySeal::replyAAD(RelayKeys::room(keyA), sealedRequest),
                                      ControlBytes::random(12));
        EXPECT_EQ(openReplyError(reply, keyA, sealedRequest), RelayError::Kind::malformed) << json;
    }
}

// The byte fb gives the six-bit values 62 and 48, written "-w"; ff ff gives 63, 63 and 60, written
// "__8".
TEST(RelayRecords, BodiesAreUnpaddedBase64URLAndReadLeniently) {
    EXPECT_EQ(RelayReply::make(200, "").b, "");
    EXPECT_EQ(RelayReply::make(200, "").body(), "");
    EXPECT_EQ(RelayReply::make(200, "\xfb").b, "-w");
    EXPECT_EQ(RelayReply::make(200, "\xff\xff").b, "__8");
    struct Case {
        const char* b;
        std::optional<std::string> body;
    };
    // {} stands for a body that cannot be decoded, while "" is a valid empty body. The record
    // keeps its text undecoded, so bad base64 shows up when body() is called and not when the
    // record is built.
    const std::vector<Case> cases = {
        {"-w", "\xfb"},  {"+w", "\xfb"},  {"-w==", "\xfb"}, {"__8", "\xff\xff"}, {"//8=", "\xff\xff"},
        {"aGk", "hi"},   {"a Gk", {}},    {"aGk*", {}},     {"a", {}},           {"", ""},
    };
    for (const auto& c : cases) {
        // The extra parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the commas inside the braces.
        EXPECT_EQ((RelayReply{200, c.b}.body()), c.body) << c.b;
        EXPECT_EQ((RelayRequest{"GET", "/", {}, c.b}.body()), c.body) << c.b;
    }
}

// An inbound frame needs both id and sealed as strings. Other members are ignored, and text that
// is not JSON gives an empty optional rather than an exception.
TEST(RelayFrames, InboundAndOutboundReadAndWriteTheirMembers) {
    EXPECT_EQ(RelayInbound::fromJson(R"({"id":"r1","sealed":"AAAA","extra":true})"), (RelayInbound{"r1", "AAAA"}));
    for (const char* bad : {R"({"id":"r1"})", R"({"sealed":"AAAA"})", R"({"id":1,"sealed":"AAAA"})", "[]", "x"})
        EXPECT_FALSE(RelayInbound::fromJson(bad)) << bad;

    // The frames are compared as text, so the order of members, with id first, is part of what is
    // fixed here.
    EXPECT_EQ(RelayOutbound::reply("r1", "AAAA").json(), R"({"id":"r1","sealed":"AAAA"})");
    EXPECT_EQ(RelayOutbound::failure("r2", "busy").json(), R"({"id":"r2","error":"busy"})");
    EXPECT_EQ(RelayOutbound::fromJson(R"({"id":"r2","error":"unopenable"})"),
              RelayOutbound::failure("r2", "unopenable"));
    // An outbound frame carries either sealed or error. With both or neither it has no clear
    // meaning and is refused.
    EXPECT_FALSE(RelayOutbound::fromJson(R"({"id":"r3","sealed":"AAAA","error":"busy"})"));
    EXPECT_FALSE(RelayOutbound::fromJson(R"({"id":"r3"})"));
}

// The method and path must match as a pair, so GET on the POST route is refused. The method is
// case-sensitive, a query is left out of the path comparison, and a trailing slash makes another
// path.
TEST(RelayConfig, OnlyTheTwoControlRoutesAreServed) {
    EXPECT_TRUE(RelayConfig::isAllowedRoute("POST", "/control/v1"));
    EXPECT_TRUE(RelayConfig::isAllowedRoute("GET", "/control/v1/state"));
    EXPECT_TRUE(RelayConfig::isAllowedRoute("POST", "/control/v1?x"));
    for (auto [m, p] : std::vector<std::pair<const char*, const char*>>{
             {"GET", "/control/v1"}, {"POST", "/pair/v1/start"}, {"post", "/control/v1"}, {"GET", "/control/v1/state/"}})
        EXPECT_FALSE(RelayConfig::isAllowedRoute(m, p)) << m << " " << p;
    // Equality covers the optional code as well as the status: two 503 errors differ when one of
    // them has no code.
    EXPECT_EQ(RelayError::relay(503, "no_mac"), RelayError::relay(503, "no_mac"));
    EXPECT_NE(RelayError::relay(503, "no_mac"), RelayError::relay(503));
}

}  // namespace
}  // namespace orlen
