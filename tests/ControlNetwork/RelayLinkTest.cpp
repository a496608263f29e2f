// This machine's relay link against the tests' own TLS relay, with timers
// scaled down: connecting with the room's proof, refusals and back-off,
// reconnecting, the frames it refuses, and requests from the real phone-side
// relay client through the relay to a dispatch and back.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "ControlNetwork/RelayClient.hpp"
#include "ControlNetwork/RelayLink.hpp"
#include "Core/Hex.hpp"
#include "RelayTestKeys.hpp"
#include "support/FakeRelay.hpp"
#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/RelayFrames.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RelaySeal.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::relayKeyA;
using test::relayKeyB;

class RelayLinkTest : public ::testing::Test {
protected:
    RelayLinkTest() : ca_(test::TestCA::make(test::freshFolder("relay-link-ca"))), relay_(ca_, 5), io_(ca_.certificate()) {
        ControlLog::setSink([this](const std::string& line) {
            std::lock_guard guard(logLock_);
            log_.push_back(line);
        });
    }
    ~RelayLinkTest() override {
        if (link_) link_->stop();
        ControlLog::setSink({});
    }

    std::vector<std::string> log() const {
        std::lock_guard guard(logLock_);
        return log_;
    }
    std::size_t linesWith(const std::string& piece) const {
        std::size_t n = 0;
        for (const auto& line : log()) n += line.find(piece) != std::string::npos;
        return n;
    }

    // A link whose dispatch echoes what it received, or holds the answer when
    // `hold` is set.
    std::shared_ptr<RelayLink> makeLink(double scale = 0.01, std::string base = {}) {
        link_ = RelayLink::make(
            io_, base.empty() ? relay_.origin() : base, "phone-1-abcdef", relayKeyA,
            [this](const std::string& m, const std::string& p, const RelayLink::Headers& h, const std::string& body,
                   std::function<void(RelayLink::Answer)> done) {
                ++dispatched_;
                if (hold_) {
                    std::lock_guard guard(logLock_);
                    held_.push_back(std::move(done));
                    return;
                }
                auto device = h.find("x-orlen-device");
                done({200, m + " " + p + " " + (device == h.end() ? "-" : device->second) + " " + body});
            },
            RelayLink::Timing{scale, [this] { return clock_.load(); }});
        return link_;
    }

    bool waitConnected() {
        return relay_.waitFor([&] { return link_->isConnected() && relay_.connected(link_->room()); });
    }

    std::string inbound(const std::string& id, ByteView sealed) const {
        return RelayInbound{id, ControlBytes::base64Encoded(sealed)}.json();
    }

    test::TestCA ca_;
    test::FakeRelay relay_;
    RelayIO io_;
    std::shared_ptr<RelayLink> link_;
    mutable std::mutex logLock_;
    std::vector<std::string> log_;
    std::vector<std::function<void(RelayLink::Answer)>> held_;
    std::atomic<bool> hold_{false};
    std::atomic<int> dispatched_{0};
    std::atomic<double> clock_{1000};
};

TEST_F(RelayLinkTest, PhoneRequestsTravelThroughTheRelayToTheDispatchAndBack) {
    makeLink()->start();
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(relay_.proofs().back(), RelayKeys::macProof(relayKeyA));
    // The line follows the link's state on the link's thread.
    const std::string line = "relay: link for phone-1- connected (room " + link_->room().substr(0, 6) + ")";
    EXPECT_TRUE(relay_.waitFor([&] { return linesWith(line) == 1; })) << "no line: " << line;

    RelayClient phone(relay_.origin(), relayKeyA, 60, ca_.certificate());
    auto result = phone.exchange("POST", "/control/v1?x", {{"X-Orlen-Device", "phone-1-abcdef"}}, "{\"cmd\":1}");
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "POST /control/v1?x phone-1-abcdef {\"cmd\":1}");

    // Pairing never travels by relay; another device's header never reaches the dispatch.
    int before = dispatched_;
    result = phone.exchange("POST", "/pair/v1/start", {}, "{}");
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "{\"error\":\"not_found\"}");
    result = phone.exchange("GET", "/control/v1/state", {{"X-Orlen-Device", "phone-2"}}, "");
    EXPECT_EQ(result.status, 401);
    EXPECT_EQ(result.body, "{\"error\":\"unknown_device\"}");
    EXPECT_EQ(dispatched_, before);
    EXPECT_EQ(linesWith("refused relayed POST /pair/v1/start: only the control routes travel by relay"), 1u);
    EXPECT_EQ(linesWith("device phone-2 is not the pairing that owns this room"), 1u);

    // The keep-alive goes out and the relay's "pong" is ignored.
    EXPECT_TRUE(relay_.waitFor([&] { return relay_.pings() >= 2; }));
    EXPECT_TRUE(link_->isConnected());
}

TEST_F(RelayLinkTest, RefusedFramesAreAnsweredOrDroppedAsTheyDeserve) {
    makeLink()->start();
    ASSERT_TRUE(waitConnected());
    const std::string room = link_->room();
    RelayRequest request = RelayRequest::make("GET", "/control/v1/state", {}, "");
    Bytes sealed = RelaySeal::sealRequest(request, relayKeyA);

    // Not frames: no answer at all.
    for (const std::string& text : {inbound(std::string(65, 'a'), sealed), inbound("bad-id", sealed),
                                    std::string("{\"id\":\"x\"}"), std::string("not json"),
                                    inbound("big", Bytes(16385, 1))})
        ASSERT_TRUE(relay_.inject(room, text));
    // Another pairing's key: "unopenable"; 16384 bytes are opened (and do not authenticate).
    ASSERT_TRUE(relay_.inject(room, inbound("other", RelaySeal::sealRequest(request, relayKeyB))));
    ASSERT_TRUE(relay_.inject(room, inbound("edge", Bytes(16384, 1))));
    ASSERT_TRUE(relay_.inject(room, inbound("", sealed)));
    ASSERT_TRUE(relay_.waitFor([&] { return relay_.received().size() >= 3; }));
    auto received = relay_.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], RelayOutbound::failure("other", "unopenable").json());
    EXPECT_EQ(received[1], RelayOutbound::failure("edge", "unopenable").json());
    auto answer = RelayOutbound::fromJson(received[2]);
    ASSERT_TRUE(answer && answer->sealed);
    EXPECT_EQ(answer->id, "");
    EXPECT_EQ(RelaySeal::openReply(*ControlBytes::fromBase64(*answer->sealed), relayKeyA, sealed).s, 200);

    // Five not-frames and two unopenable frames within one second on the
    // link's clock: one line, and the next one counts the six held back.
    EXPECT_EQ(linesWith("refused a relay frame for phone-1-: not a relay frame"), 1u);
    clock_ = clock_ + 1.5;
    ASSERT_TRUE(relay_.inject(room, "[]"));
    ASSERT_TRUE(relay_.waitFor([&] { return linesWith("more refused in the last second)") == 1; }));
    EXPECT_EQ(linesWith("not a relay frame (6 more refused in the last second)"), 1u);
}

TEST_F(RelayLinkTest, AMisbehavingRelayNeverGetsAForgedOrDoubledAnswerPastTheSeal) {
    makeLink()->start();
    ASSERT_TRUE(waitConnected());
    RelayClient phone(relay_.origin(), relayKeyA, 60, ca_.certificate());
    auto read = [&](const std::string& body) {
        return phone.exchange("POST", "/control/v1", {{"X-Orlen-Device", "phone-1-abcdef"}}, body);
    };
    using M = test::FakeRelay::Mischief;

    // A flipped byte does not open: the link says so and dispatches nothing.
    relay_.setMischief(M::flip);
    int before = dispatched_;
    try {
        read("{\"a\":1}");
        ADD_FAILURE() << "a flipped request was answered";
    } catch (const RelayError& e) {
        EXPECT_EQ(e, RelayError::relay(502, "unopenable"));
    }
    EXPECT_EQ(dispatched_, before);

    // A request passed on twice, or an earlier one replayed, reaches the
    // dispatch again (refusing a repeated signature is the server's work);
    // the phone gets the answer to its own request only.
    relay_.setMischief(M::twice);
    before = dispatched_;
    EXPECT_EQ(read("{\"b\":2}").body, "POST /control/v1 phone-1-abcdef {\"b\":2}");
    EXPECT_TRUE(relay_.waitFor([&] { return dispatched_ == before + 2; }));
    relay_.setMischief(M::replay);
    before = dispatched_;
    EXPECT_EQ(read("{\"c\":3}").body, "POST /control/v1 phone-1-abcdef {\"c\":3}");
    EXPECT_TRUE(relay_.waitFor([&] { return dispatched_ == before + 2; }));

    // A slow relay only delays.
    relay_.setMischief(M::delay, 0.2);
    EXPECT_EQ(read("{\"d\":4}").status, 200);
    EXPECT_EQ(test::FakeRelay::mischiefNamed("bad-id"), M::badId);
    EXPECT_EQ(test::FakeRelay::mischiefNamed("bad id"), std::nullopt);
}

TEST_F(RelayLinkTest, ANinthRequestInFlightIsBusy) {
    hold_ = true;
    makeLink()->start();
    ASSERT_TRUE(waitConnected());
    RelayRequest request = RelayRequest::make("GET", "/control/v1/state", {}, "");
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(relay_.inject(link_->room(), inbound("r" + std::to_string(i), RelaySeal::sealRequest(request, relayKeyA))));
    ASSERT_TRUE(relay_.waitFor([&] { return relay_.received().size() == 1; }));
    EXPECT_EQ(relay_.received()[0], RelayOutbound::failure("r8", "busy").json());
    EXPECT_EQ(linesWith("refused relayed request for phone-1-: 8 already in flight"), 1u);
    std::vector<std::function<void(RelayLink::Answer)>> held;
    {
        std::lock_guard guard(logLock_);
        held.swap(held_);
    }
    EXPECT_EQ(held.size(), 8u);
    for (auto& done : held) done({200, "{}"});
    EXPECT_TRUE(relay_.waitFor([&] { return relay_.received().size() == 9; }));
}

TEST_F(RelayLinkTest, ARefusingRelayGivesOneLineThenQuietRetries) {
    relay_.refuseUpgrades(403);
    makeLink(0.002)->start();
    ASSERT_TRUE(relay_.waitFor([&] { return relay_.upgrades() >= 4; }));
    auto lines = log();
    ASSERT_EQ(linesWith("dropped ("), 1u);
    std::string line;
    for (auto& l : lines)
        if (l.find("dropped (") != std::string::npos) line = l;
    EXPECT_NE(line.find("; the relay refused this computer (HTTP 403): its room holds another computer's proof; pairing "
                        "the phone again makes a new room); retrying in 2 s"),
              std::string::npos)
        << line;
    EXPECT_FALSE(link_->isConnected());

    relay_.refuseUpgrades(429);
    link_->reconnectNow();
    ASSERT_TRUE(relay_.waitFor([&] { return linesWith("(HTTP 429): too many connects from this network); retrying in 2 s") == 1; }));

    relay_.refuseUpgrades(0);
    ASSERT_TRUE(waitConnected());
    // After an open, the next drop is logged again and the back-off restarts.
    relay_.dropComputers();
    ASSERT_TRUE(relay_.waitFor([&] { return linesWith("dropped (") == 3; }));
    EXPECT_TRUE(waitConnected());
    for (auto& l : log())
        if (l.find("dropped (") != std::string::npos) { EXPECT_NE(l.find("retrying in 2 s"), std::string::npos) << l; }
}

TEST_F(RelayLinkTest, BackoffAndStopping) {
    std::vector<int> delays;
    for (int attempt = 1; attempt <= 8; ++attempt) delays.push_back(RelayLink::backoffSeconds(attempt));
    EXPECT_EQ(delays, (std::vector<int>{2, 4, 8, 16, 32, 60, 60, 60}));

    makeLink()->start();
    ASSERT_TRUE(waitConnected());
    link_->stop();
    EXPECT_FALSE(link_->isConnected());
    EXPECT_TRUE(relay_.waitFor([&] { return !relay_.connected(link_->room()); }));
    std::size_t upgrades = relay_.upgrades();
    link_->reconnectNow();   // nothing on a stopped link
    link_->start();
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(relay_.upgrades(), upgrades + 1);
}

TEST_F(RelayLinkTest, AnUntrustedRelayNeverConnects) {
    RelayIO untrusted;
    link_ = RelayLink::make(untrusted, relay_.origin(), "phone-1", relayKeyA,
                            [](auto&&...) {}, RelayLink::Timing{0.01, {}});
    link_->start();
    ASSERT_TRUE(relay_.waitFor([&] { return linesWith("dropped (") == 1; }));
    EXPECT_EQ(relay_.upgrades(), 0u);
    EXPECT_NE(log().front().find("certificate verify failed"), std::string::npos) << log().front();
    // A link goes before the I/O it was made on.
    link_->stop();
    link_.reset();
}

}  // namespace
}  // namespace orlen
