// The phone's relay client against a small TLS relay of the tests' own that
// plays the computer's part too: it opens the sealed request with the
// pairing's key and answers with a sealed reply (or a relay error).
#include <gtest/gtest.h>

#include "ControlNetwork/RelayClient.hpp"
#include "Core/Hex.hpp"
#include "RelayTestKeys.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RelaySeal.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::relayKeyA;
using test::relayKeyB;

using test::FakeReply;
using test::FakeRequest;

Bytes bytesOf(const std::string& s) { return toBytes(s); }

class RelayClientTest : public ::testing::Test {
protected:
    // The relay is given a pointer to ca_, so ca_ must be declared before relay_: members are
    // built in that order and destroyed in reverse.
    RelayClientTest() : ca_(test::TestCA::make(test::freshFolder("relay-ca"))), relay_(&ca_) {}

    std::string roomPath() const { return "/r/" + RelayKeys::room(relayKeyA); }
    // The test CA is passed explicitly because no system trust store knows it; the last test
    // leaves it out on purpose.
    RelayClient client(Bytes key = relayKeyA) const { return RelayClient(relay_.origin(), std::move(key), 60, ca_.certificate()); }

    // The computer's answer to whatever request arrives.
    void answerWith(int status, std::string body) {
        // Status and body are captured by value because the handler runs after answerWith has
        // returned.
        relay_.route(roomPath(), [status, body](const FakeRequest& r, std::size_t) {
            Bytes sealed = bytesOf(r.body);
            RelayRequest request = RelaySeal::openRequest(sealed, relayKeyA);
            // An empty body asks for an echo of method, path, device header and body, which lets a
            // test see what arrived inside the seal. The header is looked up in lower case.
            std::string echoed = request.m + " " + request.p + " " + request.h["x-orlen-device"] + " " +
                                 request.body().value_or("?");
            // The reply is sealed against the exact bytes received, which ties it to this one
            // request.
            Bytes reply = RelaySeal::sealReply(RelayReply::make(status, body.empty() ? echoed : body), relayKeyA, sealed);
            // The outer status is 200 whatever the computer answered; its own status travels
            // inside the seal.
            return FakeReply{200, {{"Content-Type", "application/octet-stream"}}, textOf(reply)};
        });
    }

    test::TestCA ca_;
    test::FakeService relay_;
};

TEST_F(RelayClientTest, TheComputersAnswerComesBackOpenedWithItsOwnStatus) {
    answerWith(200, "");
    // The lower-case "post" and the mixed-case header name are deliberate: the echo shows the
    // method in capitals and finds the header under its lower-case name.
    auto result = client().exchange("post", "/control/v1?x", {{"X-Orlen-Device", "phone-1"}}, "{\"cmd\":1}");
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "POST /control/v1?x phone-1 {\"cmd\":1}");
    auto sent = relay_.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("content-type"), "application/octet-stream");

    answerWith(401, "{\"error\":\"unknown_device\"}");
    result = client().exchange("GET", "/control/v1/state", {}, "");
    // A 401 from the computer is an ordinary result, not an exception; RelayError is for the
    // relay's own refusals and for replies that do not open.
    EXPECT_EQ(result.status, 401);
    EXPECT_EQ(result.body, "{\"error\":\"unknown_device\"}");
    // Each exchange seals afresh.
    sent = relay_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body, sent[1].body);
}

TEST_F(RelayClientTest, RelayRefusalsCarryTheirStatusAndCode) {
    struct Case {
        FakeReply reply;
        RelayError expected;
    };
    // The code is taken only from an object whose "error" is text. An empty body, a number or an
    // array still gives an error with the HTTP status, but without a code.
    const std::vector<Case> cases = {
        {FakeReply::json("{\"error\":\"no_mac\"}", 503), RelayError::relay(503, "no_mac")},
        {FakeReply::json("{\"error\":\"busy\"}", 502), RelayError::relay(502, "busy")},
        {FakeReply::withStatus(502), RelayError::relay(502)},
        {FakeReply::json("{\"error\":5}", 502), RelayError::relay(502)},
        {FakeReply::json("[\"timeout\"]", 504), RelayError::relay(504)},
    };
    for (const auto& c : cases) {
        relay_.route(roomPath(), c.reply);
        try {
            client().exchange("GET", "/control/v1/state", {}, "");
            // An exchange that returns normally would skip the catch block, so it has to be failed
            // here.
            ADD_FAILURE() << "no error for " << c.reply.status;
        } catch (const RelayError& e) {
            EXPECT_EQ(e, c.expected) << e.what();
        }
    }
}

TEST_F(RelayClientTest, RepliesForAnotherRequestOrUnderAnotherKeyDoNotOpen) {
    // A replayed reply: sealed for an earlier request.
    Bytes earlier = RelaySeal::sealRequest(RelayRequest::make("GET", "/control/v1/state", {}, ""), relayKeyA);
    // The key is the right one, so the only thing wrong with this reply is the request it was
    // sealed for.
    std::string stale = textOf(RelaySeal::sealReply(RelayReply::make(200, "{}"), relayKeyA, earlier));
    relay_.route(roomPath(), FakeReply{200, {}, stale});
    // The inner catch checks which RelayError it is and then rethrows, as the outer macro sees
    // only the type.
    EXPECT_THROW(
        try { client().exchange("GET", "/control/v1/state", {}, ""); } catch (const RelayError& e) {
            EXPECT_EQ(e, RelayError::unopenable());
            throw;
        },
        RelayError);

    // Five bytes of plain text cannot be a sealed reply; they must end in the same error type
    // instead of being read past their end.
    relay_.route(roomPath(), FakeReply{200, {}, "short"});
    EXPECT_THROW(client().exchange("GET", "/control/v1/state", {}, ""), RelayError);

    // The override is sent as it stands and the reply is bound to it; the
    // other pairing's reply key opens nothing.
    answerWith(200, "ok");
    // Method and path may be empty here because the sealed bytes already contain the request.
    EXPECT_EQ(client().exchange("", "", {}, "", earlier).body, "ok");
    EXPECT_EQ(bytesOf(relay_.requests().back().body), earlier);
    try {
        // No override this time, so the request is sealed under key A and the relay can open and
        // answer it; only the key for opening the reply differs.
        client().exchange("GET", "/control/v1/state", {}, "", std::nullopt, relayKeyB);
        ADD_FAILURE() << "opened under another key";
    } catch (const RelayError& e) {
        EXPECT_EQ(e, RelayError::unopenable());
    }
}

TEST_F(RelayClientTest, AnUntrustedRelayIsATransportFailureAndSeesNothing) {
    answerWith(200, "");
    // Without the test CA the relay's certificate cannot be verified. The route above is in place,
    // so a request that did get through would be answered and counted.
    RelayClient untrusted(relay_.origin(), relayKeyA, 60);
    EXPECT_THROW(untrusted.exchange("GET", "/control/v1/state", {}, ""), RelayTransportError);
    // The TLS handshake fails before any HTTP is sent, so not even the room path reaches the
    // relay.
    EXPECT_EQ(relay_.count(), 0u);
}

}  // namespace
}  // namespace orlen
