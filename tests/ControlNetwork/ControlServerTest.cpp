// The control server end to end over real TLS on 127.0.0.1, driven by the
// project's phone-side client: pairing, signed commands and state reads, the
// routing table's refusals, the relay entry and the log lines.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sched.h>

#include <cmath>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

#include "ControlIdentity/X509.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/ControlSignature.hpp"
#include "MediaControl/RequestSigner.hpp"
#include "Platform/Clock.hpp"
#include "ServerFixture.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/WallNow.hpp"

namespace orlen {
namespace {

using test::LogLines;
using test::ServerRig;
using test::whileLooping;
using Result = ControlClient::Result;

std::unique_ptr<ControlClient> pairedClient(ServerRig& rig, const std::string& deviceId = "phone-1") {
    auto client = std::make_unique<ControlClient>(rig.base(), deviceId, "Test Phone", std::nullopt, std::nullopt, nullptr, test::wallNow());
    PairingCode code = rig.pairing->beginPairing();
    client->pair(code.digits);
    return client;
}

std::string commandBody(ControlRequest::Command command) { return *ControlCodec::encode(ControlRequest::fresh(command)); }

TEST(ControlServer, PairsThenAnswersSignedCommandsAndStateReads) {
    LogLines log;
    ServerRig rig;
    ControlClient client(rig.base(), "phone-1", "Test Phone", std::nullopt, std::nullopt, nullptr, test::wallNow());
    PairingCode code = rig.pairing->beginPairing();
    PairConfirmResponse paired = client.pair(code.digits);
    EXPECT_TRUE(paired.paired);
    EXPECT_EQ(paired.macName, "Test Mac");

    // The pin is the served certificate's fingerprint: SHA-256 of its DER, as sha256sum sees it.
    ASSERT_TRUE(rig.server->certFingerprint());
    EXPECT_EQ(client.pinnedFingerprint(), rig.server->certFingerprint());
    const Bytes& der = test::testIdentity().identity->certDER;
    std::filesystem::path derFile = test::freshFolder("der") / "cert.der";
    std::ofstream(derFile, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    auto sum = test::run({"/usr/bin/sha256sum", derFile.string()});
    EXPECT_EQ(sum.out.substr(0, 64), *rig.server->certFingerprint());
    EXPECT_EQ(X509::fingerprint(der), *rig.server->certFingerprint());

    EXPECT_EQ(rig.store->pairing("phone-1")->keyHash, client.keyHash());
    ControlState afterCommand = whileLooping([&] { return client.send(ControlRequest::Command::PlayPause{}); });
    EXPECT_EQ(afterCommand.note, "playPause");
    EXPECT_EQ(afterCommand.channel, "netflix");
    ControlState state = whileLooping([&] { return client.state(); });
    EXPECT_EQ(state.note, "state");
    EXPECT_EQ(rig.probe->count(), 2u);
    EXPECT_FALSE(rig.probe->offMainThread);

    EXPECT_TRUE(log.hasStarting("connection from 127.0.0.1:"));
    EXPECT_TRUE(log.hasStarting("request POST /pair/v1/start from 127.0.0.1:"));
    EXPECT_TRUE(log.hasStarting("paired device=phone-1 keyHash=" + client.keyHash()->substr(0, 12)));
    EXPECT_TRUE(log.hasStarting("accepted ControlRequest("));
    EXPECT_TRUE(log.hasStarting("request GET /control/v1/state from 127.0.0.1:"));
}

// With no event loops beside it (one core) the server thread runs every
// connection: pairing, signed requests, resumption and a handshake that
// fails all go as with the loops.
TEST(ControlServer, HandshakesTakenOnTheServerThread) {
    LogLines log;
    ControlServer::Options options(0, true);
    options.connectionThreads = 0;
    ServerRig rig(true, options);
    ControlClient client(rig.base(), "phone-1", "Test Phone", std::nullopt, std::nullopt, nullptr, test::wallNow());
    EXPECT_TRUE(client.pair(rig.pairing->beginPairing().digits).paired);
    EXPECT_EQ(whileLooping([&] { return client.send(ControlRequest::Command::PlayPause{}); }).note, "playPause");
    EXPECT_EQ(whileLooping([&] { return client.state(); }).note, "state");
    EXPECT_EQ(rig.probe->count(), 2u);

    std::string session = (test::freshFolder("inline-sclient") / "session.pem").string();
    const std::string first = test::sClient(rig.server->port(), "-sess_out " + session);
    EXPECT_NE(first.find("New, TLSv1.3"), std::string::npos) << first;
    EXPECT_NE(first.find("{\"error\":\"not_found\"}"), std::string::npos) << first;
    const std::string resumed = test::sClient(rig.server->port(), "-sess_in " + session);
    EXPECT_NE(resumed.find("Reused, TLSv1.3"), std::string::npos) << resumed;
    const std::string tls12 = test::sClient(rig.server->port(), "-tls1_2");
    EXPECT_NE(tls12.find("New, TLSv1.2"), std::string::npos) << tls12;

    log.clear();
    {
        test::RawConnection plain(rig.server->port(), false);
        ASSERT_TRUE(plain.send("GET /control/v1/state HTTP/1.1\r\n\r\n"));
        EXPECT_TRUE(plain.closedWithin(test::serverWaitCeiling));
    }
    EXPECT_TRUE(log.waitForStarting("connection ended before any request from 127.0.0.1:"));
}

// Connections run on three loops beside the server thread, each accepting
// from the same listening socket: phones signing at once are all answered,
// and stop() closes the listener for every loop (a loop still holding its
// descriptor would keep taking connections); a second start() serves again,
// on a port of its own.
TEST(ControlServer, ConnectionsOnSeveralLoopsAndAListenerThatStopsForAll) {
    ControlServer::Options options(0, true);
    options.connectionThreads = 3;
    // Six phones of one address, each connection's close still on its way
    // as the next opens: beyond the bound per address of a phone's own.
    options.maxSessionsPerAddress = options.maxSessions = 64;
    ServerRig rig(true, options);
    std::vector<std::unique_ptr<ControlClient>> phones;
    for (int i = 0; i < 6; ++i) phones.push_back(pairedClient(rig, "phone-" + std::to_string(i)));
    const int reads = whileLooping([&] {
        std::vector<std::future<int>> each;
        for (auto& phone : phones)
            each.push_back(std::async(std::launch::async, [&phone] {
                int answered = 0;
                for (int round = 0; round < 8; ++round) answered += phone->state().note == "state";
                return answered;
            }));
        int all = 0;
        for (auto& one : each) all += one.get();
        return all;
    });
    EXPECT_EQ(reads, 48);
    EXPECT_EQ(rig.probe->count(), 48u);

    const std::uint16_t port = rig.server->port();
    rig.server->stop();
    for (int attempt = 0; attempt < 8; ++attempt)
        EXPECT_FALSE(test::RawConnection(port, false).connected()) << "attempt " << attempt;

    rig.server->start();
    auto again = pairedClient(rig, "phone-again");
    EXPECT_EQ(whileLooping([&] { return again->state(); }).note, "state");
}

// One loop beside the server thread for each further core the process may
// run on, at most three, and none on a single core. Read on a thread of its
// own whose cores are narrowed, so the process keeps its own.
TEST(ControlServer, ConnectionLoopsSizedToTheCoresAndNoneOnOne) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 6; ++c)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    auto sizeOn = [&](std::size_t count) {
        std::size_t size = 99;
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < count; ++i) CPU_SET(cores[i], &some);
            if (sched_setaffinity(0, sizeof some, &some) == 0) size = ControlServer::defaultConnectionThreads();
        }).join();
        return size;
    };
    EXPECT_EQ(sizeOn(1), 0u);
    if (cores.size() >= 2) {
        EXPECT_EQ(sizeOn(2), 1u);
    }
    if (cores.size() >= 6) {
        EXPECT_EQ(sizeOn(6), 3u);
    }
}

TEST(ControlServer, SignatureCoversTheTargetWithItsQuery) {
    LogLines log;
    ServerRig rig;
    auto client = pairedClient(rig);
    Result withQuery = whileLooping([&] { return client->signedRequest("GET", "/control/v1/state?x=1", ""); });
    EXPECT_EQ(withQuery.status, 200);

    // Signed over the bare path but sent with a query: the query was not signed.
    RequestSigner signer("phone-1", *client->key(), test::wallNow());
    ControlClient::Headers headers;
    for (auto& [name, value] : signer.headers("GET", "/control/v1/state", "")) headers[name] = value;
    Result unsigned_ = client->raw("GET", "/control/v1/state?x=1", "", headers);
    EXPECT_EQ(unsigned_.status, 401);
    EXPECT_EQ(unsigned_.body, R"({"error":"bad_signature"})");
    EXPECT_TRUE(log.hasStarting("refused GET /control/v1/state?x=1: bad signature from phone-1"));
    // The routing and the request line still use the path alone.
    EXPECT_TRUE(log.hasStarting("request GET /control/v1/state from 127.0.0.1:"));
}

TEST(ControlServer, RoutingRefusals) {
    LogLines log;
    ServerRig rig;
    auto client = pairedClient(rig);
    std::string state = commandBody(ControlRequest::Command::State{});
    std::string padded = state.substr(0, state.size() - 1) + std::string(4096 - state.size(), ' ') + "}";
    ASSERT_EQ(padded.size(), 4096u);

    struct Case {
        const char* name;
        std::function<Result()> send;
        int status;
        std::string body;
        std::string line;  // a line the dispatcher writes, when it writes one
    };
    const Case cases[] = {
        {"GET on the command route", [&] { return client->signedRequest("GET", "/control/v1", ""); }, 405,
         R"({"error":"method_not_allowed"})", ""},
        {"POST on the state route", [&] { return client->signedRequest("POST", "/control/v1/state", state); }, 405,
         R"({"error":"method_not_allowed"})", ""},
        {"GET on a pairing route", [&] { return client->raw("GET", "/pair/v1/start", ""); }, 405,
         R"({"error":"method_not_allowed"})", ""},
        {"letter case", [&] { return client->signedRequest("POST", "/Control/v1", state); }, 404,
         R"({"error":"not_found"})", ""},
        {"trailing slash", [&] { return client->signedRequest("POST", "/control/v1/", state); }, 404,
         R"({"error":"not_found"})", ""},
        {"Origin before the signature", [&] { return client->signedRequest("POST", "/control/v1", state, {{"Origin", "https://evil.example"}}); },
         403, R"({"error":"browser_origin"})", "refused POST /control/v1: browser origin"},
        {"empty Referer", [&] { return client->raw("GET", "/nowhere", "", {{"Referer", ""}}); }, 403,
         R"({"error":"browser_origin"})", "refused GET /nowhere: browser origin"},
        {"4097 bytes", [&] { return client->signedRequest("POST", "/control/v1", padded + " "); }, 413,
         R"({"error":"body_too_large"})", "refused POST /control/v1: body 4097 bytes"},
        {"no signature", [&] { return client->raw("POST", "/control/v1", state); }, 401,
         R"({"error":"missing_signature"})", "refused POST /control/v1: missing signature headers"},
        {"not JSON", [&] { return client->signedRequest("POST", "/control/v1", "not json"); }, 400,
         R"({"error":"malformed"})", "refused POST /control/v1: malformed"},
        {"unknown command", [&] { return client->signedRequest("POST", "/control/v1", R"({"id":"0B1E0B1E-0000-4000-8000-000000000000","v":1,"cmd":"fly"})"); },
         400, R"({"error":"unknown_command"})", "refused POST /control/v1: unknown_command"},
        {"pairing body not JSON", [&] { return client->raw("POST", "/pair/v1/start", "{"); }, 400,
         R"({"error":"malformed"})", ""},
        {"replayed nonce", [&] {
             whileLooping([&] { return client->signedRequest("GET", "/control/v1/state", "", {}, std::nullopt, "n1"); });
             return client->signedRequest("GET", "/control/v1/state", "", {}, std::nullopt, "n1");
         }, 409, R"({"error":"replayed_nonce"})", "refused GET /control/v1/state: replayed nonce"},
    };
    for (const auto& c : cases) {
        log.clear();
        Result r = c.send();
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body, c.body) << c.name;
        if (!c.line.empty()) {
            EXPECT_TRUE(log.contains(c.line)) << c.name;
            continue;
        }
        for (const auto& line : log.all()) EXPECT_FALSE(line.starts_with("refused")) << c.name << ": " << line;
    }

    // 4096 bytes pass the gate and the signature.
    Result full = whileLooping([&] { return client->signedRequest("POST", "/control/v1", padded); });
    EXPECT_EQ(full.status, 200);

    ControlClient stranger(rig.base(), "stranger", "S", Bytes(32, 9), client->pinnedFingerprint(), nullptr, test::wallNow());
    Result unknown = stranger.signedRequest("GET", "/control/v1/state", "");
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body, R"({"error":"unknown_device"})");
}

TEST(ControlServer, AttemptTagsAndQuietPointerMoves) {
    LogLines log;
    ServerRig rig;
    auto client = pairedClient(rig);
    client->setAttemptTag("abcdefghijklmnop");
    whileLooping([&] { return client->send(ControlRequest::Command::Nav{"up"}); });
    EXPECT_TRUE(log.hasStarting("request POST /control/v1 from 127.0.0.1:"));
    EXPECT_TRUE(log.hasStarting("request POST /control/v1 from 127.0.0.1:", " attempt abcdefghijkl"));

    client->setAttemptTag("ptr-7");
    log.clear();
    whileLooping([&] { return client->send(ControlRequest::Command::Pointer{5, -3}); });
    for (const auto& line : log.all())
        EXPECT_FALSE(line.starts_with("request") || line.starts_with("accepted")) << line;
    log.clear();
    whileLooping([&] { return client->send(ControlRequest::Command::Click{"left"}); });
    EXPECT_FALSE(log.hasStarting("request "));
    EXPECT_TRUE(log.hasStarting("accepted ControlRequest("));
    // A state read is never quiet.
    log.clear();
    whileLooping([&] { return client->state(); });
    EXPECT_TRUE(log.hasStarting("accepted ControlRequest("));
}

TEST(ControlServer, RelayDispatch) {
    LogLines log;
    ServerRig rig;
    auto client = pairedClient(rig);
    auto relay = [&](std::string method, std::string path, ControlServer::Headers headers, std::string body) {
        std::promise<ControlServer::Answer> promise;
        auto future = promise.get_future();
        auto shared = std::make_shared<std::promise<ControlServer::Answer>>(std::move(promise));
        rig.server->relayDispatch(method, path, headers, body, [shared](ControlServer::Answer a) { shared->set_value(a); });
        EXPECT_TRUE(MainQueue::runUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            orlen::test::loopWaitCeiling));
        return future.get();
    };
    PairStartRequest start{ControlBytes::base64URLEncoded(Bytes(16, 1)), "relay-phone", "R"};
    EXPECT_EQ(relay("post", "/pair/v1/start", {}, start.toJson().dump()),
              (ControlServer::Answer{404, R"({"error":"not_found"})"}));
    EXPECT_TRUE(log.contains("refused POST /pair/v1/start from relay: pairing is local only"));
    EXPECT_EQ(relay("GET", "/pair/v1/start", {}, ""), (ControlServer::Answer{405, R"({"error":"method_not_allowed"})"}));

    // Mixed-case names verify as over TLS; the log names the relay.
    std::string body = commandBody(ControlRequest::Command::Sidebar{});
    RequestSigner signer("phone-1", *client->key(), test::wallNow());
    ControlServer::Headers headers;
    for (auto& [name, value] : signer.headers("POST", "/control/v1", body)) {
        std::string mixed = name;
        mixed[0] = 'x';
        headers[mixed] = value;
    }
    ControlServer::Answer answer = relay("POST", "/control/v1", headers, body);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(ControlCodec::decodeState(answer.body)->note, "sidebar");
    EXPECT_TRUE(log.contains("request POST /control/v1 from relay"));
    EXPECT_TRUE(log.hasStarting("accepted ", " by relay"));
    EXPECT_EQ(relay("POST", "/control/v1", headers, std::string(4097, ' ')).status, 413);
}

TEST(ControlServer, HandlerRunsOnTheMainLoopWithoutHoldingTheServer) {
    ServerRig rig;
    auto client = pairedClient(rig);
    std::mutex held;
    std::vector<ControlServer::Reply> waiting;
    rig.probe->answer = [&](const ControlRequest&, ControlServer::Reply reply) {
        std::lock_guard g(held);
        waiting.push_back(std::move(reply));
    };
    auto slow = std::async(std::launch::async, [&] { return client->state(); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return rig.probe->count() == 1; }, test::serverWaitCeiling));
    // While the handler holds its reply, other requests are answered.
    EXPECT_EQ(client->raw("GET", "/elsewhere", "").status, 404);
    ControlState late;
    late.title = "late";
    {
        std::lock_guard g(held);
        waiting.front()(late);
        waiting.front()(ControlState{});  // a second reply changes nothing
    }
    EXPECT_EQ(slow.get().title, "late");
}

TEST(ControlServer, StateThatCannotBeEncodedIsA500) {
    ServerRig rig;
    auto client = pairedClient(rig);
    rig.probe->answer = [](const ControlRequest&, ControlServer::Reply reply) {
        ControlState state;
        state.title = std::string("bad \xff text");
        reply(state);
    };
    Result r = whileLooping([&] { return client->signedRequest("GET", "/control/v1/state", ""); });
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, R"({"error":"internal"})");
}

TEST(ControlServer, DefaultVerifierRefusesRequestsSignedBeforeTheServerWasMade) {
    ServerRig rig(true, {0, true}, false);
    double made = std::floor(Clock::system()->wall());
    rig.server->start();
    auto client = pairedClient(rig);
    auto ts = static_cast<std::int64_t>(made);
    Result early = client->signedRequest("GET", "/control/v1/state", "", {}, ts - 2);
    EXPECT_EQ(early.status, 401);
    EXPECT_EQ(early.body, R"({"error":"stale_timestamp"})");
    EXPECT_EQ(whileLooping([&] { return client->signedRequest("GET", "/control/v1/state", "", {}, ts); }).status, 200);
}

TEST(ControlServer, PinnedClientRefusesAnotherCertificate) {
    LogLines log;
    ServerRig rig;
    std::string wrongPin(64, 'a');
    ControlClient client(rig.base(), "phone-1", "P", Bytes(32, 1), wrongPin, nullptr, test::wallNow());
    try {
        client.raw("GET", "/control/v1/state", "");
        ADD_FAILURE() << "connected despite the pin";
    } catch (const ControlClientError& e) {
        EXPECT_EQ(e.kind, ControlClientError::Kind::certificateMismatch);
        EXPECT_EQ(e.expected, wrongPin);
        EXPECT_EQ(e.presented, *rig.server->certFingerprint());
    }
    EXPECT_EQ(client.lastSeenFingerprint(), rig.server->certFingerprint());
    EXPECT_TRUE(log.contains("refused connection: certificate fingerprint mismatch (pinned aaaaaaaa, presented " +
                             rig.server->certFingerprint()->substr(0, 8) + ")"));
    EXPECT_TRUE(rig.server->certFingerprint()->find_first_not_of("0123456789abcdef") == std::string::npos);
}

// A TLS 1.2 handshake with the client offering only `suites` and `groups`
// (in its order of preference): the suite and the key exchange's group the
// server chose, both empty when the handshake failed.
struct TLS12Choice {
    std::string suite, group;
};
TLS12Choice tls12Chosen(std::uint16_t port, const char* suites, const char* groups = "P-256:X25519") {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    if (SSL_CTX_set_cipher_list(ctx.get(), suites) != 1) return {"client refused " + std::string(suites), ""};
    if (SSL_CTX_set1_groups_list(ctx.get(), groups) != 1) return {"client refused " + std::string(groups), ""};
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    TLS12Choice chosen;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
        SSL_set_fd(ssl.get(), fd);
        if (SSL_connect(ssl.get()) == 1) {
            chosen.suite = SSL_get_cipher_name(ssl.get());
            EVP_PKEY* share = nullptr;
            if (SSL_get_peer_tmp_key(ssl.get(), &share) == 1 && share) {
                char name[64] = "";
                std::size_t length = 0;
                if (EVP_PKEY_get_id(share) == EVP_PKEY_X25519)
                    chosen.group = "X25519";
                else if (EVP_PKEY_get_group_name(share, name, sizeof name, &length) == 1)
                    chosen.group = name;
                EVP_PKEY_free(share);
            }
        }
    }
    ::close(fd);
    return chosen;
}

// Under TLS 1.2 the server speaks the forward-secret AEAD suites alone: a
// client offering nothing but CBC suites is refused at the handshake.
// What a TLS 1.2 client offers and what the server should choose of it.
struct Offer {
    const char* offered;
    const char* chosen;  // empty: refused
};

TEST(ControlServer, TLS12SpeaksOnlyAEADSuites) {
    ServerRig rig;
    const Offer cases[] = {
        {"ECDHE-ECDSA-AES128-SHA", ""},
        {"ECDHE-ECDSA-AES256-SHA", ""},
        {"ECDHE-ECDSA-AES128-SHA256", ""},
        {"ECDHE-ECDSA-AES256-SHA384", ""},
        {"ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384", ""},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES128-GCM-SHA256"},
        {"ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384"},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-ECDSA-CHACHA20-POLY1305"},
        {"ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384"},
    };
    for (const Offer& c : cases) EXPECT_EQ(tls12Chosen(rig.server->port(), c.offered).suite, c.chosen) << c.offered;
}

// The key exchange's group is the server's choice under TLS 1.2: X25519
// (the cheapest) whenever the client offers it, whatever the client or this
// machine's OpenSSL configuration put first; P-256 next for a client without
// it (which a client must offer for the P-256 certificate in any case).
TEST(ControlServer, TLS12KeyExchangeTakesX25519First) {
    ServerRig rig;
    const Offer cases[] = {
        {"P-384:P-521:P-256:X25519", "X25519"},
        {"P-256:X25519", "X25519"},
        {"P-384:P-521:P-256", "prime256v1"},
    };
    for (const Offer& c : cases)
        EXPECT_EQ(tls12Chosen(rig.server->port(), "ECDHE-ECDSA-AES128-GCM-SHA256", c.offered).group, c.chosen)
            << c.offered;
}

TEST(ControlServer, WrongCodeAndLockOutOverTheWire) {
    ServerRig rig;
    PairingCode code = rig.pairing->beginPairing();
    std::string wrong = code.digits == "000000" ? "000001" : "000000";
    ControlClient client(rig.base(), "phone-1", "P", std::nullopt, std::nullopt, nullptr, test::wallNow());
    for (int i = 1; i <= 3; ++i) {
        try {
            client.pair(wrong);
            ADD_FAILURE();
        } catch (const ControlHTTPError& e) {
            EXPECT_EQ(e.status, i < 3 ? 401 : 429);
            EXPECT_EQ(e.code, i < 3 ? "pairing_refused" : "pairing_locked");
        }
    }
    EXPECT_FALSE(client.isPaired());
}

// A phone that gives up on a held command and leaves: the answer that comes
// after meets a connection whose other end is gone (the TLS write once raised
// SIGPIPE and ended the whole process). Each round holds one press.
TEST(ControlServer, AnAnswerAfterThePhoneLeftEndsOnlyThatConnection) {
    ServerRig rig;
    auto client = pairedClient(rig);
    std::mutex held;
    std::vector<ControlServer::Reply> waiting;
    rig.probe->answer = [&](const ControlRequest& request, ControlServer::Reply reply) {
        if (std::holds_alternative<ControlRequest::Command::State>(request.cmd.value)) return reply(ControlState{});
        std::lock_guard g(held);
        waiting.push_back(std::move(reply));
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string body = commandBody(ControlRequest::Command::Seek{5});
        ControlClient::Headers headers;
        for (auto& [name, value] : RequestSigner("phone-1", *client->key(), test::wallNow()).headers("POST", "/control/v1", body))
            headers[name] = value;
        // The phone's time-out closes its connection while the press is held.
        auto gaveUp = std::async(std::launch::async, [&] {
            try {
                client->raw("POST", "/control/v1", body, headers, 0.5);
                return false;
            } catch (const ControlClientError&) {
                return true;
            }
        });
        ASSERT_TRUE(MainQueue::runUntil([&] { return gaveUp.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::serverWaitCeiling));
        ASSERT_TRUE(gaveUp.get());
        {
            std::lock_guard g(held);
            ASSERT_EQ(waiting.size(), 1u);
            waiting.front()(ControlState{});
            waiting.clear();
        }
        // The server goes on serving (the answer went first on its thread).
        EXPECT_EQ(whileLooping([&] { return client->signedRequest("GET", "/control/v1/state", "").status; }), 200);
    }
}

TEST(ControlServer, ReplyAfterTheServerIsGoneIsDropped) {
    ControlServer::Reply kept;
    {
        ServerRig rig;
        auto client = pairedClient(rig);
        rig.probe->answer = [&](const ControlRequest&, ControlServer::Reply reply) { kept = std::move(reply); };
        auto pending = std::async(std::launch::async, [&] {
            try {
                return client->signedRequest("GET", "/control/v1/state", "").status;
            } catch (const ControlClientError&) {
                return -1;
            }
        });
        ASSERT_TRUE(MainQueue::runUntil([&] { return bool(kept); }, test::serverWaitCeiling));
        rig.server.reset();
        EXPECT_NE(pending.get(), 200);
    }
    kept(ControlState{});  // nothing to answer on, nothing breaks
    ASSERT_TRUE(test::drainPosted());
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

TEST(ControlServerPlain, PairingOverPlainHTTPPinsNothing) {
    test::ServerRig rig(false);
    EXPECT_FALSE(rig.server->certFingerprint());
    ControlClient client(rig.base(), "phone-1", "P", std::nullopt, std::nullopt, nullptr, test::wallNow());
    PairingCode code = rig.pairing->beginPairing();
    EXPECT_TRUE(client.pair(code.digits).paired);
    EXPECT_FALSE(client.pinnedFingerprint());
    EXPECT_EQ(test::whileLooping([&] { return client.state(); }).note, "state");
    // The start answer leaves the fingerprint out altogether.
    ControlClient::Result started = client.raw("POST", "/pair/v1/start", PairStartRequest{ControlBytes::base64URLEncoded(Bytes(8, 1)), "x", "y"}.toJson().dump());
    EXPECT_EQ(started.status, 200);
    EXPECT_EQ(started.body.find("certFingerprint"), std::string::npos);
}

}  // namespace
}  // namespace orlen
