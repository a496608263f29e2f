// Relay costs, in one process on loopback:
//   relay_added_ms      p50 of a signed state read through the tests' relay
//                       (phone client -> relay -> this computer's link -> the
//                       control server) minus p50 of the same read made
//                       directly to the server, reads interleaved;
//   seal_open_16k_MBps  ("seal") opening sealed 16 KiB requests for a second
//                       of processor time, for the run script to set beside
//                       OpenSSL's own ChaCha20-Poly1305 speed (which also
//                       counts its own time, not the clock's).
// The phone's client keeps its connection to the relay between reads (the
// relay answers HTTP/1.1 keep-alive); the direct client opens a fresh TLS
// connection for every read, as it does in use.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ControlIdentity/IdentityStore.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "ControlNetwork/ControlServer.hpp"
#include "ControlNetwork/InMemoryPairingStore.hpp"
#include "ControlNetwork/RelayClient.hpp"
#include "ControlNetwork/RelayLink.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RelaySeal.hpp"
#include "MediaControl/RequestSigner.hpp"
#include "MediaControl/RequestVerifier.hpp"
#include "Platform/MainQueue.hpp"
#include "support/FakeRelay.hpp"
#include "support/WallNow.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double sealOpenMBps() {
    const Bytes key(32, 7);
    const std::string room = RelayKeys::room(key);
    const Bytes aad = RelaySeal::requestAAD(room);
    const Bytes plain(16384, 0x5a);
    const Bytes sealed = RelaySeal::seal(plain, key, aad, Bytes(RelaySeal::nonceBytes, 1));
    // Divided by the processor time this process spent, as `openssl speed`
    // divides by its user time unless asked for elapsed time: on a loaded
    // machine wall time would count the other programs' turns against us.
    std::size_t opened = 0;
    const std::clock_t start = std::clock();
    while (std::clock() - start < CLOCKS_PER_SEC) {
        for (int i = 0; i < 64; ++i) {
            auto out = RelaySeal::openText(sealed, key, aad);
            if (!out) return -1;
            opened += out->size();
        }
    }
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    return double(opened) / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "seal") {
        std::printf("seal_open_16k_MBps %.0f MB/s\n", sealOpenMBps());
        return 0;
    }
    if (argc != 3 || std::string(argv[1]) != "relay") {
        std::fprintf(stderr, "usage: bench_relay seal | bench_relay relay FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];

    auto ca = test::TestCA::make(folder / "ca");
    test::FakeRelay relay(ca, 30);
    const Bytes key(32, 3);
    const std::string device = "bench-phone-0001";

    MadeIdentity made = InMemoryIdentity::load(folder.string(), "Orlen Remote (bench)");
    auto store = std::make_shared<InMemoryPairingStore>();
    store->save(Pairing{device, "Bench", Pairing::keyHashOf(key), 0}, key);
    auto tls = std::make_shared<ControlTLS>(ControlTLS::identity(made.identity));
    auto pairing = std::make_shared<PairingService>(store, "Bench", [tls] { return tls->certFingerprint(); }, 60,
                                                    test::wallNow());
    auto verifier = std::make_shared<RequestVerifier>(store, ControlLimits::timestampWindow,
                                                      ControlLimits::replayWindow, test::wallNow());
    ControlServer server(store, pairing, tls, {0, true}, verifier, [](const ControlRequest&, ControlServer::Reply reply) {
        reply(ControlState("netflix", "A title of some length", 1234.5, false, "state", "bench-computer"));
    });
    server.start();

    RelayIO io(ca.certificate());
    auto link = RelayLink::make(io, relay.origin(), device, key,
                                [&server](const std::string& method, const std::string& path,
                                          const RelayLink::Headers& headers, const std::string& body,
                                          std::function<void(RelayLink::Answer)> done) {
                                    server.relayDispatch(method, path, headers, body, [done](ControlServer::Answer a) {
                                        done({a.status, std::move(a.body)});
                                    });
                                });
    link->start();
    // A second phone whose link answers at once, without the server: the
    // relay's own share of the time.
    const Bytes echoKey(32, 9);
    auto echo = RelayLink::make(io, relay.origin(), "bench-phone-echo", echoKey,
                                [](const std::string&, const std::string&, const RelayLink::Headers&,
                                   const std::string&, std::function<void(RelayLink::Answer)> done) {
                                    done({200, "{}"});
                                });
    echo->start();

    std::atomic<int> status = 0;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        if (!relay.waitFor([&] { return link->isConnected() && echo->isConnected(); }, 30)) {
            std::fprintf(stderr, "bench_relay: the link did not connect\n");
            status = 1;
        } else {
            ControlClient direct("https://127.0.0.1:" + std::to_string(server.port()), device, "Bench", key,
                                 std::nullopt, nullptr, test::wallNow());
            RelayClient phone(relay.origin(), key, 30, ca.certificate());
            RelayClient echoPhone(relay.origin(), echoKey, 30, ca.certificate());
            std::vector<double> viaDirect, viaRelay, viaEcho;
            const std::string path = "/control/v1/state";
            for (int round = 0; round < 220; ++round) {
                auto t0 = Steady::now();
                auto a = direct.signedRequest("GET", path, "");
                auto t1 = Steady::now();
                RequestSigner signer(device, key, test::wallNow());
                auto b = phone.exchange("GET", path, signer.headers("GET", path, ""), "");
                auto t2 = Steady::now();
                RequestSigner echoSigner("bench-phone-echo", echoKey, test::wallNow());
                auto c = echoPhone.exchange("GET", path, echoSigner.headers("GET", path, ""), "");
                auto t3 = Steady::now();
                if (a.status != 200 || b.status != 200 || c.status != 200) {
                    std::fprintf(stderr, "bench_relay: answers %d and %d\n", a.status, b.status);
                    status = 1;
                    break;
                }
                if (round < 20) continue;  // connections and caches settle
                viaDirect.push_back(ms(t1 - t0));
                viaRelay.push_back(ms(t2 - t1));
                viaEcho.push_back(ms(t3 - t2));
            }
            if (!status) {
                std::printf("direct_state_p50_ms %.2f ms\n", median(viaDirect));
                std::printf("relay_state_p50_ms %.2f ms\n", median(viaRelay));
                std::printf("relay_echo_p50_ms %.2f ms (the relay and the link alone)\n", median(viaEcho));
                std::printf("relay_added_ms %.2f ms (limit 3)\n", median(viaRelay) - median(viaDirect));
            }
        }
        finished = true;
    });
    MainQueue::runUntil([&] { return finished.load(); }, 600);
    worker.join();
    link->stop();
    echo->stop();
    server.stop();
    return status;
}
