// Two programs in one:
//
//   bench_control_server serve DIR
//     Runs a control server on 127.0.0.1 with a fresh P-256 identity (also
//     written to DIR/cert.pem and DIR/key.pem for the peer server) and 256
//     paired devices, answering state reads on the main loop; phones may pair
//     in account mode with the code 424242. Writes the port to DIR/port and
//     serves until SIGTERM. The control log goes to stderr and, a tenth of a
//     second's lines together, to the main loop, as the player's does.
//
//   bench_control_server load PORT PATH SECONDS THREADS RESUME LABEL [spread] [tls1.2]
//     Connects, handshakes, sends one signed GET and reads the answer to its
//     end, over and over from THREADS threads for SECONDS, with a fresh TLS
//     session each time (RESUME 0) or resuming the last one (RESUME 1). With
//     "spread" thread i connects from 127.0.0.(100 + i), so no address holds
//     more than the server's bound per address; with "tls1.2" it speaks
//     TLS 1.2 alone.
//     Prints "<LABEL>_rate <n> req/s", "<LABEL>_p50 <ms> ms",
//     "<LABEL>_p99 <ms> ms", "<LABEL>_resumed <percent> %" and
//     "<LABEL>_served <n> requests". Answers that are not 200 count as
//     failures and are printed as "<LABEL>_failed".
//
//   bench_control_server free-port
//     Prints a TCP port on 127.0.0.1 that the kernel hands out as free.
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glib-unix.h>
#include <glib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "ControlIdentity/IdentityStore.hpp"
#include "ControlNetwork/ControlServer.hpp"
#include "ControlNetwork/InMemoryPairingStore.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/RequestSigner.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"

using namespace orlen;

namespace {

constexpr int deviceCount = 256;  // each device's nonce record holds 4096

Bytes deviceKey(int i) { return Bytes(32, static_cast<std::uint8_t>(i)); }
std::string deviceId(int i) { return "bench-" + std::to_string(i); }

int serve(const std::string& dir) {
    MadeIdentity made = InMemoryIdentity::load(dir, "Orlen Remote (bench)");
    FILE* cert = std::fopen((dir + "/cert.pem").c_str(), "w");
    FILE* key = std::fopen((dir + "/key.pem").c_str(), "w");
    if (!cert || !key) return 2;
    PEM_write_X509(cert, made.identity->cert.get());
    PEM_write_PrivateKey(key, made.identity->key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(cert);
    std::fclose(key);

    // The control log as the player keeps it (RemoteActivity): each line to
    // the log (here stderr) at once and to the settings pane's newest lines
    // on the main loop, the lines of a tenth of a second in one turn.
    struct Recent {
        std::mutex lock;
        std::vector<std::string> waiting, shown;
        bool due = false;
    };
    auto recent = std::make_shared<Recent>();
    ControlLog::setSink([recent](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        {
            std::lock_guard held(recent->lock);
            recent->waiting.push_back(line);
            if (recent->due) return;
            recent->due = true;
        }
        MainQueue::afterCommon(0.1, [recent] {
            std::vector<std::string> lines;
            {
                std::lock_guard held(recent->lock);
                lines.swap(recent->waiting);
                recent->due = false;
            }
            recent->shown.insert(recent->shown.end(), lines.begin(), lines.end());
            if (recent->shown.size() > 40) recent->shown.erase(recent->shown.begin(), recent->shown.end() - 40);
        });
    });

    auto store = std::make_shared<InMemoryPairingStore>();
    for (int i = 0; i < deviceCount; ++i)
        store->save(Pairing{deviceId(i), "Bench", Pairing::keyHashOf(deviceKey(i)), 0}, deviceKey(i));
    auto tls = std::make_shared<ControlTLS>(ControlTLS::identity(made.identity));
    const RequestSigner::Now wallNow = [clock = Clock::system()] { return clock->wall(); };
    auto pairing = std::make_shared<PairingService>(store, "Bench", [tls] { return tls->certFingerprint(); }, 60, wallNow);
    // The flood benchmark's phones pair in account mode, which needs no window.
    pairing->setAccountCodes([] { return std::vector<std::string>{"424242"}; });
    auto verifier = std::make_shared<RequestVerifier>(store, ControlLimits::timestampWindow,
                                                      ControlLimits::replayWindow, wallNow);
    ControlServer server(store, pairing, tls, {0, true}, verifier,
                         [](const ControlRequest&, ControlServer::Reply reply) {
                             ControlState state("netflix", "A title of some length", 1234.5, false, "state", "bench-mac");
                             reply(state);
                         });
    server.start();
    AtomicFile::write(dir + "/port", std::to_string(server.port()));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}

struct Outcome {
    std::vector<double> latencies;  // ms
    long failed = 0;
    long resumed = 0;
};

void loadThread(int index, std::uint16_t port, const std::string& path, double seconds, bool resume, bool spread,
                bool tls12, Outcome& out) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (tls12) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    // The groups a phone offers, in its order (its key share is X25519's), whatever this
    // machine's own OpenSSL configuration prefers for its programs.
    SSL_CTX_set1_groups_list(ctx, "X25519:P-256:P-384:P-521");
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT);
    SSL_SESSION* session = nullptr;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int round = 0;
    char buffer[16384];
    const RequestSigner::Now now = [clock = Clock::system()] { return clock->wall(); };
    while (std::chrono::steady_clock::now() < end) {
        int device = (index * 61 + round++) % deviceCount;
        RequestSigner signer(deviceId(device), deviceKey(device), now);
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (auto& [name, value] : signer.headers("GET", path, "")) request += name + ": " + value + "\r\n";
        request += "\r\n";

        auto started = std::chrono::steady_clock::now();
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000u + 100u + static_cast<std::uint32_t>(index));  // 127.0.0.100...
        bool ok = (!spread || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0) &&
                  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (resume && session) SSL_set_session(ssl, session);
        ok = ok && SSL_connect(ssl) == 1;
        ok = ok && SSL_write(ssl, request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size());
        std::string answer;
        while (ok) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (ok && answer.starts_with("HTTP/1.1 200 ")) {
            out.latencies.push_back(ms);
            if (SSL_session_reused(ssl)) out.resumed += 1;
            if (resume) {
                SSL_SESSION* next = SSL_get1_session(ssl);
                if (next && SSL_SESSION_is_resumable(next)) {
                    if (session) SSL_SESSION_free(session);
                    session = next;
                } else if (next) {
                    SSL_SESSION_free(next);
                }
            }
        } else {
            out.failed += 1;
        }
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(fd);
    }
    if (session) SSL_SESSION_free(session);
    SSL_CTX_free(ctx);
}

int load(char** argv) {
    auto port = static_cast<std::uint16_t>(std::atoi(argv[0]));
    std::string path = argv[1];
    double seconds = std::atof(argv[2]);
    int threads = std::atoi(argv[3]);
    bool resume = std::atoi(argv[4]) != 0;
    std::string label = argv[5];
    bool spread = false, tls12 = false;
    for (char** flag = argv + 6; *flag; ++flag) {
        spread = spread || std::string(*flag) == "spread";
        tls12 = tls12 || std::string(*flag) == "tls1.2";
    }
    // A server that closes a connection is a failed request, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<Outcome> outcomes(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(loadThread, i, port, path, seconds, resume, spread, tls12,
                             std::ref(outcomes[static_cast<size_t>(i)]));
    for (auto& w : workers) w.join();
    Outcome all;
    for (auto& o : outcomes) {
        all.latencies.insert(all.latencies.end(), o.latencies.begin(), o.latencies.end());
        all.failed += o.failed;
        all.resumed += o.resumed;
    }
    std::sort(all.latencies.begin(), all.latencies.end());
    auto at = [&](double q) {
        if (all.latencies.empty()) return 0.0;
        return all.latencies[std::min(all.latencies.size() - 1, static_cast<size_t>(q * all.latencies.size()))];
    };
    double n = static_cast<double>(all.latencies.size());
    std::printf("%s_rate %.0f req/s\n", label.c_str(), n / seconds);
    std::printf("%s_p50 %.2f ms\n", label.c_str(), at(0.50));
    std::printf("%s_p99 %.2f ms\n", label.c_str(), at(0.99));
    std::printf("%s_resumed %.0f %%\n", label.c_str(), n > 0 ? 100.0 * static_cast<double>(all.resumed) / n : 0.0);
    std::printf("%s_served %zu requests\n", label.c_str(), all.latencies.size());
    if (all.failed) std::printf("%s_failed %ld requests\n", label.c_str(), all.failed);
    return 0;
}

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        std::perror("free-port");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(ntohs(a.sin_port)));
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0) return serve(argv[2]);
    if (argc >= 8 && argc <= 10 && std::strcmp(argv[1], "load") == 0) return load(argv + 2);
    if (argc == 2 && std::strcmp(argv[1], "free-port") == 0) return freePort();
    std::fprintf(stderr, "usage: bench_control_server serve DIR | load PORT PATH SECONDS THREADS RESUME LABEL [spread] [tls1.2] | free-port\n");
    return 2;
}
