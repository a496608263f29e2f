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
//                             [warmup=S] [watch=PID,...] [cores=LIST]
//     Connects, handshakes, sends one signed GET and reads the answer to its
//     end, over and over from THREADS threads, with a fresh TLS session each
//     time (RESUME 0) or resuming the last one (RESUME 1); the figures are
//     those of the SECONDS after a warm-up of S seconds (none unless given):
//     answers that end inside that window. With "spread" thread i connects
//     from 127.0.0.(100 + i), so no address holds more than the server's
//     bound per address; with "tls1.2" it speaks TLS 1.2 alone.
//     Prints "<LABEL>_rate <n> req/s", "<LABEL>_p50 <ms> ms",
//     "<LABEL>_p99 <ms> ms", "<LABEL>_resumed <percent> %" and
//     "<LABEL>_served <n> requests". An answer counts when it is a 200 whose
//     body is as long as its Content-Length says; anything else (a refused
//     connect, a failed handshake, a cut or other answer), over the whole run,
//     is printed as "<LABEL>_failed".
//     With "watch" (the server's processes, its main one first) it also
//     prints, over the window, "<LABEL>_cpu_cores" (their CPU time by the
//     window's length), "<LABEL>_cpu_us_per_handshake",
//     "<LABEL>_switches_per_handshake" (all their threads) and
//     "<LABEL>_main_switches_per_handshake" (the main one's main thread);
//     with "cores" (the cores the server runs on) "<LABEL>_cores_idle" and
//     "<LABEL>_cores_to_others" (their time idle, and busy with anything but
//     the watched processes, in cores).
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
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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
#include "ControlNetwork/ControlTLS.hpp"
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
    struct Done {
        std::chrono::steady_clock::time_point at;  // the answer's end
        double ms;                                 // from the connect
    };
    std::vector<Done> answered;
    long failed = 0;
    long resumed = 0;
};

// A complete answer: "HTTP/1.1 200 ", then a head that ends and a body of
// exactly its Content-Length. A status line alone (the connection cut mid-answer)
// is a failure.
bool completeAnswer(const std::string& answer) {
    if (!answer.starts_with("HTTP/1.1 200 ")) return false;
    auto headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::string head = answer.substr(0, headEnd + 2);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    auto at = head.find("\r\ncontent-length:");
    if (at == std::string::npos) return false;
    long length = std::atol(head.c_str() + at + std::strlen("\r\ncontent-length:"));
    return length > 0 && answer.size() - (headEnd + 4) == static_cast<std::size_t>(length);
}

// Each client thread works in a library context of its own (`library`,
// which outlives the thread), as a phone is a process of its own: threads
// that share one take OpenSSL 3's locks in turn at every look-up (decoding
// the server's key above all), which cost the clients most of their time
// and left them too slow to keep the servers' cores busy.
void loadThread(int index, std::uint16_t port, const std::string& path, const std::atomic<bool>& stop, bool resume,
                bool spread, bool tls12, OSSL_LIB_CTX* library, Outcome& out) {
    SSL_CTX* ctx = SSL_CTX_new_ex(library, nullptr, TLS_client_method());
    if (tls12) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    // The groups a phone offers, in its order (its key share is X25519's), whatever this
    // machine's own OpenSSL configuration prefers for its programs.
    SSL_CTX_set1_groups_list(ctx, "X25519:P-256:P-384:P-521");
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT);
    SSL_SESSION* session = nullptr;
    int round = 0;
    char buffer[16384];
    const RequestSigner::Now now = [clock = Clock::system()] { return clock->wall(); };
    while (!stop.load(std::memory_order_relaxed)) {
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
        auto ended = std::chrono::steady_clock::now();
        if (ok && completeAnswer(answer)) {
            out.answered.push_back({ended, std::chrono::duration<double, std::milli>(ended - started).count()});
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

// What the watched server processes have used at one moment: CPU time
// (ticks, all threads), context switches (all threads), those of the first
// process's main thread, and the ticks its cores spent busy and idle.
struct Usage {
    std::chrono::steady_clock::time_point at;
    long cpu = 0;
    long switches = 0;
    long mainSwitches = 0;
    long coresBusy = 0;
    long coresIdle = 0;
};

long switchesOf(const std::string& status) {
    std::ifstream in(status);
    long total = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
            total += std::atol(line.c_str() + line.find(':') + 1);
    return total;
}

// "0-1,4" as {0, 1, 4}.
std::vector<int> coreList(const std::string& text) {
    std::vector<int> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find(',', from);
        std::string part = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
        auto dash = part.find('-');
        int first = std::atoi(part.c_str());
        int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int c = first; c <= last; ++c) out.push_back(c);
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return out;
}

Usage usageOf(const std::vector<int>& pids, const std::vector<int>& cores) {
    Usage u;
    u.at = std::chrono::steady_clock::now();
    for (int pid : pids) {
        std::string dir = "/proc/" + std::to_string(pid);
        std::ifstream stat(dir + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::vector<std::string> fields;
        std::string field;
        for (char c : text.substr(close + 2)) {
            if (c == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        if (fields.size() > 12) u.cpu += std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(dir + "/task", error))
            u.switches += switchesOf(task.path().string() + "/status");
        if (pid == pids.front()) u.mainSwitches = switchesOf(dir + "/task/" + std::to_string(pid) + "/status");
    }
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (!line.starts_with("cpu") || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
        int core = std::atoi(line.c_str() + 3);
        if (std::find(cores.begin(), cores.end(), core) == cores.end()) continue;
        // user nice system idle iowait irq softirq steal
        long v[8] = {};
        std::sscanf(line.c_str() + line.find(' '), "%ld %ld %ld %ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]);
        u.coresBusy += v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        u.coresIdle += v[3] + v[4];
    }
    return u;
}

int load(char** argv) {
    auto port = static_cast<std::uint16_t>(std::atoi(argv[0]));
    std::string path = argv[1];
    double seconds = std::atof(argv[2]);
    int threads = std::atoi(argv[3]);
    bool resume = std::atoi(argv[4]) != 0;
    std::string label = argv[5];
    bool spread = false, tls12 = false;
    double warmup = 0;
    std::vector<int> pids, cores;
    for (char** flag = argv + 6; *flag; ++flag) {
        std::string f = *flag;
        spread = spread || f == "spread";
        tls12 = tls12 || f == "tls1.2";
        if (f.starts_with("warmup=")) warmup = std::atof(f.c_str() + 7);
        if (f.starts_with("watch="))
            for (int pid : coreList(f.substr(6))) pids.push_back(pid);
        if (f.starts_with("cores=")) cores = coreList(f.substr(6));
    }
    // A server that closes a connection is a failed request, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<Outcome> outcomes(static_cast<size_t>(threads));
    std::vector<std::unique_ptr<TLSLibraryContext>> libraries;
    for (int i = 0; i < threads; ++i) libraries.push_back(std::make_unique<TLSLibraryContext>());
    std::vector<std::thread> workers;
    std::atomic<bool> stop{false};
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(loadThread, i, port, path, std::cref(stop), resume, spread, tls12,
                             libraries[static_cast<size_t>(i)]->get(), std::ref(outcomes[static_cast<size_t>(i)]));
    // The window: after the warm-up (every client connecting, the server's
    // threads at work), SECONDS long; only answers that end inside it count.
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    Usage before = usageOf(pids, cores);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    Usage after = usageOf(pids, cores);
    stop = true;
    for (auto& w : workers) w.join();
    Outcome all;
    std::vector<double> latencies;
    for (auto& o : outcomes) {
        for (const auto& done : o.answered)
            if (done.at >= before.at && done.at < after.at) latencies.push_back(done.ms);
        all.failed += o.failed;
        all.resumed += o.resumed;
        all.answered.insert(all.answered.end(), o.answered.begin(), o.answered.end());
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        if (latencies.empty()) return 0.0;
        return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))];
    };
    const double window = std::chrono::duration<double>(after.at - before.at).count();
    const double n = static_cast<double>(latencies.size());
    const char* l = label.c_str();
    std::printf("%s_rate %.0f req/s\n", l, window > 0 ? n / window : 0.0);
    std::printf("%s_p50 %.2f ms\n", l, at(0.50));
    std::printf("%s_p99 %.2f ms\n", l, at(0.99));
    std::printf("%s_resumed %.0f %%\n", l,
                all.answered.empty() ? 0.0 : 100.0 * static_cast<double>(all.resumed) / static_cast<double>(all.answered.size()));
    std::printf("%s_served %zu requests\n", l, latencies.size());
    if (all.failed) std::printf("%s_failed %ld requests\n", l, all.failed);
    if (!pids.empty() && window > 0) {
        const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        const double cpu = static_cast<double>(after.cpu - before.cpu) * tick;
        std::printf("%s_window %.2f s\n", l, window);
        std::printf("%s_cpu_cores %.2f cores\n", l, cpu / window);
        std::printf("%s_cpu_us_per_handshake %.0f us\n", l, n > 0 ? 1e6 * cpu / n : 0.0);
        std::printf("%s_switches_per_handshake %.2f count\n", l,
                    n > 0 ? static_cast<double>(after.switches - before.switches) / n : 0.0);
        std::printf("%s_main_switches_per_handshake %.2f count\n", l,
                    n > 0 ? static_cast<double>(after.mainSwitches - before.mainSwitches) / n : 0.0);
        if (!cores.empty()) {
            // The watched cores' time that was idle, and that went to anything but the watched processes.
            const double busy = static_cast<double>(after.coresBusy - before.coresBusy) * tick;
            const double idle = static_cast<double>(after.coresIdle - before.coresIdle) * tick;
            std::printf("%s_cores_idle %.2f cores\n", l, idle / window);
            std::printf("%s_cores_to_others %.2f cores\n", l, std::max(0.0, busy - cpu) / window);
        }
    }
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
    if (argc >= 8 && argc <= 13 && std::strcmp(argv[1], "load") == 0) return load(argv + 2);
    if (argc == 2 && std::strcmp(argv[1], "free-port") == 0) return freePort();
    std::fprintf(stderr, "usage: bench_control_server serve DIR | load PORT PATH SECONDS THREADS RESUME LABEL [spread] [tls1.2] [warmup=S] [watch=PID,...] [cores=LIST] | free-port\n");
    return 2;
}
