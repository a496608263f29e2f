#pragma once
// The Dropbox library's stream server: a small HTTP/1.1 listener (Boost.Asio)
// on every interface that answers GET or HEAD "/stream/" plus an item id with
// "302 Found" to a temporary Dropbox link, so that media bytes never pass
// through it. Links are cached per id for 12,600 s; only ids in `allowed` are
// served. Callers on other machines must carry the per-proxy key as query "k";
// loopback callers must name this machine in their Host header, so that a web
// page that reached the loopback through a name of its own is refused.
//
// One request per connection; its head must arrive within 10 s and is read up
// to its blank line or 16,384 bytes; at most 64 connections at once, the rest
// closed at accept. One thread answers every connection and owns the cache;
// each link fetch runs on a thread of its own with a client from `api`, and
// ends with the proxy: its destructor abandons the fetch's request and joins it.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "DropboxCore/DropboxAPI.hpp"

namespace orlen {

class Clock;

// How much the proxy takes from its callers.
struct DropboxProxyLimits {
    std::size_t connections = 64;
    double headSeconds = 10;  // for the request head to arrive
};

class DropboxLinkProxy {
public:
    // A client with the current credentials, made for each link fetch.
    using APIFactory = std::function<DropboxAPI()>;
    static constexpr double linkSeconds = 12600;

    using Limits = DropboxProxyLimits;

    // Why start() failed; what() is "could not listen: " and the system's text.
    class Err : public std::exception {
    public:
        explicit Err(std::string text) : text_(std::move(text)), description_("could not listen: " + text_) {}
        const std::string& text() const { return text_; }
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        std::string text_;
        std::string description_;
    };

    DropboxLinkProxy(APIFactory api, std::shared_ptr<const Clock> clock, Limits limits = {});
    ~DropboxLinkProxy();
    DropboxLinkProxy(const DropboxLinkProxy&) = delete;
    DropboxLinkProxy& operator=(const DropboxLinkProxy&) = delete;

    // Where the proxy listens: every interface (the televisions on the local
    // network fetch through it), or 127.0.0.1 alone (a test instance).
    enum class Listen { everyInterface, loopbackOnly };
    // Listens on `port` (0: any free port). A port another program holds is
    // given up once for any free one, with a log line; throws Err otherwise.
    void start(std::uint16_t port, Listen where = Listen::everyInterface);
    // Closes the listener; port() is 0 afterwards. Accepted connections finish.
    void stop();

    std::uint16_t port() const;
    std::unordered_set<std::string> allowed() const;
    void setAllowed(std::unordered_set<std::string> ids);
    // 32 lower-case hexadecimal digits, made with the proxy.
    const std::string& key() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace orlen
