#pragma once
// A TCP gate on 127.0.0.1 in front of a local server, for the phone's routing
// tests: it passes connections through, closes them at once, holds them in
// silence, or passes the request on and swallows the reply (the request is
// carried out, its answer never arrives). The mode is read when a connection
// is accepted.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

namespace orlen::test {

class LoopbackGate {
public:
    enum class Mode { pass, refuse, silent, dropReply };

    explicit LoopbackGate(std::uint16_t target)
        : target_(target), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~LoopbackGate() {
        io_.stop();
        thread_.join();
    }
    LoopbackGate(const LoopbackGate&) = delete;
    LoopbackGate& operator=(const LoopbackGate&) = delete;

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
    void setMode(Mode mode) { mode_ = mode; }
    std::size_t accepted() const { return accepted_; }

private:
    using Socket = boost::asio::ip::tcp::socket;

    struct Pipe : std::enable_shared_from_this<Pipe> {
        Pipe(std::shared_ptr<Socket> from, std::shared_ptr<Socket> to, bool discard)
            : from(std::move(from)), to(std::move(to)), discard(discard) {}
        std::shared_ptr<Socket> from, to;
        bool discard;
        std::array<char, 4096> buffer{};

        void run() {
            from->async_read_some(boost::asio::buffer(buffer), [self = shared_from_this()](auto error, std::size_t n) {
                if (error) {
                    // A swallowed reply leaves the phone waiting, as a lost one would.
                    if (!self->discard) {
                        boost::system::error_code ignored;
                        self->to->shutdown(Socket::shutdown_send, ignored);
                    }
                    return;
                }
                if (self->discard) return self->run();
                boost::asio::async_write(*self->to, boost::asio::buffer(self->buffer, n),
                                         [self](auto written, std::size_t) {
                                             if (!written) self->run();
                                         });
            });
        }
    };

    void accept() {
        acceptor_.async_accept([this](boost::system::error_code error, Socket socket) {
            if (error) return;
            ++accepted_;
            auto client = std::make_shared<Socket>(std::move(socket));
            const Mode mode = mode_;
            if (mode == Mode::refuse) {
                boost::system::error_code ignored;
                client->close(ignored);
            } else if (mode == Mode::silent) {
                held_.push_back(client);
            } else {
                auto upstream = std::make_shared<Socket>(io_);
                boost::system::error_code failed;
                upstream->connect({boost::asio::ip::make_address("127.0.0.1"), target_}, failed);
                if (!failed) {
                    held_.push_back(client);
                    std::make_shared<Pipe>(client, upstream, false)->run();
                    std::make_shared<Pipe>(upstream, client, mode == Mode::dropReply)->run();
                }
            }
            accept();
        });
    }

    std::uint16_t target_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<Mode> mode_{Mode::pass};
    std::atomic<std::size_t> accepted_{0};
    std::vector<std::shared_ptr<Socket>> held_;  // io thread only
    std::thread thread_;
};

}  // namespace orlen::test
