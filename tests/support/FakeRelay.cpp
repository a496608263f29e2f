#include "support/FakeRelay.hpp"

#include <algorithm>
#include <atomic>
#include <utility>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "Core/Base64.hpp"
#include "Core/Json.hpp"
#include "MediaControl/RelayFrames.hpp"

namespace orlen::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using TLS = beast::ssl_stream<beast::tcp_stream>;

struct Computer;
struct Phone;

struct FakeRelay::State : std::enable_shared_from_this<FakeRelay::State> {
    // The loop's unfinished work (reads, writes, waits) holds the computers,
    // the phones, their streams and this state; the relay ends by destroying
    // the loop, which drops that work (the listening socket first, while the
    // loop it belongs to still exists).
    std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>(1);
    asio::ssl::context tls{asio::ssl::context::tls_server};
    // Optional so that the destructor can end it before `io`, whose loop it is bound to.
    std::optional<tcp::acceptor> acceptor{std::in_place, *io};
    std::thread thread;
    double answerWait = 30;
    int port = 0;

    // Guards the fields below. Test threads read and set them while the loop's handlers change
    // them.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    // The HTTP status given to every upgrade; 0 lets upgrades through to the path and proof
    // checks.
    int refuse = 0;
    FakeRelay::Mischief mischief = FakeRelay::Mischief::none;
    double delaySeconds = 0;
    std::string lastBody;  // the previous phone request's sealed bytes
    std::map<std::string, std::string> owners;                 // room -> proof
    // Weak, so that a computer lives by its pending reads and writes and goes when they end. An
    // entry may therefore be expired, or name a socket already closed.
    std::map<std::string, std::weak_ptr<Computer>> computers;  // room -> socket
    // Holds each phone until an answer or its timer takes it out. A phone holds the state in turn,
    // so an entry left here would keep both alive.
    std::map<std::string, std::shared_ptr<Phone>> waiting;     // id -> phone
    std::vector<std::string> received, proofs;
    std::size_t upgrades = 0, pings = 0, nextId = 0;

    void accept();
    void touched() { changed.notify_all(); }
};

// One computer's websocket. Each pending operation holds a shared pointer to it, so it ends once
// its last handler has gone.
struct Computer : std::enable_shared_from_this<Computer> {
    Computer(std::shared_ptr<FakeRelay::State> s, TLS stream, std::string room)
        : state(std::move(s)), ws(std::move(stream)), room(std::move(room)) {}
    std::shared_ptr<FakeRelay::State> state;
    websocket::stream<TLS> ws;
    std::string room;
    beast::flat_buffer buffer;
    std::deque<std::string> writes;
    // Atomic because connected() reads it on a test's thread while the loop sets it.
    std::atomic<bool> closed{false};

    // Call it on the loop's thread. A websocket takes one write at a time, so a text only starts a
    // write when it is alone in the queue; later ones wait for writeNext() to reach them. Texts
    // for a closed socket are dropped.
    void send(std::string text) {
        if (closed) return;
        writes.push_back(std::move(text));
        if (writes.size() == 1) writeNext();
    }
    void writeNext() {
        ws.text(true);
        ws.async_write(asio::buffer(writes.front()), [self = shared_from_this()](error_code ec, std::size_t) {
            // The write reads straight from the front string, so that string may only go once the
            // write has ended.
            self->writes.pop_front();
            if (!ec && !self->writes.empty()) self->writeNext();
        });
    }
    void read();
    // Closes the TCP socket with no websocket or TLS goodbye, so the other side sees a broken
    // connection. The pending read then fails, which ends read()'s chain.
    void close() {
        if (closed) return;
        closed = true;
        beast::get_lowest_layer(ws).close();
    }
};

static void serve(std::shared_ptr<FakeRelay::State> st, std::shared_ptr<TLS> stream);

// One phone request awaiting its answer. It comes from the computer's frame, from the timer, or at
// once when the room has no computer.
struct Phone : std::enable_shared_from_this<Phone> {
    Phone(std::shared_ptr<FakeRelay::State> s, std::shared_ptr<TLS> stream, unsigned version, bool keepAlive)
        : state(std::move(s)), stream(std::move(stream)), timer(*state->io), version(version), keepAlive(keepAlive) {}
    std::shared_ptr<FakeRelay::State> state;
    std::shared_ptr<TLS> stream;
    asio::steady_timer timer;
    unsigned version;
    bool keepAlive;
    bool answered = false;
    // A member because the asynchronous write refers to it until its handler runs.
    http::response<http::string_body> response;

    // The first answer wins. Cancelling cannot recall a timer whose handler is already queued, so
    // `answered` turns that late 504 away.
    void answer(int status, std::string body) {
        if (answered) return;
        answered = true;
        timer.cancel();
        response = {};
        response.version(version);
        response.result(status);
        response.set(http::field::content_type, status == 200 ? "application/octet-stream" : "application/json");
        response.keep_alive(keepAlive);
        response.body() = std::move(body);
        response.prepare_payload();
        // The connection stays for the phone's next request when it asked
        // for that, as an HTTP/1.1 server's does.
        http::async_write(*stream, response, [self = shared_from_this()](error_code ec, std::size_t) {
            if (!ec && self->keepAlive) return serve(self->state, self->stream);
            beast::get_lowest_layer(*self->stream).close();
        });
    }
};

// Takes one message and then asks for the next, so messages are handled in the order they came. A
// failed read marks the computer closed and asks for no more.
void Computer::read() {
    ws.async_read(buffer, [self = shared_from_this()](error_code ec, std::size_t) {
        auto& st = *self->state;
        if (ec) {
            self->closed = true;
            return;
        }
        std::string text = beast::buffers_to_string(self->buffer.data());
        self->buffer.consume(self->buffer.size());
        std::shared_ptr<Phone> phone;
        std::optional<RelayOutbound> out;
        {
            std::lock_guard guard(st.lock);
            // Keep-alive pings are counted apart, so received() holds just the other texts,
            // including those that do not parse as a frame.
            if (text == "ping") {
                ++st.pings;
            } else {
                st.received.push_back(text);
                out = RelayOutbound::fromJson(text);
                if (out) {
                    auto it = st.waiting.find(out->id);
                    if (it != st.waiting.end()) {
                        phone = it->second;
                        // Taken out with the first answer, so a second frame with the same id
                        // finds no phone and is merely recorded.
                        st.waiting.erase(it);
                    }
                }
            }
            st.touched();
        }
        if (text == "ping") self->send("pong");
        if (phone && out) {
            // A sealed answer goes to the phone as its decoded bytes with 200, an empty body if
            // the base64 is bad. Without one the phone gets 502: the error "busy" arrives as
            // {"error":"busy"}.
            if (out->sealed) {
                auto bytes = Base64::decode(*out->sealed);
                phone->answer(200, bytes ? textOf(*bytes) : std::string());
            } else {
                phone->answer(502, "{\"error\":\"" + out->error.value_or("") + "\"}");
            }
        }
        self->read();
    });
}

// Answers with a bare status and then closes the connection. The handler holds the stream and the
// response, which must both outlast the write.
template <class Body>
void refuse(std::shared_ptr<TLS> stream, unsigned version, int status, std::string body = {}) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(version);
    response->result(status);
    response->keep_alive(false);
    response->body() = std::move(body);
    response->prepare_payload();
    http::async_write(*stream, *response, [stream, response](error_code, std::size_t) {
        beast::get_lowest_layer(*stream).close();
    });
}

// Reads one request from a connection past its handshake. Phone::answer() calls it again for a
// phone that keeps its connection. A failed read, such as the client hanging up, ends the chain
// and lets the stream go.
static void serve(std::shared_ptr<FakeRelay::State> st, std::shared_ptr<TLS> stream) {
    auto buffer = std::make_shared<beast::flat_buffer>();
    auto request = std::make_shared<http::request<http::string_body>>();
    http::async_read(*stream, *buffer, *request, [st, stream, buffer, request](error_code ec, std::size_t) {
        if (ec) return;
        std::string target(request->target());
        const bool upgrade = websocket::is_upgrade(*request);
        if (upgrade) {
            std::string proof((*request)[boost::beast::string_view(RelayConfig::macProofHeader.data(), RelayConfig::macProofHeader.size())]);
            int refusal = 0;
            std::string room;
            {
                std::lock_guard guard(st->lock);
                // Counted before any check, so upgrades() and proofs() include the refused
                // attempts. A missing header is recorded as an empty proof.
                ++st->upgrades;
                st->proofs.push_back(proof);
                st->touched();
                if (st->refuse) refusal = st->refuse;
                const std::string suffix = "/mac";
                // The room must have at least one character: "/r/ab/mac" has 9, more than 3 + 4,
                // and gives "ab", while "/r//mac" has just 7 and answers 404.
                if (!refusal && (target.rfind("/r/", 0) != 0 || target.size() <= 3 + suffix.size() ||
                                 target.compare(target.size() - suffix.size(), suffix.size(), suffix) != 0))
                    refusal = 404;
                if (!refusal) {
                    room = target.substr(3, target.size() - 3 - suffix.size());
                    // The first proof to reach a room claims it for the relay's lifetime, as
                    // emplace leaves an existing entry alone. Another proof gets 403 even after
                    // the first computer has gone.
                    auto [it, fresh] = st->owners.emplace(room, proof);
                    if (!fresh && it->second != proof) refusal = 403;
                }
            }
            if (refusal) return refuse<http::string_body>(stream, request->version(), refusal);
            // The stream moves into the computer, so from here on only `computer->ws` may be used.
            auto computer = std::make_shared<Computer>(st, std::move(*stream), room);
            computer->ws.async_accept(*request, [computer, st](error_code ec) {
                if (ec) return;
                {
                    std::lock_guard guard(st->lock);
                    // A room has one computer: a new one closes and replaces the old. It is
                    // entered after the websocket handshake, so frames can be sent to any computer
                    // found here.
                    if (auto old = st->computers[computer->room].lock()) old->close();
                    st->computers[computer->room] = computer;
                    st->touched();
                }
                computer->read();
            });
            return;
        }
        if (request->method() != http::verb::post || target.rfind("/r/", 0) != 0)
            return refuse<http::string_body>(stream, request->version(), 404);
        std::string room = target.substr(3);
        std::shared_ptr<Computer> computer;
        auto phone = std::make_shared<Phone>(st, stream, request->version(), request->keep_alive());
        std::string id, body = request->body(), previous;
        auto mischief = FakeRelay::Mischief::none;
        double delay = 0;
        {
            std::lock_guard guard(st->lock);
            auto it = st->computers.find(room);
            if (it != st->computers.end()) computer = it->second.lock();
            // The id stays empty when the room has no live computer, which gives the 503 below.
            // Otherwise the phone is registered as "f1", "f2" and so on before its frame leaves.
            if (computer && !computer->closed) {
                id = "f" + std::to_string(++st->nextId);
                st->waiting[id] = phone;
            }
            mischief = st->mischief;
            delay = st->delaySeconds;
            // Copies this body in and takes the earlier one out, for a replay. One slot serves all
            // rooms, and requests that end in 503 fill it too.
            previous = std::exchange(st->lastBody, body);
        }
        if (id.empty()) return phone->answer(503, "{\"error\":\"no_mac\"}");
        using M = FakeRelay::Mischief;
        auto frame = [](const std::string& frameId, const std::string& sealed) {
            return RelayInbound{frameId, Base64::encode(asBytes(sealed))}.json();
        };
        switch (mischief) {
        case M::none: computer->send(frame(id, body)); break;
        // The computer hears nothing, so the phone waits out `answerWait` and gets 504.
        case M::drop: break;
        case M::delay: {
            auto timer = std::make_shared<asio::steady_timer>(*st->io);
            timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(delay)));
            // The handler holds its own timer, which would otherwise be destroyed and cancelled
            // here. If the delay outlasts `answerWait`, the phone already has its 504 and the
            // computer's answer finds nobody.
            timer->async_wait([timer, computer, text = frame(id, body)](error_code ec) {
                if (!ec) computer->send(text);
            });
            break;
        }
        case M::twice:
            computer->send(frame(id, body));
            computer->send(frame(id, body));
            break;
        case M::replay: {
            computer->send(frame(id, body));
            if (!previous.empty()) {
                std::lock_guard guard(st->lock);
                // The old bytes go out under a new id that no phone waits for, so the computer's
                // answer to them shows in received() alone.
                computer->send(frame("f" + std::to_string(++st->nextId), previous));
            }
            break;
        }
        case M::flip:
            // Flips the lowest bit of the middle byte and keeps the length: "abc" becomes "acc".
            // An empty body goes as it is.
            if (!body.empty()) body[body.size() / 2] = char(body[body.size() / 2] ^ 0x01);
            computer->send(frame(id, body));
            break;
        case M::oversize:
            // One byte past the limit at least, before base64 makes the frame longer still.
            body.resize(std::max<std::size_t>(body.size(), RelayConfig::maxFrameBytes) + 1, 'x');
            computer->send(frame(id, body));
            break;
        case M::badId: {
            std::string bad;
            {
                std::lock_guard guard(st->lock);
                // The phone moves to the bad id ("f1" becomes "f-1"), so a computer that answers
                // it would still reach the phone. `id` follows, so that the timer removes the
                // right entry.
                st->waiting.erase(id);
                bad = "f-" + std::to_string(st->nextId);
                st->waiting[bad] = phone;
            }
            id = bad;
            computer->send(frame(id, body));
            break;
        }
        }
        // Starting the timer after the sends loses nothing: the computer's answer is read on this
        // same thread, once this handler has returned.
        phone->timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(st->answerWait)));
        phone->timer.async_wait([phone, st, id](error_code ec) {
            if (ec) return;
            {
                std::lock_guard guard(st->lock);
                st->waiting.erase(id);
            }
            phone->answer(504, "{\"error\":\"timeout\"}");
        });
    });
}

// Asks for the next connection without waiting for the handshake, so a slow client does not hold
// up others. Closing the acceptor fails the pending accept and ends the chain.
void FakeRelay::State::accept() {
    acceptor->async_accept([self = shared_from_this()](error_code ec, tcp::socket socket) {
        if (ec) return;
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto stream = std::make_shared<TLS>(beast::tcp_stream(std::move(socket)), self->tls);
        stream->async_handshake(asio::ssl::stream_base::server, [self, stream](error_code ec) {
            if (!ec) serve(self, stream);
        });
        self->accept();
    });
}

FakeRelay::FakeRelay(const TestCA& ca, double answerWait) : state_(std::make_shared<State>()) {
    auto [cert, key] = ca.issue("127.0.0.1");
    state_->tls.use_certificate_chain_file(cert.string());
    state_->tls.use_private_key_file(key.string(), asio::ssl::context::pem);
    state_->answerWait = answerWait;
    // Port 0 lets the system pick a free port, which is read back after the bind for origin().
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor->open(endpoint.protocol());
    state_->acceptor->bind(endpoint);
    state_->acceptor->listen();
    state_->port = state_->acceptor->local_endpoint().port();
    // Must come before run(), which returns at once when the loop has no work. The socket listens
    // already, so clients can connect as soon as the constructor returns.
    state_->accept();
    state_->thread = std::thread([s = state_] { s->io->run(); });
}

FakeRelay::~FakeRelay() {
    asio::post(*state_->io, [s = state_] {
        s->acceptor->close();
        std::lock_guard guard(s->lock);
        for (auto& [room, c] : s->computers)
            if (auto computer = c.lock()) computer->close();
        s->waiting.clear();
    });
    // May stop the loop before the work posted above has run, so the steps after the join do not
    // count on it. After the join no handler runs any more.
    state_->io->stop();
    state_->thread.join();
    // Emptying the map breaks the circle of phones and state holding each other. The swap lets the
    // phones be destroyed outside the lock.
    std::map<std::string, std::shared_ptr<Phone>> waiting;
    {
        std::lock_guard guard(state_->lock);
        waiting.swap(state_->waiting);
    }
    waiting.clear();
    state_->acceptor.reset();
    // Destroys the handlers still pending, along with the streams they hold. `state_` keeps the
    // state itself alive meanwhile.
    state_->io.reset();
}

std::string FakeRelay::origin() const { return "https://127.0.0.1:" + std::to_string(state_->port); }

// Applies to later upgrades; computers already connected stay. 0 ends the refusals.
void FakeRelay::refuseUpgrades(int status) {
    std::lock_guard guard(state_->lock);
    state_->refuse = status;
}

// Requests already taken keep the mischief they started with. The seconds matter to `delay` alone.
void FakeRelay::setMischief(Mischief mischief, double delaySeconds) {
    std::lock_guard guard(state_->lock);
    state_->mischief = mischief;
    state_->delaySeconds = delaySeconds;
}

std::optional<FakeRelay::Mischief> FakeRelay::mischiefNamed(const std::string& name) {
    static const std::map<std::string, Mischief> names = {
        {"none", Mischief::none}, {"drop", Mischief::drop},     {"delay", Mischief::delay},
        {"twice", Mischief::twice}, {"replay", Mischief::replay}, {"flip", Mischief::flip},
        {"oversize", Mischief::oversize}, {"bad-id", Mischief::badId},
    };
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// Sends the text as it is, not wrapped in a frame. True means it was handed to the loop; a
// computer that has closed, or closes first, still drops it.
bool FakeRelay::inject(const std::string& room, const std::string& text) {
    std::shared_ptr<Computer> computer;
    {
        std::lock_guard guard(state_->lock);
        auto it = state_->computers.find(room);
        if (it != state_->computers.end()) computer = it->second.lock();
    }
    if (!computer) return false;
    asio::post(*state_->io, [computer, text] { computer->send(text); });
    return true;
}

// Returns before the sockets are closed, so wait on connected() to see it done. The rooms keep
// their proofs, and a computer coming back must show the same one.
void FakeRelay::dropComputers() {
    asio::post(*state_->io, [s = state_] {
        std::lock_guard guard(s->lock);
        for (auto& [room, c] : s->computers)
            if (auto computer = c.lock()) computer->close();
        s->computers.clear();
    });
}

std::vector<std::string> FakeRelay::received() const {
    std::lock_guard guard(state_->lock);
    return state_->received;
}
std::size_t FakeRelay::upgrades() const {
    std::lock_guard guard(state_->lock);
    return state_->upgrades;
}
std::size_t FakeRelay::pings() const {
    std::lock_guard guard(state_->lock);
    return state_->pings;
}
std::vector<std::string> FakeRelay::proofs() const {
    std::lock_guard guard(state_->lock);
    return state_->proofs;
}
bool FakeRelay::connected(const std::string& room) const {
    std::lock_guard guard(state_->lock);
    auto it = state_->computers.find(room);
    if (it == state_->computers.end()) return false;
    auto c = it->second.lock();
    // A closed computer can live on until its last handler has run, so being alive is not enough.
    return c && !c->closed;
}

// The predicate runs without the lock, so it may call received(), connected() and the like, which
// take it. It is asked once more at the deadline, so a change during the last wait still counts.
bool FakeRelay::waitFor(const std::function<bool()>& predicate, double seconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        // Relay events wake the wait; link events (another thread) are seen
        // on the next short round.
        std::unique_lock guard(state_->lock);
        // A change between the predicate and this wait sends its wake-up too early to be heard;
        // the short limit makes that cost 10 ms at most.
        state_->changed.wait_for(guard, std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orlen::test
