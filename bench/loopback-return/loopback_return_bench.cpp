// Figures of the loopback return listener, all in one process on 127.0.0.1:
//   ready_ms       start() to the reported address, median of 50 servers;
//   answer_ms      curl's total time for one return with a code (a fresh
//                  server each time, the code handler replying at once),
//                  median of 30, beside bare_answer_ms: the same curl against
//                  a bare Asio server answering "200 OK" to every connection;
//   rss_growth_kb  resident memory after 1,000 connections opened at once
//                  against one server (and closed), less before.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include <algorithm>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"

namespace asio = boost::asio;
using marivone::MarivoneLoopbackReturn;

namespace {

// Takes a copy, so the caller's samples keep their order. An even count gives the upper of the two
// middle values: with 50 samples it is v[25], the 26th smallest. The vector must hold at least one
// sample.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The time is curl's own measure of the transfer, so starting the shell and the process is not in
// it. curl prints seconds: "0.0123" becomes 12.3. The single quotes keep the shell from cutting
// the URL at the & of its query, and --noproxy stops a proxy setting from diverting the request.
double curlTotalMs(const std::string& url) {
    const std::string command = "curl -s -o /dev/null --noproxy '*' -w '%{time_total}' '" + url + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buffer[64] = {};
    const bool got = fgets(buffer, sizeof buffer, p) != nullptr;
    pclose(p);
    return got ? std::atof(buffer) * 1000 : -1;
}

long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The six characters of "VmRSS:" are skipped; atol then passes over the blanks and stops
    // before the unit. Without such a line the answer is -1.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The state "S1" given here is the one the curl request in main sends back as state=S1.
std::shared_ptr<MarivoneLoopbackReturn> server(MarivoneLoopbackReturn::Current& slot, asio::io_context& context) {
    return MarivoneLoopbackReturn::make(
        slot, context.get_executor(), "S1", "bench", 600,
        [](std::string, MarivoneLoopbackReturn::Reply reply) { reply(true); }, [](auto, auto) {});
}

std::string startAndWait(const std::shared_ptr<MarivoneLoopbackReturn>& s) {
    // The promise is shared because a std::promise can't be copied, while a callback held in a
    // std::function must be.
    auto ready = std::make_shared<std::promise<std::optional<std::string>>>();
    s->start([ready](std::optional<std::string> address) { ready->set_value(std::move(address)); });
    // Blocks the calling thread, so another thread has to be running the context. A start that
    // reports no address comes back as an empty string.
    return ready->get_future().get().value_or("");
}

}  // namespace

int main() {
    asio::io_context context;
    // Without the guard, run() would return at once on the new thread, as no server has given the
    // context work yet.
    auto work = asio::make_work_guard(context);
    std::thread runner([&] { context.run(); });
    MarivoneLoopbackReturn::Current slot;

    std::vector<double> ready;
    for (int i = 0; i < 50; ++i) {
        auto s = server(slot, context);
        // The clock starts after the server object is made, so only start() and the wait for its
        // report are counted.
        const auto began = std::chrono::steady_clock::now();
        if (startAndWait(s).empty()) {
            std::printf("ready_ms NOT MEASURED the listener did not start\n");
            return 1;
        }
        ready.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    slot.retireCurrent();
    std::printf("ready_ms %.3f ms (limit 5)\n", median(ready));

    // The bare peer: "200 OK" and close, on the same kind of context.
    asio::io_context bareContext;
    // Port 0 lets the system pick a free port, which is read back below for the URL.
    asio::ip::tcp::acceptor bare(bareContext, {asio::ip::make_address_v4("127.0.0.1"), 0});
    // The function captures itself by reference to queue the next accept, so it has to outlive the
    // thread that runs bareContext.
    std::function<void()> acceptBare = [&] {
        bare.async_accept([&](boost::system::error_code ec, asio::ip::tcp::socket socket) {
            if (ec) return;
            auto s = std::make_shared<asio::ip::tcp::socket>(std::move(socket));
            auto buffer = std::make_shared<std::array<char, 16384>>();
            // One read is enough, as the request is not parsed. The captures keep socket and
            // buffer alive until the handler has run; the socket closes when the write handler
            // lets go of the last reference.
            s->async_read_some(asio::buffer(*buffer), [s, buffer](boost::system::error_code, std::size_t) {
                // Static, because async_write only refers to these bytes and they must outlast
                // this handler.
                static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                asio::async_write(*s, asio::buffer(answer), [s](boost::system::error_code, std::size_t) {});
            });
            acceptBare();
        });
    };
    // The first accept is queued before the thread starts; otherwise run() would find no work and
    // end.
    acceptBare();
    std::thread bareRunner([&] { bareContext.run(); });
    const std::string bareURL = "http://127.0.0.1:" + std::to_string(bare.local_endpoint().port()) + "/";

    std::vector<double> ours, peer;
    for (int i = 0; i < 30; ++i) {
        auto s = server(slot, context);
        const std::string address = startAndWait(s);
        // Both requests are made in the same round, so a change in the machine's load falls on
        // both medians.
        ours.push_back(curlTotalMs(address + "?state=S1&code=c"));
        peer.push_back(curlTotalMs(bareURL));
    }
    slot.retireCurrent();
    const double bareMs = median(peer);
    std::printf("answer_ms %.3f ms (bare Asio peer %.3f ms, limit %.3f)\n", median(ours), bareMs, bareMs + 2);

    // The crowd.
    auto s = server(slot, context);
    const std::string address = startAndWait(s);
    const int port = std::atoi(address.c_str() + 17);
    const long before = rssKb();
    std::vector<int> fds;
    for (int i = 0; i < 1000; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The descriptors are kept so that the connections stay open together until the peak is
        // read.
        fds.push_back(fd);
    }
    // Each sends a partial head, the sixteen held ones keep it.
    for (int fd : fds) (void)!::send(fd, "GET /marivone-auth HTTP/1.1\r\n", 29, MSG_NOSIGNAL);
    const long peak = rssKb();
    for (int fd : fds) ::close(fd);
    slot.retireCurrent();
    // Growth counts from the larger of the reading with the connections open and the one after
    // closing: 20000 before, 21000 open and 20800 after give 1000.
    std::printf("rss_growth_kb %ld kB (limit 2048)\n", std::max(peak, rssKb()) - before);

    work.reset();
    context.stop();
    runner.join();
    // The accept that is still pending would keep run() going for ever, so the context is stopped
    // before the join.
    bareContext.stop();
    bareRunner.join();
    return 0;
}
