/*
 * Answers HTTP requests for listed Dropbox items with a redirect to a temporary link. One
 * answering thread runs the event loop, and accepting, reading, routing and the link cache stay on
 * it. A request without a cached link is fetched on a worker, which posts the result back to the
 * loop to be cached and answered. The owner reaches this state through the mutex or by handing
 * work to the loop and waiting. Shutdown therefore follows a fixed order: the listener, the loop,
 * its thread, then the fetches.
 */
#include "Dropbox/DropboxLinkProxy.hpp"

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Dropbox/DropboxProxyRules.hpp"
#include "I18n/Utf8.hpp"
#include "MediaServe/LANStreamGate.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Log.hpp"
#include "Platform/NetworkInterfaces.hpp"
#include "Platform/OwnedThreads.hpp"

namespace orlen {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

using Rules = DropboxProxyRules;

std::optional<std::string> hostText(const tcp::socket& socket) {
    error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) return std::nullopt;
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// This machine's addresses as a Host header names them (IPv6 in brackets).
std::vector<std::string> ownAddresses() {
    std::vector<std::string> out;
    for (const auto& prefix : NetworkInterfaces::onLink()) {
        if (prefix.v6) {
            asio::ip::address_v6::bytes_type bytes;
            std::copy(prefix.address.begin(), prefix.address.end(), bytes.begin());
            out.push_back("[" + asio::ip::address_v6(bytes).to_string() + "]");
        } else {
            asio::ip::address_v4::bytes_type bytes;
            // Only the first four bytes belong to an IPv4 address, and the target array holds no
            // more.
            std::copy(prefix.address.begin(), prefix.address.begin() + 4, bytes.begin());
            out.push_back(asio::ip::address_v4(bytes).to_string());
        }
    }
    return out;
}

}  // namespace

// Held by shared pointer so that a fetch can keep a weak one and notice that the proxy is gone.
// Member order matters, since destruction runs from the last member to the first.
struct DropboxLinkProxy::Core {
    Core(APIFactory a, std::shared_ptr<const Clock> c, Limits l)
        : api(std::move(a)), clock(std::move(c)), limits(l), key(LANStreamGate::newKey()) {}
    // The listener goes before the loop it belongs to.
    ~Core() { acceptor.reset(); }

    const APIFactory api;
    const std::shared_ptr<const Clock> clock;
    const Limits limits;
    const std::string key;

    struct Link {
        std::string url;
        double expires = 0;
    };

    // Set by the proxy's constructor, because Core cannot have a weak pointer to itself while it
    // is still being built.
    std::weak_ptr<Core> self;
    // Connections alive now: raised in accept() and lowered by the destructor of ProxyConnection.
    std::atomic<std::size_t> open{0};

    // Guards allowedIDs and boundPort, which the owner reads and writes.
    mutable std::mutex lock;
    std::unordered_set<std::string> allowedIDs;
    std::uint16_t boundPort = 0;

    std::thread thread;
    // On the answering thread only.
    std::unordered_map<std::string, Link> links;
    // The link fetches: started on the answering thread, stopped by the
    // owner once that thread has ended.
    OwnedThreads fetches{"orlen.dbx.link"};
    // Declared last, so destroyed first: the connections its handlers hold go
    // while everything they use still exists.
    asio::io_context io{1};
    std::optional<tcp::acceptor> acceptor;

    // Runs `work` on the answering thread and waits for it.
    template <class Work>
    auto onThread(Work work) -> decltype(work()) {
        // The caller blocks until the loop has run the task, so this must not be called on the
        // answering thread, which would wait for itself, nor once the loop has stopped. An
        // exception thrown by the work comes out of get().
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto done = task.get_future();
        asio::post(io, [&task] { task(); });
        return done.get();
    }

    // Zero before the first successful listen and again after stop().
    std::uint16_t port() const {
        std::lock_guard g(lock);
        return boundPort;
    }

    // One bind; the system's text on failure.
    std::optional<error_code> listen(std::uint16_t port, bool loopbackOnly) {
        return onThread([this, port, loopbackOnly]() -> std::optional<error_code> {
            error_code ec;
            tcp::acceptor made(io);
            // Both address families through one IPv6 socket when the system
            // has IPv6, else IPv4 alone; 127.0.0.1 alone when asked.
            tcp::endpoint endpoint(tcp::v6(), port);
            if (loopbackOnly) {
                endpoint = tcp::endpoint(asio::ip::address_v4::loopback(), port);
                made.open(tcp::v4(), ec);
                if (ec) return ec;
            } else {
                made.open(tcp::v6(), ec);
                if (!ec) made.set_option(asio::ip::v6_only(false), ec);
            }
            if (ec) {
                ec.clear();
                endpoint = tcp::endpoint(tcp::v4(), port);
                made.open(tcp::v4(), ec);
                if (ec) return ec;
            }
            made.bind(endpoint, ec);
            if (!ec) made.listen(asio::socket_base::max_listen_connections, ec);
            if (ec) return ec;
            // Asked for port 0, the system picks a free one, so the real number has to be read
            // back from the socket.
            std::uint16_t bound = made.local_endpoint(ec).port();
            if (ec || bound == 0) return ec ? ec : asio::error::make_error_code(asio::error::invalid_argument);
            // An earlier listener is replaced only now that the new one is bound and listening; a
            // failure above leaves it as it was.
            if (acceptor) acceptor->close(ec);
            acceptor.emplace(std::move(made));
            {
                std::lock_guard g(lock);
                boundPort = bound;
            }
            accept();
            return std::nullopt;
        });
    }

    void accept();
    void route(const std::shared_ptr<struct ProxyConnection>& connection, std::string_view text);
    void fetch(const std::shared_ptr<struct ProxyConnection>& connection, std::string id);
    // The machine's addresses are read afresh when the host is not a loopback name, so a change of
    // network is followed without a restart.
    bool hostAllowed(const std::optional<std::string>& host) const {
        const std::uint16_t bound = port();
        return Rules::namesLoopback(host, bound) || Rules::namesThisMachine(host, bound, ownAddresses());
    }
};

// One accepted connection, on the answering thread.
struct ProxyConnection : std::enable_shared_from_this<ProxyConnection> {
    ProxyConnection(DropboxLinkProxy::Core& c, tcp::socket s)
        : core(c), socket(std::move(s)), deadline(c.io), remote(hostText(socket)) {}
    // Gives back the place that accept() counted, so a connection may be created only after that
    // count was raised.
    ~ProxyConnection() { core.open.fetch_sub(1); }

    DropboxLinkProxy::Core& core;
    tcp::socket socket;
    asio::steady_timer deadline;
    std::optional<std::string> remote;
    std::string head;
    std::array<char, 4096> piece{};
    // Set when reading of the head has ended, for whatever reason; from then on the deadline no
    // longer applies.
    bool headDone = false;
    // Set once an answer has begun or the connection was given up; handlers that still arrive then
    // do nothing.
    bool finished = false;

    void start() {
        auto self = shared_from_this();
        deadline.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(core.limits.headSeconds)));
        deadline.async_wait([self](error_code ec) {
            // Cancelling cannot recall a timer handler that is already queued without an error,
            // hence the check of headDone as well.
            if (ec || self->headDone) return;
            self->finished = true;
            self->close();
        });
        read();
    }

    void read() {
        auto self = shared_from_this();
        // Keeps the head within maxHead: with 100 bytes left, at most 100 are read. When no room
        // is left the read completes with n = 0, which ends reading below.
        const std::size_t room = std::min(piece.size(), Rules::maxHead - head.size());
        socket.async_read_some(asio::buffer(piece.data(), room), [self](error_code ec, std::size_t n) {
            if (self->finished) return;
            self->head.append(self->piece.data(), n);
            // Reading goes on only while bytes arrive and the head is incomplete. After an error
            // or a full head, whatever came is still judged.
            if (!ec && n > 0 && !Rules::headComplete(self->head)) return self->read();
            self->headDone = true;
            self->deadline.cancel();
            // An empty head or one that is not UTF-8 is dropped without an answer.
            if (self->head.empty() || !unicode::isValidUTF8(self->head)) return self->close();
            self->core.route(self, self->head);
        });
    }

    // While a link is fetched: notices the peer leaving, keeps the connection
    // alive on the answering thread.
    void wait() {
        auto self = shared_from_this();
        // What the peer sends meanwhile is overwritten and ignored; the read exists to report an
        // error or the end of the stream. Its handler's reference keeps the connection alive, as
        // the fetch holds only a weak one.
        socket.async_read_some(asio::buffer(piece), [self](error_code ec, std::size_t) {
            if (self->finished) return;
            if (ec) {
                self->finished = true;
                return self->close();
            }
            self->wait();
        });
    }

    void answer(const DropboxProxyRules::Answer& answer) {
        if (finished) return;
        finished = true;
        // async_write only borrows the buffer, so the handler shares ownership of the bytes until
        // the write has ended.
        auto bytes = std::make_shared<std::string>(Rules::bytes(answer));
        auto self = shared_from_this();
        asio::async_write(socket, asio::buffer(*bytes), [self, bytes](error_code, std::size_t) { self->close(); });
    }

    // May run more than once, so errors are ignored. Closing also ends a pending read, whose
    // handler then lets go of the connection.
    void close() {
        error_code ec;
        deadline.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }
};

void DropboxLinkProxy::Core::accept() {
    if (!acceptor || !acceptor->is_open()) return;
    acceptor->async_accept([this](error_code ec, tcp::socket socket) {
        // After stop() the aborted accept still calls this handler; finding no acceptor, it ends
        // the chain instead of accepting again.
        if (!acceptor || !acceptor->is_open()) return;
        if (!ec) {
            // fetch_add gives the count before this connection: with a limit of 8, the eighth sees
            // 7 and is served, the ninth sees 8, is closed and has its count taken back.
            if (open.fetch_add(1) >= limits.connections) {
                open.fetch_sub(1);
                error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<ProxyConnection>(*this, std::move(socket))->start();
            }
        }
        accept();
    });
}

void DropboxLinkProxy::Core::route(const std::shared_ptr<ProxyConnection>& connection, std::string_view text) {
    auto request = Rules::parse(text);
    if (!request) return connection->answer(Rules::text(400, "bad request"));
    if (request->method != "GET" && request->method != "HEAD")
        return connection->answer(Rules::text(405, "method not allowed"));
    const auto& remote = connection->remote;
    // The gate comes before the list and the cache, so a refused caller gets the same 403 whether
    // or not the item is listed. Further down the gate is asked again without an address, so that
    // the key alone decides.
    if (!LANStreamGate::allows(remote, request->target, key)) {
        Log::line("ORLEN_DROPBOX proxy: refused a keyless request from " + remote.value_or("an unknown host"));
        return connection->answer(Rules::text(403, "not for this network"));
    }
    // A loopback caller without the key must name this machine: a page that
    // reached the loopback by a name of its own carries that name.
    if (LANStreamGate::isLoopback(remote) && !LANStreamGate::allows(std::nullopt, request->target, key) &&
        !hostAllowed(request->host)) {
        Log::line("ORLEN_DROPBOX proxy: refused a loopback request naming another host");
        return connection->answer(Rules::text(403, "not for this network"));
    }
    if (!request->target.starts_with(Rules::streamPrefix)) return connection->answer(Rules::text(404, "not here"));
    std::string id = Rules::itemID(request->target);
    bool listed;
    {
        // The list is consulted on every request, before the cache, so an item taken off it is
        // refused even while its link is still fresh.
        std::lock_guard g(lock);
        listed = allowedIDs.contains(id);
    }
    if (!listed) return connection->answer(Rules::text(404, "not in this library"));
    auto cached = links.find(id);
    // An expired link stays in the map until the next successful fetch overwrites it.
    if (cached != links.end() && cached->second.expires > clock->wall())
        return connection->answer(Rules::redirect(cached->second.url));
    fetch(connection, std::move(id));
}

void DropboxLinkProxy::Core::fetch(const std::shared_ptr<ProxyConnection>& connection, std::string id) {
    // Must come before the worker starts: without this pending read nothing would hold the
    // connection once route() returns.
    connection->wait();
    std::weak_ptr<ProxyConnection> waiting = connection;
    // The fetch holds the proxy weakly: a proxy dropped meanwhile answers nothing.
    std::weak_ptr<Core> weak = self;
    fetches.start([weak, waiting, id = std::move(id), stop = fetches.flag()] {
        APIFactory make;
        // Copies the factory and drops the strong reference at once, so the network call below
        // does not keep the proxy alive.
        if (auto core = weak.lock()) make = core->api;
        else return;
        std::optional<std::string> link;
        std::string failure;
        try {
            DropboxAPI api = make();
            api.setStop(stop);
            std::string got = api.temporaryLink(id);
            link = Rules::usableLink(got);
            if (!link) failure = "the link it gave is not an https address";
        } catch (const DropboxAPI::Err& e) {
            failure = e.description();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        auto core = weak.lock();
        if (!core) return;
        // The handler is stored inside this Core's own loop, so a shared pointer in it would make
        // Core own itself; the raw pointer is valid whenever the loop runs the handler.
        asio::post(core->io, [raw = core.get(), waiting, id, link, failure] {
            // The link is cached even if the peer has left, so the next request for the item can
            // use it. Fetched at wall time 1000, it counts until 1000 + linkSeconds.
            if (link) raw->links[id] = Link{*link, raw->clock->wall() + linkSeconds};
            auto connection = waiting.lock();
            if (!connection) return;
            connection->answer(link ? Rules::redirect(*link)
                                    : Rules::text(502, "Dropbox did not give a link: " + failure));
        });
    });
}

DropboxLinkProxy::DropboxLinkProxy(APIFactory api, std::shared_ptr<const Clock> clock, Limits limits)
    : core_(std::make_shared<Core>(std::move(api), std::move(clock), limits)) {
    core_->self = core_;
    core_->thread = std::thread([core = core_.get()] {
        // Keeps run() from returning while nothing is pending, as before start() and after stop();
        // onThread() relies on a running loop.
        auto work = asio::make_work_guard(core->io);
        core->io.run();
    });
}

DropboxLinkProxy::~DropboxLinkProxy() {
    // Needs the loop still running, as it waits for work done there, so it comes before io.stop().
    stop();
    core_->io.stop();
    core_->thread.join();
    // No fetch runs on past the proxy, or while the process takes curl and
    // OpenSSL down; what they post lands on the stopped loop and goes with it.
    core_->fetches.stop();
}

// Only a busy port leads to a second try, on a port the system picks and with the same choice of
// loopback; other failures throw Err. The port may thus differ from the one asked for, and callers
// must read port() afterwards.
void DropboxLinkProxy::start(std::uint16_t port, Listen where) {
    const bool loopbackOnly = where == Listen::loopbackOnly;
    auto failed = core_->listen(port, loopbackOnly);
    if (!failed) return;
    if (*failed == asio::error::address_in_use) {
        if (auto second = core_->listen(0, loopbackOnly)) throw Err(second->message());
        Log::line("ORLEN_DROPBOX proxy: port " + std::to_string(port) +
                  " was busy (another copy of Orlen); listening on " + std::to_string(this->port()) + " instead");
        return;
    }
    throw Err(failed->message());
}

// Ends listening only: connections already accepted and running fetches go on, and start() may be
// called again. The acceptor is closed on the answering thread because accept() uses it there
// without a lock.
void DropboxLinkProxy::stop() {
    core_->onThread([core = core_.get()] {
        error_code ec;
        if (core->acceptor) core->acceptor->close(ec);
        core->acceptor.reset();
    });
    std::lock_guard g(core_->lock);
    core_->boundPort = 0;
}

std::uint16_t DropboxLinkProxy::port() const { return core_->port(); }

std::unordered_set<std::string> DropboxLinkProxy::allowed() const {
    std::lock_guard g(core_->lock);
    // Returns a copy made under the lock, so the caller's set does not follow later changes.
    return core_->allowedIDs;
}

// Replaces the whole list rather than adding to it. It takes effect at the next request; a fetch
// already under way still answers.
void DropboxLinkProxy::setAllowed(std::unordered_set<std::string> ids) {
    std::lock_guard g(core_->lock);
    core_->allowedIDs = std::move(ids);
}

// Needs no lock, since the key is constant from construction on; the reference is valid as long as
// the proxy.
const std::string& DropboxLinkProxy::key() const { return core_->key; }

}  // namespace orlen
