/*
 * Keeps one outgoing TLS web socket up for each link and answers the sealed requests that arrive
 * on it. connect() goes through resolve, TCP, TLS and upgrade; then readLoop() and armKeepAlive()
 * run side by side, handleText() opens and checks a frame, and run() passes it to dispatch_ and
 * seals the answer. Failures lead to drop(), whose timer calls connect() again. lock_ guards the
 * link's changing state, while a Socket's state is worked on in its own strand. generation_ rises
 * with every connect(), stop() and reconnectNow() that takes effect, so handlers of an earlier
 * socket can tell that they are stale.
 */
#include "ControlNetwork/RelayLink.hpp"

#include <chrono>
#include <deque>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/x509v3.h>

#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/RelayFrames.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RelaySeal.hpp"

namespace orlen {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// One thread runs io, hence the concurrency hint of 1, so a handler that blocks holds up every
// link. The work guard keeps run() from returning while nothing is pending.
struct RelayIO::State {
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::thread thread;
};

RelayIO::RelayIO(std::optional<std::filesystem::path> extraCAFile) : state_(std::make_unique<State>()) {
    // The TLS set-up comes before the thread starts because it can throw, for instance on an
    // unreadable CA file; destroying a State whose std::thread is still joinable would end the
    // process.
    state_->tls.set_default_verify_paths();
    if (extraCAFile) state_->tls.load_verify_file(extraCAFile->string());
    state_->tls.set_verify_mode(asio::ssl::verify_peer);
    SSL_CTX_set_min_proto_version(state_->tls.native_handle(), TLS1_2_VERSION);
    state_->work.emplace(state_->io.get_executor());
    state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

// stop() lets run() return without waiting for pending timers or sockets. The join must come
// before State is freed, since the thread works through a raw pointer to it.
RelayIO::~RelayIO() {
    state_->work.reset();
    state_->io.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

namespace {

struct Endpoint {
    std::string host, port;
};

// "https://host[:port]" (an IPv6 host in brackets); nothing for anything else.
std::optional<Endpoint> parseBase(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string scheme = "https://";
    if (base.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = base.substr(scheme.size());
    if (rest.empty() || rest.find('/') != std::string::npos) return std::nullopt;
    Endpoint e{rest, "443"};
    // For "[v6]:8443" close is 3, so the host is the 2 characters from index 1 and the port starts
    // at index 5. "[v6]" alone keeps 443. Without brackets the last colon splits host from port,
    // and "h:" is refused below for its empty port.
    if (rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        e.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return std::nullopt;
            e.port = rest.substr(close + 2);
        }
    } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        e.host = rest.substr(0, colon);
        e.port = rest.substr(colon + 1);
    }
    if (e.host.empty() || e.port.empty()) return std::nullopt;
    return e;
}

// Suffix for the reason of a drop. 101 is a completed upgrade, so a read error on a link that was
// up adds no HTTP text.
std::string refusalText(const websocket::response_type& response) {
    int status = response.result_int();
    if (status == 0 || status == 101) return {};
    if (status == 403)
        return "; the relay refused this computer (HTTP 403): its room holds another computer's proof; pairing the "
               "phone again makes a new room";
    if (status == 429) return "; the relay refused the connect (HTTP 429): too many connects from this network";
    return "; the relay answered HTTP " + std::to_string(status);
}

// The id is echoed in the answer frame, so it is held to 64 ASCII letters and digits.
bool isFrameId(const std::string& id) {
    if (id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Turns seconds into the clock's own ticks: 25 s at scale 0.01 gives 250 ms.
std::chrono::steady_clock::duration scaled(double seconds, double scale) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds * scale));
}

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct RelayLink::Strand {
    asio::strand<asio::io_context::executor_type> strand;
};

// One connection attempt and, if it succeeds, the connection itself. It is not reused: connect()
// makes a new one each time. Its pending handlers hold a shared_ptr to it, so it can outlive the
// link's task_.
struct RelayLink::Socket : std::enable_shared_from_this<Socket> {
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    using Done = std::function<void(error_code)>;

    explicit Socket(RelayIO::State& s)
        : strand(asio::make_strand(s.io)), resolver(strand), ws(strand, s.tls), keepAlive(strand) {}

    // Must stay declared before resolver, ws and keepAlive, which are constructed on it. All their
    // handlers run here, so the fields below need no mutex.
    asio::strand<asio::io_context::executor_type> strand;
    tcp::resolver resolver;
    Stream ws;
    beast::flat_buffer buffer;
    websocket::response_type upgrade;
    asio::steady_timer keepAlive;
    std::deque<std::pair<std::string, Done>> writes;
    std::uint64_t generation = 0;
    bool open = false;
    bool closed = false;

    // Queues one text message; Beast allows one write at a time.
    void send(std::string text, Done done = {}) {
        // Posting lets any thread call send(), which answers finished by the dispatch rely on, and
        // keeps a done callback that sends again from changing writes while writeNext() walks it.
        // Before the upgrade and after close() the text is discarded and done gets
        // operation_aborted.
        asio::post(strand, [self = shared_from_this(), text = std::move(text), done = std::move(done)]() mutable {
            if (self->closed || !self->open) {
                if (done) done(asio::error::operation_aborted);
                return;
            }
            self->writes.emplace_back(std::move(text), std::move(done));
            // Size 1 means no write is running. Otherwise the running write's handler goes on to
            // this one.
            if (self->writes.size() == 1) self->writeNext();
        });
    }

    // The front entry stays queued until its write completes, because asio::buffer only refers to
    // the string; adding to the end of a deque does not move it. When a write fails, everything
    // queued behind it fails with the same error.
    void writeNext() {
        ws.text(true);
        ws.async_write(asio::buffer(writes.front().first), [self = shared_from_this()](error_code ec, std::size_t) {
            Done done = std::move(self->writes.front().second);
            self->writes.pop_front();
            if (done) done(ec);
            if (ec) {
                for (auto& [text, d] : self->writes)
                    if (d) d(ec);
                self->writes.clear();
            } else if (!self->writes.empty()) {
                self->writeNext();
            }
        });
    }

    // closed is set first, so connect steps and sends that run later stop at their checks. An open
    // socket says going_away before its TCP stream is closed; one still connecting is cut at once,
    // which ends its pending step with an error.
    void close() {
        asio::post(strand, [self = shared_from_this()] {
            if (self->closed) return;
            self->closed = true;
            self->keepAlive.cancel();
            self->resolver.cancel();
            if (self->open) {
                self->ws.async_close(websocket::close_reason(websocket::close_code::going_away),
                                     [self](error_code) { beast::get_lowest_layer(self->ws).close(); });
            } else {
                beast::get_lowest_layer(self->ws).close();
            }
        });
    }
};

std::shared_ptr<RelayLink> RelayLink::make(RelayIO& io, std::string base, std::string deviceId, Bytes key,
                                           Dispatch dispatch, Timing timing) {
    // The constructor is private, which rules out make_shared. The link must be owned by a
    // shared_ptr, since its handlers use weak_from_this() and shared_from_this().
    return std::shared_ptr<RelayLink>(
        new RelayLink(io, std::move(base), std::move(deviceId), std::move(key), std::move(dispatch), std::move(timing)));
}

// room_ and proof_ are computed from the member key_, not the moved-from parameter, so key_ must
// stay declared before them.
RelayLink::RelayLink(RelayIO& io, std::string base, std::string deviceId, Bytes key, Dispatch dispatch, Timing timing)
    : io_(io), strand_(std::make_unique<Strand>(Strand{asio::make_strand(io.state().io)})),
      deviceId_(std::move(deviceId)), key_(std::move(key)), room_(RelayKeys::room(key_)),
      proof_(RelayKeys::macProof(key_)), base_(std::move(base)), dispatch_(std::move(dispatch)),
      timing_(std::move(timing)) {}

RelayLink::~RelayLink() = default;

// Attempt 1 gives 2 s, 5 gives 32 s, and 6 gives 64 cut to 60 s. The inner min keeps the shift at
// 6 however long the relay stays away.
int RelayLink::backoffSeconds(int attempt) { return std::min(1 << std::min(attempt, 6), 60); }

// During a back-off task_ is null, so start() connects at once; that raises generation_, and the
// waiting timer then does nothing. With a socket in place it changes nothing but stopped_.
void RelayLink::start() {
    {
        std::lock_guard guard(lock_);
        stopped_ = false;
        if (task_) return;
    }
    connect();
}

// Requests already handed to dispatch_ are not cancelled. Their answers still free their in-flight
// slots, but send() discards the text once the socket is closed.
void RelayLink::stop() {
    std::shared_ptr<Socket> old;
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        ++generation_;
        old = std::move(task_);
        connected_ = false;
    }
    if (old) old->close();
}

// Skips a running back-off and starts the count afresh, so the next failure waits 2 s again. After
// stop() it does nothing; only start() revives the link.
void RelayLink::reconnectNow() {
    std::shared_ptr<Socket> old;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        attempt_ = 0;
        ++generation_;
        old = std::move(task_);
        connected_ = false;
    }
    if (old) old->close();
    connect();
}

bool RelayLink::isConnected() const {
    std::lock_guard guard(lock_);
    return connected_;
}

// False once the link is stopped or a newer connection has begun. Handlers ask this before they
// act for the link.
bool RelayLink::current(std::uint64_t generation) const {
    std::lock_guard guard(lock_);
    return !stopped_ && generation_ == generation;
}

// stopped_ is checked again here because stop() may have run since the caller released the lock.
// The number and the socket are stored under one lock, so they always belong together.
void RelayLink::connect() {
    auto socket = std::make_shared<Socket>(io_.state());
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        socket->generation = ++generation_;
        task_ = socket;
    }
    const std::uint64_t generation = socket->generation;
    // Handlers hold the link weakly and the socket strongly, so a connect in progress does not
    // keep a released link alive.
    std::weak_ptr<RelayLink> weak = weak_from_this();
    auto endpoint = parseBase(base_);
    if (!endpoint) {
        // A bad address takes the same path as a network failure: it is logged on the first
        // attempt and tried again with growing delays.
        asio::post(socket->strand, [weak, generation] {
            if (auto self = weak.lock()) self->drop(generation, "the relay address is not an https address");
        });
        return;
    }
    const std::string target = "/r/" + room_ + "/mac";
    asio::post(socket->strand, [weak, socket, generation, endpoint = *endpoint, target, proof = proof_] {
        // Every failing step ends here. If the link has been stopped or reconnected meanwhile,
        // drop() sees the old generation and ignores the call.
        auto fail = [weak, generation, socket](const std::string& what, error_code ec) {
            if (auto self = weak.lock()) self->drop(generation, what + ec.message() + refusalText(socket->upgrade));
        };
        // Repeated after each step, since close() may run between a step's success and its
        // handler. Whoever closed the socket has already dealt with the link, so nothing is
        // reported.
        if (socket->closed) return;
        socket->resolver.async_resolve(endpoint.host, endpoint.port, [=](error_code ec, tcp::resolver::results_type results) {
            if (ec) return fail("", ec);
            if (socket->closed) return;
            auto& lowest = beast::get_lowest_layer(socket->ws);
            // Not renewed before the TLS handshake, so connect and handshake share these 60 s.
            lowest.expires_after(std::chrono::seconds(60));
            lowest.async_connect(results, [=](error_code ec, const tcp::endpoint&) {
                if (ec) return fail("", ec);
                if (socket->closed) return;
                // Requests and answers are small messages that must go out at
                // once, not wait behind an earlier one still unacknowledged.
                error_code noDelay;
                beast::get_lowest_layer(socket->ws).socket().set_option(tcp::no_delay(true), noDelay);
                SSL* ssl = socket->ws.next_layer().native_handle();
                error_code addressError;
                asio::ip::make_address(endpoint.host, addressError);
                // addressError set means the host is a name: it is sent as SNI and matched against
                // the certificate's names. An IP address gets no SNI and is matched against the
                // certificate's IP entries. Without this step verify_peer would accept a valid
                // certificate issued for any other host.
                bool hostSet = addressError
                                   ? (SSL_set_tlsext_host_name(ssl, endpoint.host.c_str()) == 1 &&
                                      SSL_set1_host(ssl, endpoint.host.c_str()) == 1)
                                   : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), endpoint.host.c_str()) == 1;
                if (!hostSet) return fail("the relay's name could not be set for the TLS check: ", ec);
                socket->ws.next_layer().async_handshake(asio::ssl::stream_base::client, [=](error_code ec) {
                    if (ec) return fail("", ec);
                    if (socket->closed) return;
                    // From here the web socket's own timeouts apply. Left running, the 60 s limit
                    // would cut a healthy link.
                    beast::get_lowest_layer(socket->ws).expires_never();
                    websocket::stream_base::timeout timeouts{};
                    timeouts.handshake_timeout = std::chrono::seconds(60);
                    // A link may be silent for long stretches, so silence does not end it. The
                    // text "ping" of armKeepAlive() takes the place of Beast's own pings.
                    timeouts.idle_timeout = websocket::stream_base::none();
                    timeouts.keep_alive_pings = false;
                    socket->ws.set_option(timeouts);
                    socket->ws.set_option(websocket::stream_base::decorator([proof](websocket::request_type& r) {
                        r.set(std::string(RelayConfig::macProofHeader), proof);
                    }));
                    // A longer message ends the read with an error and so drops the link, where a
                    // malformed frame is only refused.
                    socket->ws.read_message_max(maxMessageBytes);
                    std::string hostHeader = endpoint.host + ":" + endpoint.port;
                    socket->ws.async_handshake(socket->upgrade, hostHeader, target, [=](error_code ec) {
                        if (ec) return fail("", ec);
                        if (socket->closed) return;
                        // Until this is set, send() refuses to queue anything.
                        socket->open = true;
                        if (auto self = weak.lock()) {
                            self->opened(socket);
                            self->readLoop(socket, generation);
                            self->armKeepAlive(socket, generation);
                        }
                    });
                });
            });
        });
    });
}

// The socket may have been replaced or stopped while its handshake finished; it must not then mark
// the link connected. Only a completed upgrade resets attempt_, so a relay that accepts TCP but
// refuses the upgrade still meets growing delays.
void RelayLink::opened(const std::shared_ptr<Socket>& socket) {
    {
        std::lock_guard guard(lock_);
        if (task_ != socket) return;
        connected_ = true;
        attempt_ = 0;
    }
    ControlLog::note("relay: link for " + dev8() + " connected (room " + room_.substr(0, 6) + ")");
}

// One read at a time: the next is started after the message has been handled, so frames are taken
// in order. A stale socket simply stops reading. Binary messages are skipped.
void RelayLink::readLoop(std::shared_ptr<Socket> socket, std::uint64_t generation) {
    std::weak_ptr<RelayLink> weak = weak_from_this();
    socket->ws.async_read(socket->buffer, [weak, socket, generation](error_code ec, std::size_t) {
        auto self = weak.lock();
        if (!self || !self->current(generation)) return;
        if (ec) return self->drop(generation, ec.message() + refusalText(socket->upgrade));
        bool text = socket->ws.got_text();
        std::string message = beast::buffers_to_string(socket->buffer.data());
        // Without this the next message would be appended to the last one.
        socket->buffer.consume(socket->buffer.size());
        if (text) self->handleText(message, socket);
        self->readLoop(socket, generation);
    });
}

// The next interval starts once the ping has been written, so pings cannot pile up in the queue on
// a slow connection.
void RelayLink::armKeepAlive(std::shared_ptr<Socket> socket, std::uint64_t generation) {
    std::weak_ptr<RelayLink> weak = weak_from_this();
    socket->keepAlive.expires_after(scaled(keepAliveSeconds, timing_.scale));
    socket->keepAlive.async_wait([weak, socket, generation](error_code ec) {
        auto self = weak.lock();
        if (ec || !self || !self->current(generation)) return;
        socket->send("ping", [weak, socket, generation](error_code ec) {
            auto self = weak.lock();
            if (!self || !self->current(generation)) return;
            if (ec) return self->drop(generation, "ping failed: " + ec.message());
            self->armKeepAlive(socket, generation);
        });
    });
}

// Takes the socket out of the link and arms the timer for the next connect. Only the loss of a
// working link or the first failed attempt is logged, so a long outage does not fill the log.
void RelayLink::drop(std::uint64_t generation, const std::string& reason) {
    std::shared_ptr<Socket> old;
    bool wasConnected = false;
    int attempt = 0;
    {
        std::lock_guard guard(lock_);
        if (generation != generation_ || stopped_) return;
        wasConnected = connected_;
        connected_ = false;
        attempt = ++attempt_;
        old = std::move(task_);
    }
    const int delay = backoffSeconds(attempt);
    if (old) old->close();
    if (wasConnected || attempt == 1)
        ControlLog::note("relay: link for " + dev8() + " dropped (" + reason + "); retrying in " +
                         std::to_string(delay) + " s");
    auto timer = std::make_shared<asio::steady_timer>(strand_->strand, scaled(delay, timing_.scale));
    std::weak_ptr<RelayLink> weak = weak_from_this();
    // The handler holds the timer itself, since nothing else does and destroying it would cancel
    // the wait.
    timer->async_wait([weak, generation, timer](error_code ec) {
        auto self = weak.lock();
        if (ec || !self) return;
        {
            std::lock_guard guard(self->lock_);
            // drop() leaves generation_ as it was, so a changed number here means that start(),
            // stop() or reconnectNow() has taken over during the wait.
            if (self->stopped_ || self->generation_ != generation || self->task_) return;
        }
        self->connect();
    });
}

// Refusals at 10.0, 10.2, 10.5 and 11.1 s give two lines: the first at once, the last with "2 more
// refused". The count waits for the next refusal that is logged; no timer writes it out.
void RelayLink::noteRefusal(const std::string& line) {
    const double now = timing_.now ? timing_.now() : steadyNow();
    int held = 0;
    {
        std::lock_guard guard(lock_);
        if (now - lastRefusalLog_ < 1.0) {
            ++suppressed_;
            return;
        }
        lastRefusalLog_ = now;
        held = suppressed_;
        suppressed_ = 0;
    }
    ControlLog::note(held >= 1 ? line + " (" + std::to_string(held) + " more refused in the last second)" : line);
}

// Checks run from cheap to costly: size, frame shape and id, base64 and decoded size, then the
// key. Frames that fail before the key are only logged; from there on the phone gets a failure
// under its frame's id.
void RelayLink::handleText(const std::string& text, const std::shared_ptr<Socket>& socket) {
    if (text == "pong") return;
    const std::string notAFrame = "refused a relay frame for " + dev8() + ": not a relay frame";
    if (text.size() > maxMessageBytes) return noteRefusal(notAFrame);
    auto inbound = RelayInbound::fromJson(text);
    if (!inbound || !isFrameId(inbound->id)) return noteRefusal(notAFrame);
    auto sealed = ControlBytes::fromBase64(inbound->sealed);
    if (!sealed || sealed->size() > RelayConfig::maxFrameBytes) return noteRefusal(notAFrame);
    std::optional<RelayRequest> request;
    try {
        request = RelaySeal::openRequest(*sealed, key_);
    } catch (const RelayError&) {
        noteRefusal("refused relayed frame for " + dev8() + ": does not open with this pairing's key");
        socket->send(RelayOutbound::failure(inbound->id, "unopenable").json());
        return;
    }
    bool accepted = false;
    {
        std::lock_guard guard(lock_);
        // The slot is taken only after the frame has opened, so unreadable frames use none. With 8
        // requests out, the ninth is answered "busy" at once rather than queued.
        if (inFlight_ < maxInFlight) {
            ++inFlight_;
            accepted = true;
        }
    }
    if (!accepted) {
        noteRefusal("refused relayed request for " + dev8() + ": " + std::to_string(maxInFlight) + " already in flight");
        socket->send(RelayOutbound::failure(inbound->id, "busy").json());
        return;
    }
    run(std::move(*request), std::move(*sealed), inbound->id, socket);
}

// Owns one in-flight slot, which finish gives back; every way out of here must therefore call
// finish exactly once, refusals included.
void RelayLink::run(RelayRequest request, Bytes sealed, std::string id, std::shared_ptr<Socket> socket) {
    auto finish = [self = shared_from_this(), sealed = std::move(sealed), id, socket](Answer answer) {
        {
            // Freed before sealing, so an answer that cannot be sealed does not keep its slot.
            std::lock_guard guard(self->lock_);
            --self->inFlight_;
        }
        try {
            // The reply is bound to the request's sealed bytes, the same ones the phone passes to
            // openReply(). This is why they are carried along until the answer is ready.
            Bytes reply = RelaySeal::sealReply(RelayReply::make(answer.status, answer.body), self->key_, sealed);
            socket->send(RelayOutbound::reply(id, ControlBytes::base64Encoded(reply)).json());
        } catch (const std::exception&) {
            // An answer that cannot be sealed is dropped.
        }
    };
    // The query is left out of the log: "GET /a?b=1" is noted as "GET /a".
    const std::string route = request.m + " " + request.p.substr(0, request.p.find('?'));
    if (!RelayConfig::isAllowedRoute(request.m, request.p)) {
        ControlLog::note("refused relayed " + route + ": only the control routes travel by relay; pairing is local only");
        return finish({404, "{\"error\":\"not_found\"}"});
    }
    // Compared only when the header is present; a request without it goes on to dispatch_ with its
    // headers unchanged.
    auto device = request.h.find("x-orlen-device");
    if (device != request.h.end() && device->second != deviceId_) {
        ControlLog::note("refused relayed " + route + ": device " + device->second.substr(0, 8) +
                         " is not the pairing that owns this room");
        return finish({401, "{\"error\":\"unknown_device\"}"});
    }
    // Posted to the context rather than the socket's strand, so this socket's handlers are not
    // serialised behind it. It still runs on the shared I/O thread, so a dispatch_ that blocks
    // would stall all links; slow work belongs elsewhere, with done called later.
    asio::post(io_.state().io, [self = shared_from_this(), request = std::move(request), finish]() mutable {
        self->dispatch_(request.m, request.p, request.h, request.body().value_or(std::string()), finish);
    });
}

}  // namespace orlen
