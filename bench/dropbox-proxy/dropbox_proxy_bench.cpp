// bench_dropbox_proxy [REQUESTS]: the link proxy's answer for a cached id over
// loopback beside a 302-only Asio stub, each request on a connection of its
// own, in ten alternating rounds. Prints "<figure> <value> <unit>" lines.
#include <array>
#include <utility>

#include <boost/asio.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Dropbox/DropboxLinkProxy.hpp"
#include "Dropbox/DropboxProxyRules.hpp"
#include "Platform/Clock.hpp"
#include "support/BenchStats.hpp"
#include "support/FakeService.hpp"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace orlen;

namespace {

// The fake service and the stub both use this link, so the proxy and its peer must send the same
// bytes and one expected answer serves for both.
constexpr const char* kLink = "https://dl.example/t/heat.mkv?dl=1";

// The peer: one thread, reads each head to its blank line, sends the redirect, closes.
class RedirectStub {
public:
    // Port 0 lets the system choose a free port. The thread starts last: `run` returns at once
    // when no work is pending, and the handlers need `answer_` to be filled.
    RedirectStub() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        answer_ = DropboxProxyRules::bytes(DropboxProxyRules::redirect(kLink));
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // Stopping the context makes `run` return. The join must come before the members go, because
    // destroying a joinable std::thread ends the program.
    ~RedirectStub() {
        io_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    // Each pending handler holds a shared pointer to its connection, so the object lives as long
    // as an operation is outstanding and frees itself afterwards. `answer` refers to the stub's
    // own string, which has to outlive the writes.
    struct Connection : std::enable_shared_from_this<Connection> {
        explicit Connection(tcp::socket s, const std::string& a) : socket(std::move(s)), answer(a) {}
        tcp::socket socket;
        const std::string& answer;
        std::string head;
        std::array<char, 4096> piece{};
        void read() {
            auto self = shared_from_this();
            socket.async_read_some(asio::buffer(piece), [self](boost::system::error_code ec, std::size_t n) {
                self->head.append(self->piece.data(), n);
                if (ec) return;
                // The search covers all the text so far and not just the last piece, so a blank
                // line split between two reads is still found.
                if (self->head.find("\r\n\r\n") == std::string::npos) return self->read();
                asio::async_write(self->socket, asio::buffer(self->answer), [self](boost::system::error_code, std::size_t) {
                    boost::system::error_code ignored;
                    self->socket.shutdown(tcp::socket::shutdown_both, ignored);
                    self->socket.close(ignored);
                });
            });
        }
    };
    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (!ec) std::make_shared<Connection>(std::move(socket), answer_)->read();
            // Accepts again even after an error, which also keeps work pending so that `run` does
            // not return while the stub is in use.
            accept();
        });
    }
    // Declared first and so destroyed last; the acceptor depends on it.
    asio::io_context io_{1};
    tcp::acceptor acceptor_;
    std::string answer_;
    std::thread thread_;
};

// One request on a connection of its own, to the end of the answer; its
// milliseconds, or a negative number when the answer is not the redirect.
double once(std::uint16_t port, const std::string& request, const std::string& expected) {
    // Made once, so building a context is not part of each timing. Only blocking calls use it, and
    // it is never run.
    static asio::io_context io;
    auto start = std::chrono::steady_clock::now();
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket, asio::buffer(request));
    std::string got;
    std::array<char, 4096> piece{};
    boost::system::error_code ec;
    // Reads until an error, normally the end of the stream, so the peer must close the connection
    // for this to return. The time covers connecting, sending and receiving up to that close.
    while (!ec) {
        std::size_t n = socket.read_some(asio::buffer(piece), ec);
        got.append(piece.data(), n);
    }
    double ms = bench::elapsedMs(start, std::chrono::steady_clock::now());
    return got == expected ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // At least 10, so that each of the ten rounds has one request per side. Text that is not a
    // number counts as 0 and also becomes 10.
    const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    test::FakeService dropbox;
    dropbox.route("/2/files/get_temporary_link", test::FakeReply::json(std::string(R"({"link":")") + kLink + "\"}"));
    DropboxSession session{std::make_shared<HttpClient>(), *ServiceBase::parse(dropbox.origin())};
    DropboxLinkProxy proxy([session] { return DropboxAPI([] { return std::optional<std::string>("t"); }, session, 5); },
                           Clock::system());
    proxy.setAllowed({"Films/Heat.mkv"});
    proxy.start(0);
    RedirectStub stub;

    const std::string expected = DropboxProxyRules::bytes(DropboxProxyRules::redirect(kLink));
    auto request = [](std::uint16_t port) {
        return "GET /stream/Films/Heat.mkv HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\nUser-Agent: mpv\r\nAccept: */*\r\n\r\n";
    };
    // The ports were chosen by the system, so they can be read only once both servers are up.
    const std::string ours = request(proxy.port()), theirs = request(stub.port());
    // The first request fills the cache; warm both sides.
    for (int i = 0; i < 200; ++i) {
        if (once(proxy.port(), ours, expected) < 0 || once(stub.port(), theirs, expected) < 0) {
            std::fprintf(stderr, "bench_dropbox_proxy: an answer was not the redirect\n");
            return 1;
        }
    }
    std::vector<double> a, b;
    // Integer division drops the remainder: 1,005 requests give 100 per round and 1,000 per side.
    // Alternating the sides lets a slow spell of the machine fall on both.
    const int rounds = 10, each = requests / rounds;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < each; ++i) a.push_back(once(proxy.port(), ours, expected));
        for (int i = 0; i < each; ++i) b.push_back(once(stub.port(), theirs, expected));
    }
    // A -1 marks a wrong answer and would pull the percentiles down, so it ends the run before
    // they are computed.
    for (double v : a)
        if (v < 0) return 1;
    const double p99 = bench::percentile(a, 0.99), peer = bench::percentile(b, 0.99);
    std::printf("cached_p99_ms %.3f ms\n", p99);
    std::printf("peer_stub_p99_ms %.3f ms\n", peer);
    std::printf("cached_median_ms %.3f ms\n", bench::median(a));
    std::printf("peer_stub_median_ms %.3f ms\n", bench::median(b));
    std::printf("cached_over_stub_p99 %.2f x\n", p99 / peer);
    // The two limits are printed as figures beside the results; exceeding them does not change the
    // exit status.
    std::printf("limit_cached_p99_ms 1 ms\n");
    std::printf("limit_cached_over_stub_p99 1.5 x\n");
    // Counts what reached the fake service over the whole run, warming included, which shows how
    // far the proxy answered from its cache.
    std::printf("dropbox_link_requests %zu requests\n", dropbox.count());
    return 0;
}
