// The phone's routing between the local network and the relay, against the
// real control server on 127.0.0.1: a gate in front of it that refuses, holds
// or swallows replies, a silent local server, a relay of the tests' own (TLS)
// that opens each sealed request and hands it to the same server's relay
// entry (or answers as scripted), and a clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <future>

#include "ControlNetwork/ControlClient.hpp"
#include "ControlNetwork/ControlTLS.hpp"
#include "ControlNetwork/RelayClient.hpp"
#include "LoopbackGate.hpp"
#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/RelayError.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RelaySeal.hpp"
#include "Platform/Clock.hpp"
#include "ServerFixture.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"
#include "support/WallNow.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/RequestVerifier.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeRequest;
using test::LoopbackGate;
using test::whileLooping;
using Gate = LoopbackGate::Mode;

// One key serves both ends: the fixture saves it with the pairing, the client signs with it, and
// the relay room's name and the sealing use it too. Changing it in one place alone would break
// those matches.
const Bytes phoneKey(32, 7);
const std::string phoneId = "5D1E0C2B-phone";
const double kLanTimeout = 3;

// A request reaches rig_'s server by one of two ways: through gate_ as plain local traffic, or
// sealed to relay_, whose handler relayed() opens it and passes it to relayDispatch(). Because
// both ways end at the same server, a nonce used on one is known on the other, which the
// lost-reply test depends on.
class ControlRoutingTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, not as listed here: rig_ must stand
    // before gate_, which needs its port, and ca_ before relay_, which takes its address.
    ControlRoutingTest()
        : rig_(false), gate_(rig_.server->port()), ca_(test::TestCA::make(test::freshFolder("routing-ca"))),
          relay_(&ca_) {
        // The pairing is put straight into the store, so tests start with a phone the server
        // already knows and need no pairing exchange.
        rig_.store->save(Pairing{phoneId, "Phone", Pairing::keyHashOf(phoneKey), 0}, phoneKey);
        relay_.route("/r/" + RelayKeys::room(phoneKey), [this](const FakeRequest& r, std::size_t) { return relayed(r); });
    }

    // How the relay answers: the computer's answer (empty function), or this.
    using Script = std::function<FakeReply(const Bytes& sealed)>;
    // Takes effect from the next relayed request. An empty Script brings back the server's own
    // answers. The lock is needed because relayed() copies script_ while a request is being
    // served.
    void relayAnswers(Script script) {
        std::lock_guard held(lock_);
        script_ = std::move(script);
    }
    // The outer HTTP status stays 200 and the given status travels inside the seal:
    // sealedStatus(409, ...) reads as the computer's refusal, whereas a bare 404 from a script is
    // the relay's own. The reply is sealed against the request's bytes, so it has to be made anew
    // for each request.
    static Script sealedStatus(int status, std::string body) {
        return [status, body](const Bytes& sealed) {
            return FakeReply{200, {}, textOf(RelaySeal::sealReply(RelayReply::make(status, body), phoneKey, sealed))};
        };
    }

    // Passing the test CA's certificate is what lets the client accept relay_'s TLS; the case that
    // leaves it out gets a transport failure instead.
    std::shared_ptr<RelayClient> relayClient() const {
        return std::make_shared<RelayClient>(relay_.origin(), phoneKey, 60, ca_.certificate());
    }
    // The clock handed over is the real one plus offset_, so a test can jump ahead in time without
    // sleeping. The lambda holds this, so a client must not outlive the fixture.
    std::unique_ptr<ControlClient> client(std::string base, std::shared_ptr<const RelayClient> relay,
                                          std::optional<std::string> pin = std::nullopt) {
        // A local attempt beside the relay is given up after 3 s (8 s in use):
        // no check here times it, and the swallowed replies wait it out.
        return std::make_unique<ControlClient>(std::move(base), phoneId, "Phone", phoneKey, std::move(pin),
                                               std::move(relay), [this] { return wall_->wall() + offset_.load(); },
                                               kLanTimeout);
    }
    std::unique_ptr<ControlClient> client() { return client(gate_.base(), relayClient()); }

    // Returns a copy made under the lock, so a test can go through it while further requests
    // arrive.
    std::vector<RelayRequest> relayedRequests() const {
        std::lock_guard held(lock_);
        return seen_;
    }

    test::LogLines log_;
    test::ServerRig rig_;
    LoopbackGate gate_;
    test::TestCA ca_;
    test::FakeService relay_;
    // In seconds, added to the wall clock. It is atomic since the test sets it while a client may
    // read the clock on another thread.
    std::atomic<double> offset_{0};

private:
    // Opens the sealed request, records it, then answers by the script if one is set, or else by
    // the real server. Recording comes first, so requests that a script refuses are counted as
    // well.
    FakeReply relayed(const FakeRequest& r) {
        Bytes sealed = toBytes(r.body);
        RelayRequest request = RelaySeal::openRequest(sealed, phoneKey);
        Script script;
        {
            // Held just for the record and the copy of the script. Keeping it through the wait
            // below would make relayedRequests() and relayAnswers() block for as long as the
            // server takes.
            std::lock_guard held(lock_);
            seen_.push_back(request);
            script = script_;
        }
        if (script) return script(sealed);
        // The promise is shared with the callback so that an answer coming after the 30 s wait has
        // ended still finds it alive. It also keeps the lambda copyable, which std::function
        // requires.
        auto answered = std::make_shared<std::promise<ControlServer::Answer>>();
        auto answer = answered->get_future();
        rig_.server->relayDispatch(request.m, request.p, request.h, request.body().value_or(""),
                                   [answered](ControlServer::Answer a) { answered->set_value(std::move(a)); });
        // This 504 is not sealed, so the client sees a failing relay rather than an answer from
        // the computer.
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return FakeReply::withStatus(504);
        ControlServer::Answer a = answer.get();
        return sealedStatus(a.status, a.body)(sealed);
    }

    std::shared_ptr<Clock> wall_ = Clock::system();
    mutable std::mutex lock_;
    Script script_;
    std::vector<RelayRequest> seen_;
};

std::string seekBody() { return *ControlCodec::encode(ControlRequest::fresh(ControlRequest::Command::Seek{5})); }

TEST_F(ControlRoutingTest, WithoutARelayALocalFailureIsTheAnswerItself) {
    auto phone = client(gate_.base(), nullptr);
    gate_.setMode(Gate::refuse);
    try {
        whileLooping([&] { return phone->state(); });
        // Reached when the call returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no failure";
    } catch (const ControlClientError& e) {
        EXPECT_EQ(e.kind, ControlClientError::Kind::transport) << e.what();
        EXPECT_TRUE(ControlClient::isLANUnreachable(e)) << e.what();
    }
    EXPECT_EQ(phone->lastRoute(), std::nullopt);
    gate_.setMode(Gate::pass);
    EXPECT_EQ(whileLooping([&] { return phone->state(); }).note, "state");
    EXPECT_EQ(phone->lastRoute(), ControlRoute::lan);
    // The fixture's relay is running, but this client was given none, so neither the failure nor
    // the later success may touch it.
    EXPECT_EQ(relay_.count(), 0u);
}

TEST_F(ControlRoutingTest, ASilentLocalNetworkHandsTheSameSignatureToTheRelayAndOpensTheWindow) {
    test::FakeService silent;
    // The request is recorded but no reply comes, so the local attempt has to run into its
    // timeout. The real server never sees this copy, which is why the relayed one is answered as a
    // new command and not as a replay.
    silent.route("/control/v1", FakeReply{200, {}, {}, 0, true});
    auto phone = client(silent.origin(), relayClient());
    phone->setAttemptTag("tap-1");

    EXPECT_EQ(whileLooping([&] { return phone->send(ControlRequest::Command::Seek{5}); }).note, "seek");
    EXPECT_EQ(phone->lastRoute(), ControlRoute::relay);
    EXPECT_EQ(phone->lastRouteNote(), std::nullopt);
    ASSERT_EQ(silent.requests().size(), 1u);
    ASSERT_EQ(relayedRequests().size(), 1u);
    const FakeRequest local = silent.requests()[0];
    const RelayRequest relayed = relayedRequests()[0];
    // Equal nonce and signature show that the relay copy is the same signed request and not a
    // second one. That lets the server recognise it as a duplicate if the local copy did arrive.
    for (const std::string name : {"x-orlen-device", "x-orlen-ts", "x-orlen-nonce", "x-orlen-sig", "x-orlen-attempt"}) {
        ASSERT_TRUE(relayed.h.contains(name)) << name;
        EXPECT_EQ(local.header(name), relayed.h.at(name)) << name;
    }
    EXPECT_TRUE(log_.hasStarting("local network failed for POST /control/v1 (",
                                 "); trying the relay with the same signed request"));

    // The relay goes first for 120 s: the local server hears nothing more.
    EXPECT_TRUE(phone->prefersRelay());
    EXPECT_EQ(whileLooping([&] { return phone->state(); }).note, "state");
    EXPECT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(phone->lastRoute(), ControlRoute::relay);
    EXPECT_TRUE(phone->prefersRelay());
    // The window was opened with the offset at 0, so 115 lies inside its 120 s and 125 beyond it.
    // Real time spent in the test counts too, which leaves about 5 s of slack before the first
    // check would fail.
    offset_ = 115;
    EXPECT_TRUE(phone->prefersRelay());
    offset_ = 125;
    EXPECT_FALSE(phone->prefersRelay());
    // With the clock moved back, elapsed time no longer accounts for a false; lanSeen() has to end
    // the preference.
    offset_ = 0;
    phone->lanSeen();
    EXPECT_FALSE(phone->prefersRelay());
}

TEST_F(ControlRoutingTest, InsideTheWindowARelayRefusalFallsBackAndAnUnopenableReplyDoesNot) {
    auto phone = client();
    // A refused local connection followed by a relayed answer is what opens the window, and the
    // cases below need it open.
    gate_.setMode(Gate::refuse);
    EXPECT_EQ(whileLooping([&] { return phone->state(); }).note, "state");
    EXPECT_EQ(phone->lastRoute(), ControlRoute::relay);
    ASSERT_TRUE(phone->prefersRelay());

    // The relay refuses: the local network answers and closes the window.
    relayAnswers([](const Bytes&) { return FakeReply::json("{\"error\":\"no_mac\"}", 404); });
    gate_.setMode(Gate::pass);
    EXPECT_EQ(whileLooping([&] { return phone->state(); }).note, "state");
    EXPECT_EQ(phone->lastRoute(), ControlRoute::lan);
    EXPECT_FALSE(phone->prefersRelay());

    // Open again; a reply that does not open is the failure, the local
    // network is not asked.
    relayAnswers({});
    // The local answer above closed the window, so it is opened a second time, now with the relay
    // passing requests on again.
    gate_.setMode(Gate::refuse);
    whileLooping([&] { return phone->state(); });
    ASSERT_TRUE(phone->prefersRelay());
    relayAnswers([](const Bytes&) { return FakeReply{200, {}, "not sealed for this request at all"}; });
    // Counted before the call: an unchanged number afterwards means that no local connection was
    // even tried.
    const std::size_t accepted = gate_.accepted();
    try {
        whileLooping([&] { return phone->state(); });
        ADD_FAILURE() << "an unopenable reply was taken";
    } catch (const RelayError& e) {
        EXPECT_EQ(e, RelayError::unopenable());
    }
    EXPECT_EQ(gate_.accepted(), accepted);
}

TEST_F(ControlRoutingTest, ALostLocalReplyIsToldFromAFailure) {
    // The command reaches the computer, its reply is swallowed; the relay
    // copy is refused as a replay.
    auto phone = client();
    gate_.setMode(Gate::dropReply);
    // Sent from another thread because this one has to turn the main loop, where the server's
    // handler gets the command.
    auto sent = std::async(std::launch::async, [&] { return phone->send(ControlRequest::Command::Seek{5}); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return rig_.probe->count() == 1; }, 30));
    // The gate is opened once the handler has the command, so the state read that send() makes
    // afterwards can go through locally.
    gate_.setMode(Gate::pass);
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::loopWaitCeiling));
    ControlState state = sent.get();
    // The answer is put together from two sources: the note says the press was delivered, and the
    // channel comes from the state read that followed.
    EXPECT_EQ(state.note, ControlClient::deliveredNote);
    EXPECT_EQ(state.channel, "netflix");
    // One seek and one state read make 2. The relay copy of the seek is refused for its used nonce
    // before it reaches the handler; otherwise this would be 3.
    ASSERT_EQ(rig_.probe->count(), 2u);  // the press once, then the state read
    EXPECT_EQ(rig_.probe->seen[0].cmd.name(), "seek");
    auto relayed = relayedRequests();
    ASSERT_EQ(relayed.size(), 1u);  // the command's copy; the state read went locally
    EXPECT_EQ(relayed[0].p, "/control/v1");
    EXPECT_FALSE(phone->prefersRelay());

    // The routing answer itself carries the note.
    gate_.setMode(Gate::dropReply);
    // routed() makes no state read of its own, so the raw 409 shows. It came by the relay, yet the
    // window stays shut: a replay refusal proves that the local copy arrived.
    ControlClient::Result answer = whileLooping([&] { return phone->routed("POST", "/control/v1", seekBody()); });
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(phone->lastRoute(), ControlRoute::relay);
    EXPECT_EQ(phone->lastRouteNote(), ControlClient::lostReplyNote);
    EXPECT_FALSE(phone->prefersRelay());
}

TEST_F(ControlRoutingTest, RepeatedReplayAnswersAreNotTakenForDelivery) {
    // Every relay answer is 409: state() asks once more with a new nonce and
    // then fails; send() still reports the press as delivered.
    auto phone = client();
    // Nothing gets through locally here, so each 409 comes from the script and none reflects an
    // earlier delivery.
    gate_.setMode(Gate::refuse);
    relayAnswers(sealedStatus(409, "{\"error\":\"replayed_nonce\"}"));
    try {
        whileLooping([&] { return phone->state(); });
        ADD_FAILURE() << "no failure";
    } catch (const ControlHTTPError& e) {
        EXPECT_EQ(e.status, 409);
        EXPECT_EQ(e.code, "replayed_nonce");
    }
    auto asked = relayedRequests();
    // The first 409 could mean that an earlier copy arrived, so one more try is made. A fresh
    // nonce cannot have been used before, so the second 409 is passed on as an error.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].h.at("x-orlen-nonce"), asked[1].h.at("x-orlen-nonce"));

    ControlState state = whileLooping([&] { return phone->send(ControlRequest::Command::Seek{5}); });
    EXPECT_EQ(state.note, ControlClient::deliveredNote);
    // The state read after the press is answered 409 too, so there is nothing to fill channel and
    // title with, and the note stands alone.
    EXPECT_EQ(state.channel, std::nullopt);
    EXPECT_EQ(state.title, std::nullopt);
}

TEST_F(ControlRoutingTest, BothRoutesDownGiveUnreachableWithTheRelaysCode) {
    gate_.setMode(Gate::refuse);
    struct Case {
        Script relay;
        bool trusted;
        std::optional<std::string> code;
    };
    // A 502 without a body gives "no_code", one whose JSON names an error gives that name, and a
    // relay that never got as far as an HTTP answer gives no code.
    const std::vector<Case> cases = {
        {[](const Bytes&) { return FakeReply::withStatus(502); }, true, "no_code"},
        {[](const Bytes&) { return FakeReply::json("{\"error\":\"busy\"}", 502); }, true, "busy"},
        {{}, false, std::nullopt},  // the relay's certificate is not trusted: a transport failure
    };
    for (const auto& c : cases) {
        relayAnswers(c.relay);
        auto relay = c.trusted ? relayClient() : std::make_shared<RelayClient>(relay_.origin(), phoneKey, 60);
        // A new client for each case, so that no window left open by the previous one changes
        // which route goes first.
        auto phone = client(gate_.base(), relay);
        for (int round = 0; round < 2; ++round) {  // local first, then relay first
            try {
                whileLooping([&] { return phone->state(); });
                ADD_FAILURE() << "no failure";
            } catch (const ControlClientError& e) {
                EXPECT_EQ(e.kind, ControlClientError::Kind::unreachable) << e.what();
                EXPECT_EQ(e.relayCode, c.code) << e.what();
                EXPECT_FALSE(e.lan.empty());
            }
            EXPECT_EQ(phone->lastRoute(), std::nullopt);
        }
    }
    EXPECT_TRUE(log_.hasStarting("relay also failed: "));
}

TEST_F(ControlRoutingTest, AServerWithAnotherCertificateCountsAsAbsent) {
    test::ServerRig stranger(true);
    // The pin is 64 times the letter a, which does not match the stranger's certificate. The
    // connection is given up before a request is sent, hence the zero count on the stranger's
    // handler.
    auto phone = client(stranger.base(), relayClient(), std::string(64, 'a'));
    EXPECT_EQ(whileLooping([&] { return phone->state(); }).note, "state");
    EXPECT_EQ(phone->lastRoute(), ControlRoute::relay);
    EXPECT_EQ(stranger.probe->count(), 0u);
    EXPECT_TRUE(phone->prefersRelay());
}

TEST_F(ControlRoutingTest, SignedOverridesReachTheVerifierAndRefusalsAreLoggedAlike) {
    auto phone = client(gate_.base(), nullptr);
    const std::string keyPrefix = Pairing::keyHashOf(phoneKey).substr(0, 8);
    ASSERT_EQ(phone->keyHash(), rig_.store->pairing(phoneId)->keyHash);
    auto call = [&](const ControlClient::SignedOverrides& o) {
        return whileLooping([&] { return phone->signedRequest("GET", "/control/v1/state", "", o); });
    };

    ControlClient::SignedOverrides stale;
    // Ten minutes in the past, enough to be refused as stale although the signature itself is made
    // with the right key.
    stale.timestamp = wholeSeconds(Clock::system()->wall()) - 600;
    auto answer = call(stale);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, R"({"error":"stale_timestamp"})");
    EXPECT_TRUE(log_.hasStarting("signed GET /control/v1/state refused 401: input ",
                                 ", key " + keyPrefix + ", body 0 B"));

    // A wrong signature: the client's input digest is the one the computer logs.
    log_.clear();
    // The log was cleared first, since the stale request's line also holds "refused 401: input "
    // and could be picked up by the search below.
    ControlClient::SignedOverrides forged;
    forged.signature = ControlBytes::base64URLEncoded(Bytes(32, 1));
    forged.nonce = "AAAAAAAAAAAAAAAAAAAAAA";
    EXPECT_EQ(call(forged).status, 401);
    std::string ours, theirs;
    for (const auto& line : log_.all()) {
        // The marker "refused 401: input " is 19 characters long and "; input " is 8, so each
        // substr starts right at the digest and takes its first 8 characters.
        if (auto at = line.find("refused 401: input "); at != std::string::npos) ours = line.substr(at + 19, 8);
        if (auto at = line.find("; input "); at != std::string::npos) theirs = line.substr(at + 8, 8);
    }
    // The length is checked as well, because two lines that were never found would leave two equal
    // empty strings.
    EXPECT_EQ(ours.size(), 8u);
    EXPECT_EQ(ours, theirs);

    // A nonce used once already is a replay; a stranger's device is unknown.
    ControlClient::SignedOverrides reused;
    reused.nonce = "BBBBBBBBBBBBBBBBBBBBBB";
    EXPECT_EQ(call(reused).status, 200);
    answer = call(reused);
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.body, R"({"error":"replayed_nonce"})");
    ControlClient::SignedOverrides stranger;
    stranger.device = "00000000-stranger";
    answer = call(stranger);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, R"({"error":"unknown_device"})");
    // Signed requests with overrides leave the route unset, even the one above that was answered
    // 200.
    EXPECT_EQ(phone->lastRoute(), std::nullopt);

    // Without a key of its own the line shows "-".
    log_.clear();
    ControlClient keyless(gate_.base(), phoneId, "Phone", std::nullopt, std::nullopt, nullptr, test::wallNow());
    // With neither a key of its own nor one in the overrides there is nothing to sign with, so the
    // call throws.
    EXPECT_THROW(keyless.signedRequest("GET", "/control/v1/state", "", ControlClient::SignedOverrides{}),
                 ControlClientError);
    ControlClient::SignedOverrides borrowed;
    // This key differs from the stored one, so the server answers 401. The logged line still shows
    // "-", as it names the client's own key and not the borrowed one.
    borrowed.key = Bytes(32, 8);
    EXPECT_EQ(whileLooping([&] { return keyless.signedRequest("GET", "/control/v1/state", "", borrowed); }).status, 401);
    EXPECT_TRUE(log_.hasStarting("signed GET /control/v1/state refused 401: input ", ", key -, body 0 B"));
}

// Every header the last request carried, as the receiving end read them
// (names in lower case), whichever route it took.
TEST_F(ControlRoutingTest, TheLastSentHeadersAreWhatTheOtherEndReceived) {
    // The map makes names comparable whatever their case; two that differ in case alone would
    // collapse into the later one. The cast matters because std::tolower is undefined for negative
    // values.
    auto lower = [](const ControlClient::Headers& headers) {
        std::map<std::string, std::string> out;
        for (const auto& [name, value] : headers) {
            std::string n = name;
            for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
            out[n] = value;
        }
        return out;
    };
    test::FakeService local;
    // One fake plays both parts: state reads are answered, while commands to /control/v1 are taken
    // and never answered. It checks no signature, so the made-up one below still gets its 200.
    local.route("/control/v1/state", FakeReply::json(R"({"note":"state"})"));
    local.route("/control/v1", FakeReply{200, {}, {}, 0, true});

    // Overrides and extra headers by the local network: exactly what arrived.
    auto phone = client(local.origin(), relayClient());
    phone->setAttemptTag("tap-2");
    ControlClient::SignedOverrides o;
    o.nonce = "Q2hvc2VuLW5vbmNlLTAx";
    o.signature = ControlBytes::base64URLEncoded(Bytes(32, 3));
    o.extra = {{"Origin", "https://example.invalid"}, {"X-Orlen-Device", "00000000-other"}};
    EXPECT_EQ(whileLooping([&] { return phone->signedRequest("GET", "/control/v1/state", "", o); }).status, 200);
    ASSERT_EQ(local.requests().size(), 1u);
    auto sent = lower(phone->lastSentHeaders());
    EXPECT_EQ(sent.at("x-orlen-nonce"), *o.nonce);
    EXPECT_EQ(sent.at("x-orlen-sig"), *o.signature);
    // The extra header replaced the client's own device header instead of being sent beside it.
    EXPECT_EQ(sent.at("x-orlen-device"), "00000000-other");
    EXPECT_EQ(sent.at("origin"), "https://example.invalid");
    for (const auto& [name, value] : sent) EXPECT_EQ(local.requests()[0].header(name), value) << name;

    // A press the silent local network swallowed, then the relay copy: the
    // record is the relay's, with the very signature the local copy had.
    whileLooping([&] { return phone->send(ControlRequest::Command::Seek{5}); });
    ASSERT_EQ(local.requests().size(), 2u);
    ASSERT_EQ(relayedRequests().size(), 1u);
    sent = lower(phone->lastSentHeaders());
    // This compares the whole maps, so a header missing on either side fails; the loop above
    // checks just from the record to the request.
    EXPECT_EQ(sent, relayedRequests()[0].h);
    EXPECT_EQ(sent.at("x-orlen-sig"), local.requests()[1].header("x-orlen-sig"));

    // No listener at all (port 1 on loopback): nothing was written and no
    // signature made, so none is shown.
    auto alone = client("http://127.0.0.1:1", nullptr);
    EXPECT_THROW(whileLooping([&] { return alone->state(); }), ControlClientError);
    sent = lower(alone->lastSentHeaders());
    EXPECT_EQ(sent.count("x-orlen-sig"), 0u);
    EXPECT_EQ(sent.at("content-type"), "application/json");
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// Pairing over TLS against a server whose pairing reply announces the
// fingerprint as `announce` makes it from the real one.
TEST(ControlClientTrust, TheAnnouncedFingerprintIsPinnedAsWrittenOrRefused) {
    // announce turns the certificate's real fingerprint into what the pairing reply will state, or
    // into nothing; pairs tells whether the phone may accept that.
    struct Case {
        std::function<std::optional<std::string>(std::string)> announce;
        bool pairs;
    };
    const std::vector<Case> cases = {
        {[](std::string real) {
             for (auto& c : real) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return std::optional(real);
         },
         true},
        {[](std::string) { return std::optional<std::string>(); }, false},
    };
    for (const auto& c : cases) {
        auto tls = std::make_shared<ControlTLS>(ControlTLS::identity(test::testIdentity().identity));
        auto store = std::make_shared<InMemoryPairingStore>();
        // The service asks this function for the fingerprint, so the announced value can differ
        // from the certificate that TLS really presents. Pairing and verifier share one store, so
        // a key saved by pairing is what later requests are checked against.
        auto pairing = std::make_shared<PairingService>(
            store, "Test Mac", [tls, announce = c.announce] { return announce(*tls->certFingerprint()); }, 60, test::wallNow());
        auto verifier = std::make_shared<RequestVerifier>(store, ControlLimits::timestampWindow,
                                                          ControlLimits::replayWindow, test::wallNow());
        // The handler replies with an empty state, which is why the state read after pairing is
        // expected to carry no note.
        ControlServer server(store, pairing, tls, {0, true}, verifier,
                             [](const ControlRequest&, ControlServer::Reply reply) { reply(ControlState{}); });
        server.start();
        // The scheme is in capitals on purpose of the check, as URL schemes ignore case. The phone
        // starts with neither key nor pin, so both must come from pairing.
        ControlClient phone("HTTPS://127.0.0.1:" + std::to_string(server.port()), "phone-t", "Phone", std::nullopt,
                            std::nullopt, nullptr, test::wallNow());
        PairingCode code = pairing->beginPairing();
        if (c.pairs) {
            phone.pair(code.digits);
            // The pin is kept in capitals just as announced, and the state read below still
            // passes, so comparing it with the certificate ignores case.
            EXPECT_EQ(phone.pinnedFingerprint(), c.announce(*tls->certFingerprint()));
            EXPECT_EQ(phone.keyHash(), store->pairing("phone-t")->keyHash);
            // Later connections to the same certificate still pass the pin.
            EXPECT_EQ(test::whileLooping([&] { return phone.state(); }).note, std::nullopt);
        } else {
            try {
                phone.pair(code.digits);
                ADD_FAILURE() << "paired without a fingerprint";
            } catch (const ControlClientError& e) {
                EXPECT_EQ(e.kind, ControlClientError::Kind::macDidNotPresentFingerprint);
            }
            // A refused pairing must leave nothing half done: neither a key that would count as
            // paired nor a pin.
            EXPECT_FALSE(phone.isPaired());
            EXPECT_FALSE(phone.pinnedFingerprint());
        }
    }
}

}  // namespace
}  // namespace orlen
