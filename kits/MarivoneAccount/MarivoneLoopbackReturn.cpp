/*
 * Runs a browser sign-in's return trip over a short-lived HTTP listener on loopback. start() puts
 * the server in the slot, ends the one it replaces and posts setUp() to the strand; accept(),
 * serve() and read() then gather a request head, verdict() classifies it, and respond() answers
 * the tab and may end the server. An end goes through claimEnd(), which a single caller wins, and
 * then close(), whose cleanup is posted to the strand. held_ names the connection still awaiting
 * its page, which that cleanup spares, while answering_ keeps the server alive until the page is
 * written.
 */
#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"

#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <vector>

#include "Platform/HttpClient.hpp"

namespace marivone {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct MarivoneLoopbackReturn::Connection {
    // The timer takes its executor from the member because the parameter has been moved from by
    // then; `socket` must therefore stay declared before `timer`.
    Connection(std::uint64_t id, tcp::socket socket)
        : id(id), socket(std::move(socket)), timer(this->socket.get_executor()) {}
    std::uint64_t id;
    tcp::socket socket;
    asio::steady_timer timer;
    std::string buffer;
    std::array<char, maxReceive> receive{};
};

namespace {

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XY" sequences decoded; a "%" not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 is the second digit's index and must lie inside the text: in "a%4" the "%" is at
        // 1, 3 < 3 fails, and the sign is copied. "%2B" gives 2 * 16 + 11 = 43, a plus.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // none: no "=" at all
};

// Splits first and decodes afterwards, so an encoded "%26" or "%3D" stays inside its name or
// value. "a=1&b&c=x=y" gives a with "1", b with no value and c with "x=y".
std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t at = 0;
    // `<=` also handles an empty last piece: "a=1&" gets a second item with an empty name, and an
    // empty query gives one such item.
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(at, end - at);
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos)
            items.push_back({percentDecoded(piece), std::nullopt});
        else
            items.push_back({percentDecoded(piece.substr(0, eq)), percentDecoded(piece.substr(eq + 1))});
        at = end + 1;
    }
    return items;
}

const QueryItem* firstNamed(const std::vector<QueryItem>& items, std::string_view name) {
    for (auto& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

// The text as UTF-8, every invalid sequence replaced by U+FFFD.
std::string validUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::size_t length = 0;
        std::uint32_t min = 0;
        // The lead byte sets the length and the smallest code point that needs it. Length stays 0
        // for a stray continuation byte, for C0 and C1 (overlong by nature) and for F5 and above
        // (past U+10FFFF).
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, min = 0x10000;
        bool ok = length > 0 && i + length <= n;
        // Keeps the lead byte's payload bits. For E2 80 99 the mask 0x7F >> 3 is 0x0F and leaves
        // 2; the loop then gives 0x80 and 0x2019.
        std::uint32_t code = length == 1 ? c : (c & (0x7F >> length));
        for (std::size_t k = 1; ok && k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Well-formed bytes can still carry a bad value: E0 80 80 decodes to 0, below the 0x800
        // that three bytes require. Surrogates fail here too.
        if (ok && length > 1 && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by a single byte, so a good character after a broken lead byte is kept: E2
            // 41 gives U+FFFD and "A".
            ++i;
        }
    }
    return out;
}

std::string escaped(std::string_view name) {
    std::string out;
    for (char c : name) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 410: return "Gone";
        default: return "Error";
    }
}

// Colours are custom properties, so the dark scheme and the "warn" body class redefine just those.
// The dark ".warn" rule must follow the light one, as both have the same specificity and the later
// wins.
constexpr const char* style =
    "*,*::before,*::after{box-sizing:border-box}"
    ":root{--bg:#F6F4EF;--card:#FFFFFF;--ink:#1D1B18;--muted:#5C5750;--mark:#2F6F62;--line:#E4E0D8}"
    ".warn{--mark:#8A5A1F}"
    "@media (prefers-color-scheme:dark){"
    ":root{--bg:#141413;--card:#1E1E1C;--ink:#F2EFE8;--muted:#B3ADA3;--mark:#7CC4B2;--line:#2E2D2A}"
    ".warn{--mark:#E0B072}}"
    "body{margin:0;min-height:100vh;display:grid;place-items:center;padding:24px;background:var(--bg);"
    "color:var(--ink);font:16px/1.5 -apple-system,BlinkMacSystemFont,\"Helvetica Neue\",sans-serif}"
    "main{background:var(--card);border:1px solid var(--line);border-radius:18px;padding:40px 44px 32px;"
    "max-width:440px;text-align:center}"
    "svg{display:block;width:46px;height:46px;margin:0 auto 18px}"
    "svg circle{fill:var(--mark)}"
    "svg path{fill:none;stroke:var(--card);stroke-width:3.2;stroke-linecap:round;stroke-linejoin:round}"
    "h1{font-family:ui-serif,\"New York\",Georgia,serif;font-weight:600;font-size:22px;line-height:1.3;"
    "margin:0 0 8px;text-wrap:balance}"
    "p{margin:0;color:var(--muted);text-wrap:balance}"
    "footer{margin-top:26px;font-size:11px;text-transform:uppercase;letter-spacing:.16em;color:var(--muted)}";

}  // namespace

// The lifetime timer is built on strand_, which must stay declared before it. No work starts here,
// because shared_from_this() needs the shared_ptr that make() creates.
MarivoneLoopbackReturn::MarivoneLoopbackReturn(Current& current, asio::any_io_executor executor, std::string state,
                                               std::string appName, double lifetime, OnCode onCode, Answer answer)
    : slot_(current),
      state_(std::move(state)),
      appName_(std::move(appName)),
      lifetime_(lifetime),
      onCode_(std::move(onCode)),
      answer_(std::move(answer)),
      strand_(asio::make_strand(executor)),
      lifetimeTimer_(strand_) {}

MarivoneLoopbackReturn::~MarivoneLoopbackReturn() = default;

std::shared_ptr<MarivoneLoopbackReturn> MarivoneLoopbackReturn::make(Current& current, asio::any_io_executor executor,
                                                                     std::string state, std::string appName,
                                                                     double lifetime, OnCode onCode, Answer answer) {
    return std::shared_ptr<MarivoneLoopbackReturn>(new MarivoneLoopbackReturn(
        current, std::move(executor), std::move(state), std::move(appName), lifetime, std::move(onCode), std::move(answer)));
}

void MarivoneLoopbackReturn::start(Ready ready) {
    std::shared_ptr<MarivoneLoopbackReturn> previous;
    {
        // The lock covers the swap alone: close() below takes the same non-recursive mutex, and
        // the old owner's handler runs with no lock held.
        std::lock_guard g(slot_.lock_);
        previous = slot_.current_;
        slot_.current_ = shared_from_this();
    }
    if (previous && previous.get() != this && previous->claimEnd()) {
        previous->close();
        if (previous->answer_) previous->answer_(std::nullopt, std::nullopt);
    }
    std::weak_ptr<MarivoneLoopbackReturn> weak = weak_from_this();
    // The weak pointer lets a server be released before its turn on the strand. `ready` still gets
    // its call then, with none, as it does when the server was ended in between.
    asio::post(strand_, [weak, ready = std::move(ready)]() mutable {
        auto self = weak.lock();
        if (!self || self->isDone()) {
            ready(std::nullopt);
            return;
        }
        self->setUp(std::move(ready));
    });
}

void MarivoneLoopbackReturn::setUp(Ready ready) {
    boost::system::error_code ec;
    tcp::acceptor acceptor(strand_);
    acceptor.open(tcp::v4(), ec);
    // Port 0 lets the system choose; local_endpoint() below tells which port it gave.
    if (!ec) acceptor.bind(tcp::endpoint(asio::ip::make_address_v4(boundAddress), 0), ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        reported_ = true;
        ready(std::nullopt);
        return;
    }
    listener_.emplace(std::move(acceptor));

    std::weak_ptr<MarivoneLoopbackReturn> weak = weak_from_this();
    lifetimeTimer_.expires_after(seconds(lifetime_));
    lifetimeTimer_.async_wait(asio::bind_executor(strand_, [weak](boost::system::error_code e) {
        // close() cancels the timer, which completes the wait with an error; that must not count
        // as the lifetime running out.
        if (e) return;
        if (auto self = weak.lock()) self->endWith(std::nullopt);
    }));

    // The listener is accepting: report the address once.
    reported_ = true;
    const auto port = listener_->local_endpoint(ec).port();
    // Another thread may have ended the server since the check in start(). If that happens after
    // this test, the cleanup posted by close() waits for this handler to return and then finds the
    // listener to close.
    if (!isDone() && !ec && port != 0) {
        host_ = std::string(boundAddress) + ":" + std::to_string(port);
        accept();
        ready("http://" + host_ + returnPath);
    } else {
        listener_->close(ec);
        ready(std::nullopt);
    }
}

void MarivoneLoopbackReturn::accept() {
    if (!listener_) return;
    // The pending accept holds a strong pointer, so a listening server stays alive until its
    // listener is closed and the handler returns without accepting again.
    listener_->async_accept(asio::bind_executor(
        strand_, [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
            // close() may have done its cleanup between the accept completing and this handler
            // running; `ec` can then be clear although listener_ is empty.
            if (ec == asio::error::operation_aborted || !self->listener_ || !self->listener_->is_open()) return;
            if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                ec == asio::error::no_memory || ec == asio::error::connection_aborted) {
                // Out of descriptors or memory for a moment, or a client gone
                // before it was taken: the listener itself is fine.
                self->acceptLater();
                return;
            }
            if (ec) {
                // The listener died while the sign-in was waiting.
                self->endWith(stoppedListeningLine);
                return;
            }
            self->serve(std::move(socket));
            self->accept();
        }));
}

// The pause keeps a lasting shortage from becoming a busy loop. The handler owns the timer, whose
// destruction would cancel the wait; if the server closes within the 50 ms, accept() finds no
// listener and stops.
void MarivoneLoopbackReturn::acceptLater() {
    auto timer = std::make_shared<asio::steady_timer>(strand_, std::chrono::milliseconds(50));
    timer->async_wait(asio::bind_executor(strand_, [self = shared_from_this(), timer](boost::system::error_code) {
        self->accept();
    }));
}

void MarivoneLoopbackReturn::serve(tcp::socket socket) {
    boost::system::error_code ec;
    // With 16 connections in the map, a seventeenth is closed without an answer.
    if (!listener_ || connections_.size() >= maxConnections) {
        socket.close(ec);
        return;
    }
    auto connection = std::make_shared<Connection>(nextConnection_++, std::move(socket));
    connections_.emplace(connection->id, connection);
    // connections_ owns the connection. Its timer is one of its members, so a strong pointer in
    // the timer's handler would make the connection keep itself alive until the limit.
    std::weak_ptr<Connection> weakConnection = connection;
    std::weak_ptr<MarivoneLoopbackReturn> weak = weak_from_this();
    connection->timer.expires_after(seconds(connectionLimit));
    connection->timer.async_wait(asio::bind_executor(strand_, [weak, weakConnection](boost::system::error_code e) {
        if (e) return;
        auto self = weak.lock();
        auto c = weakConnection.lock();
        // The held connection is spared because the owner may take longer than the limit to settle
        // the code. An empty held_ compares unequal to an id, so with none held the connection is
        // cut.
        if (self && c && self->held_ != c->id) self->cancel(c);
    }));
    read(connection);
}

void MarivoneLoopbackReturn::read(const std::shared_ptr<Connection>& connection) {
    std::weak_ptr<MarivoneLoopbackReturn> weak = weak_from_this();
    connection->socket.async_read_some(
        asio::buffer(connection->receive),
        asio::bind_executor(strand_, [weak, connection](boost::system::error_code ec, std::size_t n) {
            auto self = weak.lock();
            if (!self) {
                boost::system::error_code ignored;
                connection->socket.close(ignored);
                return;
            }
            const std::size_t before = connection->buffer.size();
            connection->buffer.append(connection->receive.data(), n);
            // The blank line may straddle the previous receive.
            const std::size_t from = before >= 3 ? before - 3 : 0;
            // With 100 bytes held before, the search starts at 97, which finds a blank line whose
            // last byte is the first one just received.
            const auto end = connection->buffer.find("\r\n\r\n", from);
            if (end != std::string::npos) {
                self->respond(connection, validUTF8(std::string_view(connection->buffer).substr(0, end)));
                return;
            }
            // Tested after the append, so the buffer can pass the limit by one receive: 16384
            // bytes held are still allowed, and the next read may bring 16384 more.
            if (ec || connection->buffer.size() > maxReceive) {
                self->cancel(connection);
                return;
            }
            self->read(connection);
        }));
}

void MarivoneLoopbackReturn::respond(const std::shared_ptr<Connection>& connection, const std::string& head) {
    const Request request = verdict(head, state_, host_);
    switch (request.kind) {
        case Request::Kind::code: {
            // Claiming comes first, so of two tabs returning with a code just one reaches onCode_;
            // the other gets 410.
            bool claimed = claimEnd();
            if (!claimed) {
                send(connection, 410, page(Page::notThisSignIn, appName_));
                return;
            }
            // Must be set before the cleanup posted by close() runs, which would otherwise close
            // this tab's socket before its page is written.
            held_ = connection->id;
            close();
            {
                std::lock_guard g(slot_.lock_);
                // close() took the server out of the slot. This reference keeps it alive until
                // send() has finished, since the reply holds it weakly.
                slot_.answering_.push_back(shared_from_this());
            }
            std::weak_ptr<MarivoneLoopbackReturn> weak = weak_from_this();
            auto strand = strand_;
            // The page is sent from the strand whatever thread calls the reply. The strand is
            // copied in so that posting works even after the server is gone; the posted work then
            // does nothing.
            Reply reply = [weak, connection, strand](bool ok) {
                asio::post(strand, [weak, connection, ok] {
                    if (auto self = weak.lock())
                        self->send(connection, ok ? 200 : 400,
                                   page(ok ? Page::signedIn : Page::didNotFinish, self->appName_));
                });
            };
            if (onCode_) onCode_(request.text, std::move(reply));
            return;
        }
        case Request::Kind::hubError:
            // Held for the same reason as with a code, before endWith() closes the rest. The page
            // is sent whether or not endWith() wins the claim.
            held_ = connection->id;
            {
                std::lock_guard g(slot_.lock_);
                slot_.answering_.push_back(shared_from_this());
            }
            send(connection, 400, page(Page::didNotFinish, appName_));
            endWith(request.text);
            return;
        case Request::Kind::wrongState:
            // The end is not claimed here or for notForUs, so a stray request leaves the sign-in
            // waiting for its real return.
            send(connection, 400, page(Page::notThisSignIn, appName_));
            return;
        case Request::Kind::notForUs:
            send(connection, 404, "");
            return;
    }
}

std::string MarivoneLoopbackReturn::response(int status, std::string_view body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

void MarivoneLoopbackReturn::send(const std::shared_ptr<Connection>& connection, int status, std::string body) {
    // async_write() does not copy the text, so the handler shares ownership of it until the write
    // is over.
    auto message = std::make_shared<std::string>(response(status, body));
    std::weak_ptr<MarivoneLoopbackReturn> weak = weak_from_this();
    asio::async_write(connection->socket, asio::buffer(*message),
                      asio::bind_executor(strand_, [weak, connection, message](boost::system::error_code, std::size_t) {
                          auto self = weak.lock();
                          if (!self) {
                              boost::system::error_code ignored;
                              connection->socket.close(ignored);
                              return;
                          }
                          self->cancel(connection);
                          // The held tab has had its write, so the reference taken in respond()
                          // can go. `self` outlives the lock guard, so this erase cannot destroy
                          // the server while the mutex is locked.
                          if (self->held_ == connection->id) {
                              self->held_.reset();
                              std::lock_guard g(self->slot_.lock_);
                              std::erase(self->slot_.answering_, self);
                          }
                      }));
}

// Closing makes a pending read complete with an error and come back here; by then the socket
// errors are ignored and the erase finds nothing.
void MarivoneLoopbackReturn::cancel(const std::shared_ptr<Connection>& connection) {
    boost::system::error_code ignored;
    connection->timer.cancel();
    connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
    connection->socket.close(ignored);
    connections_.erase(connection->id);
}

void MarivoneLoopbackReturn::endWith(std::optional<std::string> sentence) {
    if (!claimEnd()) return;
    close();
    if (answer_) answer_(std::nullopt, std::move(sentence));
}

bool MarivoneLoopbackReturn::isCurrent() const {
    std::lock_guard g(slot_.lock_);
    return slot_.current_.get() == this;
}

bool MarivoneLoopbackReturn::isDone() const {
    std::lock_guard g(doneLock_);
    return done_;
}

// Both locks are held together so the two answers belong to one moment; isCurrent() followed by
// isDone() could straddle a change.
bool MarivoneLoopbackReturn::currentAndOpen() const {
    std::lock_guard g(slot_.lock_);
    if (slot_.current_.get() != this) return false;
    std::lock_guard d(doneLock_);
    return !done_;
}

// Test and set under one lock: if the lifetime timer and retireCurrent() arrive together, one gets
// true and reports the end, the other gets false and does nothing.
bool MarivoneLoopbackReturn::claimEnd() {
    std::lock_guard g(doneLock_);
    if (done_) return false;
    done_ = true;
    return true;
}

void MarivoneLoopbackReturn::close() {
    // Declared outside the block so the slot's reference is dropped after the lock. The comparison
    // protects a newer server: start() closes the old one when the new one is already in the slot.
    std::shared_ptr<MarivoneLoopbackReturn> released;
    {
        std::lock_guard g(slot_.lock_);
        if (slot_.current_.get() == this) released = std::move(slot_.current_);
    }
    // Posted even when the caller is on the strand, so code following a close() call there still
    // sees the old listener_ and connections_.
    asio::post(strand_, [self = shared_from_this()] {
        boost::system::error_code ignored;
        if (self->listener_) {
            self->listener_->close(ignored);
            self->listener_.reset();
        }
        self->lifetimeTimer_.cancel();
        auto connections = std::move(self->connections_);
        self->connections_.clear();
        for (auto& [id, connection] : connections) {
            // With held_ at 3 and connections 1, 3 and 4, the map ends up holding 3 alone.
            if (self->held_ == id) self->connections_.emplace(id, connection);
            else {
                connection->timer.cancel();
                connection->socket.close(ignored);
            }
        }
    });
}

void MarivoneLoopbackReturn::Current::retireCurrent() {
    std::shared_ptr<MarivoneLoopbackReturn> was;
    {
        std::lock_guard g(lock_);
        was = std::move(current_);
        current_.reset();
    }
    if (was && was->claimEnd()) {
        was->close();
        if (was->answer_) was->answer_(std::nullopt, std::nullopt);
    }
}

MarivoneLoopbackReturn::Request MarivoneLoopbackReturn::verdict(std::string_view requestHead,
                                                                std::string_view expectedState,
                                                                std::string_view requestHost) {
    const Request notForUs{Request::Kind::notForUs, {}};
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const auto end = requestHead.find("\r\n", at);
        lines.push_back(requestHead.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 2;
    }
    std::vector<std::string_view> pieces;
    {
        const std::string_view first = lines.front();
        std::size_t at = 0;
        while (at < first.size()) {
            auto end = first.find(' ', at);
            if (end == std::string_view::npos) end = first.size();
            if (end > at) pieces.push_back(first.substr(at, end - at));
            at = end + 1;
        }
    }
    if (pieces.size() != 3 || pieces[0] != "GET" || !pieces[2].starts_with("HTTP/1.")) return notForUs;

    std::string target;
    // A form-encoded space becomes "%20" before decoding, so "not+allowed" ends as "not allowed"
    // while a real plus, sent as "%2B", survives. After decoding the two could not be told apart.
    for (char c : pieces[1]) {
        if (c == '+') target += "%20";
        else target += c;
    }
    // The request target lacks scheme and host, so a fixed prefix makes it a full URL for the
    // parser; the Host header is judged separately below.
    const auto parts = orlen::HttpClient::urlParts("http://127.0.0.1" + target);
    if (!parts) return notForUs;
    if (percentDecoded(parts->path) != returnPath) return notForUs;

    std::optional<std::string> host;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lowered(lines[i].substr(0, 5)).starts_with("host:")) continue;
        std::string_view value = lines[i].substr(5);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        host = lowered(value);
        break;
    }
    // The port counts too. A request that reached this port under another host name is turned away
    // before its state or code is looked at.
    if (!host || *host != lowered(requestHost)) return notForUs;

    const auto items = parts->query ? queryItems(*parts->query) : std::vector<QueryItem>{};
    const QueryItem* state = firstNamed(items, "state");
    // Compared before code or error is read, so a return from another sign-in can neither deliver
    // a code nor end this one. A state that is missing or has no "=" counts as wrong too.
    if (!state || !state->value || *state->value != expectedState) return {Request::Kind::wrongState, {}};
    if (const QueryItem* code = firstNamed(items, "code"); code && code->value && !code->value->empty())
        return {Request::Kind::code, *code->value};
    // A description outranks "error"; one that is present but empty settles the verdict without a
    // look at "error".
    if (const QueryItem* description = firstNamed(items, "error_description"); description && description->value) {
        if (description->value->empty()) return notForUs;
        return {Request::Kind::hubError, *description->value};
    }
    if (const QueryItem* error = firstNamed(items, "error"); error && error->value && !error->value->empty())
        return {Request::Kind::hubError, *error->value};
    return notForUs;
}

std::string MarivoneLoopbackReturn::page(Page kind, std::string_view appName) {
    // Escaped once here, because the name goes into the title, heading and paragraph, which are
    // inserted below as they are.
    const std::string n = escaped(appName);
    std::string title, paragraph, bodyClass, mark;
    switch (kind) {
        case Page::signedIn:
            title = "You\u2019re signed in to " + n;
            paragraph = "You can close this tab and go back to " + n + ".";
            bodyClass = "ok";
            mark = "M14 23.5l6 6 11-13";
            break;
        case Page::didNotFinish:
            title = "Sign-in didn\u2019t finish";
            paragraph = "Go back to " + n + " and choose Continue with Marivone again.";
            bodyClass = "warn";
            mark = "M16 16l13 13M29 16L16 29";
            break;
        case Page::notThisSignIn:
            title = "This link isn\u2019t for this sign-in";
            paragraph = "Go back to " + n + " and start the sign-in there.";
            bodyClass = "warn";
            mark = "M22.5 14v10M22.5 30v.5";
            break;
    }
    std::string out = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">";
    out += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
    out += "<meta name=\"color-scheme\" content=\"light dark\">";
    out += "<meta name=\"referrer\" content=\"no-referrer\">";
    out += "<title>" + title + "</title><style>";
    out += style;
    out += "</style></head><body class=\"" + bodyClass + "\"><main>";
    out += "<svg viewBox=\"0 0 45 45\" aria-hidden=\"true\"><circle cx=\"22.5\" cy=\"22.5\" r=\"22.5\"/>";
    out += "<path d=\"" + mark + "\"/></svg>";
    out += "<h1>" + title + "</h1><p>" + paragraph + "</p><footer>Marivone account</footer></main>";
    // Replaces this history entry's address with the bare path, so the code and state no longer
    // show in the address bar. The literal repeats returnPath, so the two go together.
    out += "<script>history.replaceState(null,\"\",\"/marivone-auth\")</script></body></html>";
    return out;
}

}  // namespace marivone
