#pragma once
// A raw HTTP client for the link proxy's tests: sends bytes as given and reads
// the whole answer until the proxy closes the connection.
#include <boost/asio.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <string>

namespace orlen::test {

class ProxyClient {
public:
    // Connected to 127.0.0.1:`port`, nothing sent.
    explicit ProxyClient(std::uint16_t port, const std::string& address = "127.0.0.1") : socket_(io_) {
        socket_.connect({boost::asio::ip::make_address(address), port});
    }
    void send(const std::string& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }
    // Everything until the proxy closes; none when it has not closed within `seconds`.
    std::optional<std::string> answer(double seconds = 30) {
        std::string out;
        std::array<char, 4096> piece{};
        socket_.non_blocking(true);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            boost::system::error_code ec;
            std::size_t n = socket_.read_some(boost::asio::buffer(piece), ec);
            if (ec == boost::asio::error::would_block) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                  std::chrono::steady_clock::now());
                if (left.count() <= 0) return std::nullopt;
                pollfd ready{socket_.native_handle(), POLLIN, 0};
                ::poll(&ready, 1, static_cast<int>(left.count()));
                continue;
            }
            out.append(piece.data(), n);
            if (ec) return out;
        }
    }
    // Whether the proxy has closed the connection within `seconds`, answering nothing.
    bool closedSilently(double seconds = 30) {
        auto got = answer(seconds);
        return got && got->empty();
    }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
};

// One request and its answer.
inline std::string ask(std::uint16_t port, const std::string& request) {
    ProxyClient client(port);
    client.send(request);
    return client.answer().value_or("(no answer)");
}

inline std::string get(std::uint16_t port, const std::string& target, const std::string& method = "GET") {
    return ask(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUser-Agent: test\r\n\r\n");
}

inline std::string plain(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

inline std::string found(const std::string& link) {
    return "HTTP/1.1 302 Found\r\nLocation: " + link +
           "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace orlen::test
