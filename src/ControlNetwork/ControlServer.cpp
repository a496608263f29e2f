#include <utility>  // before Boost.Asio (Boost 1.74 with g++ 12 in C++23)

#include "ControlNetwork/ControlServer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "ControlNetwork/ConnectionLogTally.hpp"
#include "ControlNetwork/ControlAnswerLane.hpp"
#include "ControlNetwork/ControlSessionTable.hpp"
#include "ControlNetwork/HandshakeBudget.hpp"
#include "ControlNetwork/TLSReceiveBuffer.hpp"
#include "ControlNetwork/TLSSendBuffer.hpp"
#include "Core/Ascii.hpp"
#include "Core/Json.hpp"
#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlHTTP.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/PairingMessages.hpp"
#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ServedFile.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/ThreadPriority.hpp"
#include "Platform/UsableCores.hpp"

namespace orlen {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr double idleDeadlineSeconds = 10;
// How long an answered connection may take to send and close.
constexpr const char* internalErrorBody = R"({"error":"internal"})";

ControlServer::Answer errorAnswer(const ControlError& error) { return {error.httpStatus(), error.replyBody()}; }

// The first `count` characters (code points) of `text`.
std::string prefixCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0, i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
    }
    return std::string(text.substr(0, i));
}

// The slot of an SSL object that points at its session.
int progressIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

auto seconds(double s) { return std::chrono::duration_cast<asio::steady_timer::duration>(std::chrono::duration<double>(s)); }

}  // namespace

// One thread's accept calls on the listening socket (on that thread only).
struct ControlAccepting {
    std::unique_ptr<tcp::acceptor> acceptor;
    std::uint64_t generation = 0;
    tcp::endpoint from;  // filled by each accept call

    void close() {
        ++generation;
        if (acceptor) {
            error_code ignored;
            acceptor->close(ignored);
            acceptor.reset();
        }
    }
};

// The commands a connection thread has verified, on their way to the main
// loop, in one job each time: the thread holds them while it has other work
// ready (handshake steps, reads), for at most `longest` after the first, and
// hands them over once it would otherwise wait. Each job wakes the main loop,
// and under a burst of requests those wake-ups (the main thread switched onto
// a core the connections need, and off again) cost more than the work they
// carry: with a job for each turn of the thread's ready work, each handshake
// cost some 15 % more CPU time. A command that finds the thread with nothing
// else to do goes at once, and a thread with a few connections holds one only
// until those are all waiting too.
struct ControlMainHandOff {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds longest{2};
    // A check that runs again this soon after it was queued found nothing
    // else ready on the thread; a handshake step takes longer. Briefer work
    // (an accept, a read) may pass for none, which only hands over sooner.
    static constexpr std::chrono::microseconds nothingRan{25};

    explicit ControlMainHandOff(asio::io_context& io) : io(io) {}

    asio::io_context& io;
    std::vector<std::function<void()>> waiting;
    Clock::time_point firstAt{}, queuedAt{};

    // On `io`'s thread.
    void hand(std::function<void()> job) {
        waiting.push_back(std::move(job));
        if (waiting.size() != 1) return;
        firstAt = Clock::now();
        queue();
    }
    // Behind the work already ready on the thread.
    void queue() {
        queuedAt = Clock::now();
        asio::post(io, [this] { check(); });
    }
    void check() {
        const auto now = Clock::now();
        if (now - queuedAt < nothingRan || now - firstAt >= longest) return send();
        queue();
    }
    void send() {
        MainQueue::post([jobs = std::exchange(waiting, {})] {
            for (const auto& job : jobs) job();
        });
    }
};

// A thread of its own that runs connections beside the server thread, each
// from its accept call to its close: it accepts from the same listening
// socket, so whichever thread is free takes the next connection.
struct ControlConnectionLoop {
    asio::io_context io{1};
    ControlAccepting accepting;
    ControlMainHandOff toMain{io};
    ControlAnswerLane answers{io};
    // The TLS context this thread's connections handshake with (the
    // listener's threadContext), made on this thread at its first start with
    // TLS and kept as long as the thread, which alone works in its library
    // context: OpenSSL keeps a thread's own state (its random generator) per
    // library context until the thread ends, and a library context freed
    // before that would leave it dangling. None: the listener's own.
    std::shared_ptr<SSL_CTX> tls;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
    std::thread thread;

    ControlConnectionLoop() {
        thread = std::thread([this] {
            ThreadName::set("control.conn");
            ThreadPriority::batch();
            // Sends carry MSG_NOSIGNAL; a write without it to a socket whose
            // phone has left is a failed write, not SIGPIPE ending the process.
            ServedFile::holdBrokenPipes();
            io.run();
        });
    }
    // Handlers still queued are dropped with the io_context.
    ~ControlConnectionLoop() { halt(); }
    // Stops and joins the thread; a handler posted later waits, never run.
    void halt() {
        work.reset();
        io.stop();
        if (thread.joinable()) thread.join();
    }
    ControlConnectionLoop(const ControlConnectionLoop&) = delete;
    ControlConnectionLoop& operator=(const ControlConnectionLoop&) = delete;
};

// One accepted connection (see ControlHTTP for the framing). What the
// server's table knows of it (progress, handshake, a complete head) is told
// to the table under its id.
class SessionBase : public std::enable_shared_from_this<SessionBase> {
public:
    SessionBase(std::string peer, std::string address, ControlSessionTable::Id id,
                std::weak_ptr<ControlServer::Core> core)
        : peer(std::move(peer)), address(std::move(address)), id(id), core_(std::move(core)) {}
    virtual ~SessionBase() = default;
    virtual void start() = 0;
    // The one answer; later calls send nothing. Runs on the connection's thread.
    virtual void respond(int status, std::string body) = 0;
    virtual void cut() = 0;
    // Bytes from the peer wait in the socket, not yet read.
    virtual bool hasUnreadBytes() = 0;

    // A line about this connection, counted with its kind (any thread).
    void log(ConnectionLogTally::Kind kind, std::string line, const std::string& detail = {});
    // OpenSSL took a step of the handshake: progress, told to the table
    // once the call that took it returns.
    void stepTaken() { steppedForward_ = true; }
    // The event loop the connection runs on (null: the server thread's).
    virtual ControlConnectionLoop* loop() const = 0;
    virtual asio::any_io_executor executor() = 0;

    const std::string peer;     // "<address>:<port>" for log lines
    const std::string address;  // the remote address, for the table's bounds and standing
    const ControlSessionTable::Id id;

protected:
    std::weak_ptr<ControlServer::Core> core_;
    bool steppedForward_ = false;
};

struct ControlServer::Core : std::enable_shared_from_this<Core> {
    Core(std::shared_ptr<PairingStore> store, std::shared_ptr<PairingService> pairing,
         std::shared_ptr<const TLSProvider> tls, Options options, std::shared_ptr<RequestVerifier> verifier,
         Handler handler)
        : store(std::move(store)),
          pairing(std::move(pairing)),
          verifier(std::move(verifier)),
          tls(std::move(tls)),
          handler(std::make_shared<const Handler>(std::move(handler))),
          options(options),
          table({options.maxSessions, options.maxSessionsPerAddress}),
          budget({options.handshakesPerAddress, options.handshakesPerSecond}) {
        if (!this->verifier) throw std::invalid_argument("ControlServer: no request verifier was given");
    }
    ~Core() { shutdown(); }

    // Declared first: destroyed last, after everything that refers to it.
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    // Made with the server thread; none: the server thread runs every connection.
    std::vector<std::unique_ptr<ControlConnectionLoop>> loops;

    std::shared_ptr<PairingStore> store;
    std::shared_ptr<PairingService> pairing;
    std::shared_ptr<RequestVerifier> verifier;
    std::shared_ptr<const TLSProvider> tls;
    std::shared_ptr<const Handler> handler;
    Options options;

    mutable std::mutex portLock;
    std::uint16_t boundPort = 0;

    // Server thread only.
    ControlAccepting accepting;
    ControlMainHandOff toMain{io};
    ControlAnswerLane answers{io};

    // The books: what every connection's thread tells of its connection and
    // reads to admit, rank and log, under `books`, held briefly (never
    // across a write to the log or a handshake call).
    std::mutex books;
    std::shared_ptr<SSL_CTX> sslContext;
    std::map<ControlSessionTable::Id, std::shared_ptr<SessionBase>> sessions;
    ControlSessionTable table;
    HandshakeBudget budget;
    ConnectionLogTally tally;
    asio::steady_timer tallyTimer{io};
    bool tallyArmed = false;

    // Writes `line`, or counts it for its kind's next summary, which a timer
    // writes when its second is over. Any thread, without the books.
    void log(ConnectionLogTally::Kind kind, std::string line, const std::string& address,
             const std::string& detail = {}) {
        std::optional<std::string> ready;
        {
            std::lock_guard held(books);
            ready = tallied(kind, std::move(line), address, detail);
        }
        if (ready) ControlLog::note(*ready);
    }
    // The same with the books held: the line to write once they are let go.
    std::optional<std::string> tallied(ConnectionLogTally::Kind kind, std::string line, const std::string& address,
                                       const std::string& detail = {}) {
        auto ready = tally.note(kind, detail, std::move(line), address, std::chrono::steady_clock::now());
        armTally();
        return ready;
    }
    // With the books held.
    void armTally() {
        if (tallyArmed) return;
        auto next = tally.nextDue();
        if (!next) return;
        tallyArmed = true;
        tallyTimer.expires_at(*next);
        tallyTimer.async_wait([this](error_code ec) {
            std::vector<std::string> lines;
            {
                std::lock_guard held(books);
                tallyArmed = false;
                if (ec) return;
                lines = tally.due(std::chrono::steady_clock::now());
                armTally();
            }
            for (const std::string& line : lines) ControlLog::note(line);
        });
    }


    bool onServerThread() const { return thread.get_id() == std::this_thread::get_id(); }

    // Runs `job` on the thread that runs `on` and waits for it.
    static void runOn(asio::io_context& on, const std::function<void()>& job) {
        std::promise<void> done;
        asio::post(on, [&] {
            job();
            done.set_value();
        });
        done.get_future().wait();
    }
    // Runs `job` on the server thread and waits for it.
    void onServer(const std::function<void()>& job) {
        if (!thread.joinable() || onServerThread()) return job();
        runOn(io, job);
    }

    void ensureThread() {
        if (thread.joinable()) return;
        while (loops.size() < options.connectionThreads) loops.push_back(std::make_unique<ControlConnectionLoop>());
        io.restart();
        work.emplace(io.get_executor());
        thread = std::thread([this] {
            ThreadName::set("control.server");
            ThreadPriority::batch();
            // Sends carry MSG_NOSIGNAL; should anything on this thread write
            // to a socket whose phone has left without it, that is a failed
            // write, not SIGPIPE ending the process.
            ServedFile::holdBrokenPipes();
            io.run();
        });
    }

    void shutdown() {
        if (!thread.joinable()) return;
        // Every connection is cut on its own thread.
        onServer([this] {
            closeAcceptor();
            cutAll(nullptr);
        });
        for (auto& loop : loops) runOn(loop->io, [&] { cutAll(loop.get()); });
        onServer([this] {
            // What is counted still gets its line.
            std::vector<std::string> lines;
            {
                std::lock_guard held(books);
                tallyTimer.cancel();
                lines = tally.due(std::chrono::steady_clock::now() + ConnectionLogTally::window);
            }
            for (const std::string& line : lines) ControlLog::note(line);
        });
        work.reset();
        io.stop();
        if (onServerThread()) {
            thread.detach();
        } else {
            thread.join();
        }
        // Handlers still queued on a loop hold their connections: dropped
        // with it, when the core goes.
        for (auto& loop : loops) loop->halt();
        std::lock_guard held(books);
        sessions.clear();
    }

    // On `loop`'s thread (null: the server thread's): cuts the connections it runs.
    void cutAll(ControlConnectionLoop* loop) {
        std::vector<std::shared_ptr<SessionBase>> theirs;
        {
            std::lock_guard held(books);
            for (auto& [raw, session] : sessions)
                if (session->loop() == loop) theirs.push_back(session);
        }
        for (auto& session : theirs) session->cut();
    }

    // Server thread: every thread stops accepting; the listening socket
    // closes with the last of its descriptors.
    void closeAcceptor() {
        accepting.close();
        for (auto& loop : loops) runOn(loop->io, [&] { loop->accepting.close(); });
    }

    // The kernel's queue of connections not yet accepted. It is served
    // first in, first out, whoever connected, so under a flood a phone waits
    // behind every connection queued before it: at the system's 4096 that is
    // half a second and more. A short queue keeps the wait short; a full one
    // drops newcomers' first SYN, which a flood's reconnections feel first.
    static constexpr int listenBacklog = 128;

    static std::unique_ptr<tcp::acceptor> open(asio::io_context& io, const Options& options, bool reuse) {
        auto make = [&](const tcp::endpoint& endpoint, bool dualStack) {
            auto a = std::make_unique<tcp::acceptor>(io);
            a->open(endpoint.protocol());
            if (dualStack) a->set_option(asio::ip::v6_only(false));
            a->set_option(tcp::acceptor::reuse_address(reuse));
            a->bind(endpoint);
            a->listen(listenBacklog);
            return a;
        };
        if (options.loopbackOnly) return make(tcp::endpoint(asio::ip::address_v4::loopback(), options.port), false);
        try {
            return make(tcp::endpoint(tcp::v6(), options.port), true);
        } catch (const boost::system::system_error& e) {
            // No IPv6 here: listen on IPv4 alone. Any other failure (the port
            // is taken) is the caller's to see.
            auto code = e.code();
            namespace errc = boost::system::errc;
            if (code != asio::error::address_family_not_supported &&
                code != errc::make_error_code(errc::address_not_available) &&
                code != asio::error::operation_not_supported && code != asio::error::invalid_argument)
                throw;
        }
        return make(tcp::endpoint(tcp::v4(), options.port), false);
    }

    void start() {
        ListenerParameters parameters = tls->listenerParameters();
        std::unique_ptr<tcp::acceptor> fresh = open(io, options, parameters.allowLocalEndpointReuse);
        std::shared_ptr<SSL_CTX> ssl = std::move(parameters.tls);
        error_code ec;
        std::uint16_t port = fresh->local_endpoint(ec).port();
        if (ec || port == 0) {
            fresh->close(ec);
            throw ControlError::malformedRequest("listener did not become ready");
        }
        ensureThread();
        onServer([&] {
            closeAcceptor();
            {
                std::lock_guard held(books);
                sslContext = std::move(ssl);
            }
            const tcp::acceptor::protocol_type protocol = fresh->local_endpoint(ec).protocol();
            const int listening = fresh->native_handle();
            accepting.acceptor = std::move(fresh);
            acceptNext(nullptr);
            // Each loop accepts through a descriptor of its own for the same socket.
            for (auto& loop : loops) {
                FileDescriptor copy(DescriptorCalls::duplicate(listening));
                if (!copy) continue;  // that loop runs no connections; the others take them
                runOn(loop->io, [&] {
                    // A context of its own for each loop (the server thread
                    // handshakes with the listener's, beside them).
                    if (sslContext && parameters.threadContext && !loop->tls) {
                        try {
                            loop->tls = parameters.threadContext();
                        } catch (const std::exception& e) {
                            ControlLog::note(std::string("a connection thread shares the listener's TLS context: ") +
                                             e.what());
                        }
                    }
                    auto a = std::make_unique<tcp::acceptor>(loop->io);
                    error_code failed;
                    a->assign(protocol, copy.get(), failed);
                    if (failed) return;
                    copy.release();
                    loop->accepting.acceptor = std::move(a);
                    acceptNext(loop.get());
                });
            }
        });
        std::lock_guard held(portLock);
        boundPort = port;
    }

    // The listener always accepts, so the kernel's queue never holds a crowd
    // that is served first in, first out; admit() decides who stays.
    // On `loop`'s thread (null: the server thread's), which runs the
    // connections it accepts.
    void acceptNext(ControlConnectionLoop* loop) {
        ControlAccepting& a = loop ? loop->accepting : accepting;
        if (!a.acceptor) return;
        const std::uint64_t generation = a.generation;
        a.acceptor->async_accept(a.from, [this, generation, loop, &a](error_code ec, tcp::socket socket) {
            if (generation != a.generation) return;
            if (ec == asio::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors or the like: try again shortly rather than spin.
                auto timer = std::make_shared<asio::steady_timer>(socket.get_executor(), std::chrono::milliseconds(100));
                timer->async_wait([this, timer, generation, loop, &a](error_code) {
                    if (generation == a.generation) acceptNext(loop);
                });
                return;
            }
            admit(std::move(socket), a.from, loop);
            acceptNext(loop);
        });
    }

    // `remote` is the peer's address as the accept call gave it, `loop` the
    // thread that accepted it and runs it (null: the server thread). The
    // table decides whether it stays and whose place it takes.
    void admit(tcp::socket socket, const tcp::endpoint& remote, ControlConnectionLoop* loop);

    // The connection is out of the table and the books (on its own thread,
    // before its socket closes).
    void finished(SessionBase* session) {
        std::shared_ptr<SessionBase> keep;  // released once the books are let go
        std::lock_guard held(books);
        table.remove(session->id);
        auto it = sessions.find(session->id);
        if (it == sessions.end() || it->second.get() != session) return;
        keep = std::move(it->second);
        sessions.erase(it);
    }

    // The answers on their way to the thread `loop` (null: the server thread).
    ControlAnswerLane& answersOf(ControlConnectionLoop* loop) { return loop ? loop->answers : answers; }

    // A completion that answers on `session`'s connection, on the thread it
    // runs on (`loop`, null: the server thread), from any thread.
    Completion answerOn(std::weak_ptr<SessionBase> session, ControlConnectionLoop* loop) {
        std::weak_ptr<Core> weakCore = weak_from_this();
        return [session = std::move(session), loop, weakCore](Answer answer) {
            auto core = weakCore.lock();
            if (!core) return;
            core->answersOf(loop).hand([session, answer = std::move(answer)]() mutable {
                if (auto s = session.lock()) s->respond(answer.status, std::move(answer.body));
            });
        };
    }

    // `address` is the connection's remote address, empty for the relay
    // (which may not pair); a correctly signed request or a pairing from an
    // address gives it standing in the table (the connection's thread, or
    // the relay's). `loop` is the connection thread it runs on (null: the
    // server thread's), `relayed` true for the relay, whose commands go to
    // the main loop at once.
    void dispatch(const std::string& method, const std::string& target, const Headers& headers,
                  const std::string& body, const std::string& peer, const std::string& address,
                  const Completion& done, ControlConnectionLoop* loop = nullptr, bool relayed = false);
    void run(const ControlRequest& request, const std::string& peer, bool quiet, const Completion& done,
             ControlConnectionLoop* loop, bool relayed);
    void signedFrom(const std::string& address) {
        if (address.empty()) return;
        std::lock_guard held(books);
        table.signedFrom(address, std::chrono::steady_clock::now());
    }
    // True when the exchange succeeded.
    template <class Message, class Call>
    bool pair(const std::string& body, const Completion& done, Call call);
};

void SessionBase::log(ConnectionLogTally::Kind kind, std::string line, const std::string& detail) {
    if (auto core = core_.lock()) core->log(kind, std::move(line), address, detail);
}

namespace {

struct SSLFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// What a failed OpenSSL call on a connection means, as Asio would report it:
// the peer's close (clean or cut short) or the error on the thread's queue.
error_code tlsError(SSL* ssl, int result) {
    int kind = SSL_get_error(ssl, result);
    if (kind == SSL_ERROR_ZERO_RETURN) return asio::error::eof;
    unsigned long queued = ERR_get_error();
    ERR_clear_error();
    // A peer that closes without its close notice: OpenSSL 3 says so as an
    // error of its own, older versions as a system error without a number.
    if (ERR_GET_LIB(queued) == ERR_LIB_SSL && ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return asio::ssl::error::stream_truncated;
    if (queued != 0) return {static_cast<int>(queued), asio::error::get_ssl_category()};
    if (kind == SSL_ERROR_SYSCALL && errno != 0) return {errno, asio::error::get_system_category()};
    return asio::ssl::error::stream_truncated;
}

// A connection, plain or TLS. TLS runs OpenSSL on the non-blocking socket:
// it reads what the connection has received and the connection receives only
// when OpenSSL asks for more (see TLSReceiveBuffer); what it sends leaves in
// one send per flush (see TLSSendBuffer).
class Session final : public SessionBase {
    using Kind = ConnectionLogTally::Kind;

public:
    Session(tcp::socket socket, std::shared_ptr<SSL_CTX> context, std::unique_ptr<SSL, SSLFree> ssl, std::string peer,
            std::string address, ControlSessionTable::Id id, double answerSeconds, ControlConnectionLoop* loop,
            std::weak_ptr<ControlServer::Core> core)
        : SessionBase(std::move(peer), std::move(address), id, std::move(core)),
          answerSeconds_(answerSeconds),
          loop_(loop),
          socket_(std::move(socket)),
          context_(std::move(context)),
          ssl_(std::move(ssl)),
          timer_(socket_.get_executor()) {}

    ControlConnectionLoop* loop() const override { return loop_; }
    asio::any_io_executor executor() override { return socket_.get_executor(); }

    void start() override {
        log(Kind::connection, "connection from " + peer);
        // One wait serves both deadlines: it first ends at the answer
        // deadline's length (most connections are answered and gone before
        // then, so answering needs no timer change), and timeUp() sets it
        // again for whichever deadline is still ahead.
        const auto now = std::chrono::steady_clock::now();
        idleBy_ = now + seconds(idleDeadlineSeconds);
        waitUntil(now + seconds(answerSeconds_));
        if (!ssl_) return readMore();
        error_code ec;
        socket_.non_blocking(true, ec);
        if (ec || !receiving_.attach(ssl_.get()) || !sending_.attach(ssl_.get(), socket_.native_handle())) {
            ERR_clear_error();
            log(Kind::refusedNoTLS, "connection from " + peer + " could not be set up for TLS");
            return cut();
        }
        SSL_set_accept_state(ssl_.get());
        // Every handshake step the peer takes counts as progress, so a client
        // in the middle of its handshake is never the stalest.
        SSL_set_ex_data(ssl_.get(), progressIndex(), static_cast<SessionBase*>(this));
        SSL_set_info_callback(ssl_.get(), [](const SSL* s, int where, int) {
            if (!(where & (SSL_CB_LOOP | SSL_CB_HANDSHAKE_DONE))) return;
            if (auto* session = static_cast<SessionBase*>(SSL_get_ex_data(s, progressIndex()))) session->stepTaken();
        });
        // The first step waits for the client's first bytes: a handshake
        // call with nothing to read would only come back to wait for them.
        awaitKind(SSL_ERROR_WANT_READ, [this] { handshake(); });
    }

    void respond(int status, std::string body) override {
        if (answered_ || closed_) {
            answered_ = true;
            return;
        }
        answered_ = true;
        closingBy_ = std::chrono::steady_clock::now() + seconds(answerSeconds_);
        auto bytes = std::make_shared<std::string>(ControlHTTP::answerBytes(status, body));
        if (ssl_) return writeTLS(std::move(bytes), 0);
        asio::async_write(socket_, asio::buffer(*bytes), [self = self(), bytes](error_code ec, std::size_t) {
            if (ec) return self->cut();
            self->linger();
        });
    }

    // Asked by the thread admitting a newcomer, with the books held: the
    // socket is open while the connection is in them (cut() takes it out
    // before it closes), and asking reads only its descriptor.
    bool hasUnreadBytes() override {
        error_code ec;
        return socket_.available(ec) > 0 && !ec;
    }

    void cut() override {
        if (closed_) return;
        auto keep = self();
        closed_ = true;
        error_code ignored;
        timer_.cancel();
        if (auto core = core_.lock()) core->finished(this);
        socket_.close(ignored);
    }

private:
    std::shared_ptr<Session> self() { return std::static_pointer_cast<Session>(shared_from_this()); }

    // Receives what OpenSSL asked for, or waits until the socket can take
    // what it sends, then runs `next`; false when the call failed for another
    // reason.
    template <class Next> bool await(int result, Next next) { return awaitKind(SSL_get_error(ssl_.get(), result), std::move(next)); }
    template <class Next> bool awaitKind(int kind, Next next) {
        if (kind == SSL_ERROR_WANT_READ) {
            socket_.async_read_some(asio::buffer(receiving_.space(receiveRoom), receiveRoom),
                                    [self = self(), next = std::move(next)](error_code ec, std::size_t n) mutable {
                                        if (self->closed_) return;
                                        if (ec == asio::error::eof)
                                            self->receiving_.ended();
                                        else if (ec)
                                            return self->failed(ec);
                                        else
                                            self->receiving_.received(n);
                                        next();
                                    });
            return true;
        }
        if (kind != SSL_ERROR_WANT_WRITE) return false;
        socket_.async_wait(tcp::socket::wait_write, [self = self(), next = std::move(next)](error_code ec) mutable {
            if (self->closed_) return;
            if (ec) return self->failed(ec);
            next();
        });
        return true;
    }

    void failed(error_code ec) {
        if (answered_) return cut();
        received(ec, 0);
    }

    // One step of the handshake, on the connection's own thread: the answers
    // waiting for this thread go first.
    void handshake() {
        if (closed_) return;
        auto core = core_.lock();
        if (!core) return cut();
        core->answersOf(loop_).write();
        if (closed_) return;
        ERR_clear_error();
        int result = SSL_do_handshake(ssl_.get());
        const int kind = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_.get(), result);
        error_code failure;
        if (result != 1 && kind != SSL_ERROR_WANT_READ && kind != SSL_ERROR_WANT_WRITE)
            failure = tlsError(ssl_.get(), result);
        ERR_clear_error();
        if (steppedForward_ || kind == SSL_ERROR_NONE) {
            steppedForward_ = false;
            std::lock_guard held(core->books);
            if (kind == SSL_ERROR_NONE)
                core->table.established(id, std::chrono::steady_clock::now());
            else
                core->table.progressed(id, std::chrono::steady_clock::now());
        }
        if (kind == SSL_ERROR_NONE) return readMore();
        if (!awaitKind(kind, [this] { handshake(); })) received(failure, 0);
    }

    void waitUntil(std::chrono::steady_clock::time_point at) {
        timer_.expires_at(at);
        timer_.async_wait([weak = std::weak_ptr<SessionBase>(weak_from_this())](error_code ec) {
            if (ec) return;
            if (auto s = weak.lock()) static_cast<Session*>(s.get())->timeUp();
        });
    }

    // An answered connection gets answerSeconds_ from its answer to send and
    // close; one never answered gets idleDeadlineSeconds from its start.
    void timeUp() {
        if (closed_) return;
        const auto due = answered_ ? closingBy_ : idleBy_;
        if (std::chrono::steady_clock::now() < due) return waitUntil(due);
        if (!answered_) log(Kind::idleCut, "closed after 10 s with no request from " + peer);
        cut();
    }

    void readMore() {
        if (closed_) return;
        if (!ssl_) {
            socket_.async_read_some(asio::buffer(chunk_),
                                    [self = self()](error_code ec, std::size_t n) { self->received(ec, n); });
            return;
        }
        ERR_clear_error();
        int result = SSL_read(ssl_.get(), chunk_.data(), static_cast<int>(chunk_.size()));
        if (result > 0) return received({}, static_cast<std::size_t>(result));
        if (!await(result, [this] { readMore(); })) received(tlsError(ssl_.get(), result), 0);
    }

    void received(error_code ec, std::size_t n) {
        if (closed_) return;
        if (ec) {
            if (answered_ || ec == asio::error::operation_aborted) return cut();
            if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
                log(Kind::closedByPeer, "closed by the other end with no request from " + peer);
            else
                log(Kind::endedEarly, "connection ended before any request from " + peer + ": " + ec.message(),
                    ec.message());
            return cut();
        }
        auto core = core_.lock();
        if (!core) return cut();
        const bool first = buffer_.empty();
        buffer_.append(chunk_.data(), n);
        ControlHTTP::Outcome outcome = ControlHTTP::read(buffer_);
        // The first bytes of the request are a step forward; more of a head
        // that does not end are not, so a trickler goes stale.
        if (first || !outcome.needsMore()) {
            std::lock_guard held(core->books);
            if (first) core->table.progressed(id, std::chrono::steady_clock::now());
            if (!outcome.needsMore()) core->table.atWork(id);
        }
        if (outcome.answer) {
            log(Kind::refusedRequest, "refused request from " + peer + ": " + outcome.answer->why, outcome.answer->why);
            return respond(outcome.answer->status, std::move(outcome.answer->body));
        }
        if (outcome.request) {
            buffer_.clear();
            const ControlHTTP::Request& r = *outcome.request;
            core->dispatch(r.method, r.target, r.headers, r.body, peer, address,
                           core->answerOn(weak_from_this(), loop_), loop_);
            return;
        }
        readMore();
    }

    // The answer from `sent` on, then the close notice.
    void writeTLS(std::shared_ptr<std::string> bytes, std::size_t sent) {
        if (closed_) return;
        while (sent < bytes->size()) {
            ERR_clear_error();
            int result = SSL_write(ssl_.get(), bytes->data() + sent, static_cast<int>(bytes->size() - sent));
            if (result > 0) {
                sent += static_cast<std::size_t>(result);
                continue;
            }
            if (!await(result, [this, bytes, sent] { writeTLS(bytes, sent); })) {
                ERR_clear_error();
                cut();
            }
            return;
        }
        closeNotify();
    }

    // Sends the close notice and does not wait for the peer's: linger() reads
    // whatever comes after it.
    void closeNotify() {
        if (closed_) return;
        ERR_clear_error();
        int result = SSL_shutdown(ssl_.get());
        if (result >= 0) return sendHeld();
        if (!await(result, [this] { closeNotify(); })) {
            ERR_clear_error();
            sendHeld();
        }
    }

    // The answer and close notice still held (OpenSSL does not wait on the
    // close notice's send), then linger().
    void sendHeld() {
        if (closed_) return;
        switch (sending_.send()) {
        case TLSSendBuffer::Sent::all: return linger();
        case TLSSendBuffer::Sent::failed: return cut();
        case TLSSendBuffer::Sent::wouldBlock: break;
        }
        socket_.async_wait(tcp::socket::wait_write, [self = self()](error_code ec) {
            if (self->closed_) return;
            if (ec) return self->cut();
            self->sendHeld();
        });
    }

    // After the answer: stop sending and read whatever the peer still sends
    // until it closes, so a close never resets a connection whose answer is
    // still on its way. Its work is done: the table gives its place first.
    void linger() {
        if (closed_) return;
        if (!sendShut_) {
            // Told before the shut, so a client that has seen the end of
            // its answer finds the table knowing it.
            if (auto core = core_.lock()) {
                std::lock_guard held(core->books);
                core->table.answered(id, std::chrono::steady_clock::now());
            }
            error_code ignored;
            socket_.shutdown(tcp::socket::shutdown_send, ignored);
            sendShut_ = true;
        }
        socket_.async_read_some(asio::buffer(chunk_), [self = self()](error_code ec, std::size_t) {
            if (ec) return self->cut();
            self->linger();
        });
    }

    // A TLS record and its header at most: OpenSSL asks for as much at once.
    static constexpr std::size_t receiveRoom = SSL3_RT_MAX_PLAIN_LENGTH + SSL3_RT_MAX_ENCRYPTED_OVERHEAD + 5;

    const double answerSeconds_;
    ControlConnectionLoop* const loop_;  // null: the server thread
    tcp::socket socket_;
    // Before ssl_: OpenSSL's reader and writer refer to them.
    TLSReceiveBuffer receiving_;
    TLSSendBuffer sending_;
    // The context ssl_ handshakes with, kept while it lives: a thread's own
    // context takes its library context with it when the last holder lets
    // go, which may be a handler dropped after its loop. None for plain TCP.
    std::shared_ptr<SSL_CTX> context_;
    std::unique_ptr<SSL, SSLFree> ssl_;
    asio::steady_timer timer_;
    std::chrono::steady_clock::time_point idleBy_, closingBy_;
    // Not zeroed with each connection: only what a read filled is looked at.
    std::array<char, ControlHTTP::readSize> chunk_;
    std::string buffer_;
    bool answered_ = false;
    bool closed_ = false;
    bool sendShut_ = false;  // the sending side is shut (once: linger() runs per read)
};

}  // namespace

void ControlServer::Core::admit(tcp::socket socket, const tcp::endpoint& remote, ControlConnectionLoop* loop) {
    using Verdict = ControlSessionTable::Admission::Verdict;
    using Kind = ConnectionLogTally::Kind;
    error_code ec;
    asio::ip::address address = remote.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    std::string addressText = address.to_string();
    std::string peer = addressText + ":" + std::to_string(remote.port());
    const auto now = std::chrono::steady_clock::now();
    // Lines to write, and a connection to close to make room, once the books are let go.
    std::vector<std::string> lines;
    auto note = [&](Kind kind, std::string line) {
        if (auto ready = tallied(kind, std::move(line), addressText)) lines.push_back(std::move(*ready));
    };
    // The refusal is written before the connection is closed, so the log
    // says why by the time the other end sees it go.
    auto refuse = [&] {
        for (const std::string& line : lines) ControlLog::note(line);
        socket.close(ec);
    };
    std::shared_ptr<SessionBase> displaced, session;
    {
        std::unique_lock held(books);
        const auto standing = table.standing(addressText, now);
        // Before any TLS work: an address with no recent signed request takes a
        // handshake from this second's budget, or is closed at once.
        if (sslContext && standing != ControlSessionTable::Standing::trusted &&
            table.fromAddress(addressText) < options.maxSessionsPerAddress && !budget.take(addressText, now)) {
            note(Kind::refusedBudget, "refused connection from " + peer +
                                          ": no handshakes left this second for addresses with no signed requests");
            held.unlock();
            return refuse();
        }
        std::unique_ptr<SSL, SSLFree> ssl;
        // The context the connection handshakes with: its thread's own, if it has one.
        std::shared_ptr<SSL_CTX> context = loop && loop->tls ? loop->tls : sslContext;
        if (sslContext) {
            ssl.reset(SSL_new(sslContext.get()));
            if (ssl && context != sslContext && !ControlTLS::moveTo(ssl.get(), context.get())) ssl.reset();
            if (!ssl) {
                ERR_clear_error();
                note(Kind::refusedNoTLS, "refused connection from " + peer + ": no TLS state for it");
                held.unlock();
                return refuse();
            }
        }
        if (table.entries().size() >= options.maxSessions) {
            // A connection whose bytes wait unread has got somewhere: the server
            // has not come to them yet (a burst of newcomers is accepted first).
            // Only the table's choice is asked, and asked again while its choice
            // has bytes waiting: a flood of newcomers then costs a look or two
            // each, not one at every open connection.
            std::set<ControlSessionTable::Id> looked;
            while (auto choice = table.choose(standing, now)) {
                if (!looked.insert(*choice).second) break;
                // An answered connection's unread bytes are only its client's close.
                if (table.entries().at(*choice).answered) break;
                auto it = sessions.find(*choice);
                if (it == sessions.end() || !it->second->hasUnreadBytes()) break;
                table.progressed(*choice, now);
            }
        }
        ControlSessionTable::Admission admission = table.admit(addressText, !ssl, now);
        if (admission.verdict != Verdict::admitted) {
            const char* why = admission.verdict == Verdict::allAtWork ? "every connection is at work on a request"
                              : admission.verdict == Verdict::outranked
                                  ? "every connection it could replace is from an address with signed requests"
                                  : nullptr;
            const Kind kind = admission.verdict == Verdict::allAtWork  ? Kind::refusedAllAtWork
                              : admission.verdict == Verdict::outranked ? Kind::refusedOutranked
                                                                        : Kind::refusedFromAddress;
            note(kind, "refused connection from " + peer + ": " +
                           (why ? std::string(why) : "too many connections from " + addressText));
            held.unlock();
            return refuse();
        }
        if (admission.displaced) {
            if (auto it = sessions.find(*admission.displaced); it != sessions.end()) displaced = it->second;
            // An answered connection closed to make room has only met its
            // ordinary end a little early: no line, as when its client closes.
            if (displaced && !admission.displacedAnswered) {
                // A paired device's connection closed to make room is a line of its own kind.
                const bool ofSigned =
                    table.standing(displaced->address, now) != ControlSessionTable::Standing::unknown;
                if (auto ready = tallied(ofSigned ? Kind::madeRoomSigned : Kind::madeRoom,
                                         "closed " + displaced->peer + " to make room for " + peer +
                                             ": it had sent no complete request",
                                         displaced->address))
                    lines.push_back(std::move(*ready));
            }
        }
        socket.set_option(tcp::no_delay(true), ec);
        session = std::make_shared<Session>(std::move(socket), std::move(context), std::move(ssl), peer, addressText,
                                            admission.id, options.answerSeconds, loop, weak_from_this());
        sessions[session->id] = session;
    }
    for (const std::string& line : lines) ControlLog::note(line);
    // A connection is cut on its own thread.
    if (displaced) asio::dispatch(displaced->executor(), [displaced] { displaced->cut(); });
    session->start();
}

template <class Message, class Call>
bool ControlServer::Core::pair(const std::string& body, const Completion& done, Call call) {
    try {
        std::optional<nlohmann::json> value = json::parse(body);
        std::optional<Message> message = value ? Message::fromJson(*value) : std::nullopt;
        if (!message) throw ControlError::malformedRequest("json");
        std::optional<std::string> encoded = ControlCodec::encode(call(*message).toJson());
        if (!encoded) {
            done({500, internalErrorBody});
            return false;
        }
        done({200, std::move(*encoded)});
        return true;
    } catch (const ControlError& e) {
        done(errorAnswer(e));
    } catch (const std::exception&) {
        // A pairing store that cannot save.
        done(errorAnswer(ControlError::malformedRequest("json")));
    }
    return false;
}

void ControlServer::Core::dispatch(const std::string& method, const std::string& target, const Headers& headers,
                                   const std::string& body, const std::string& peer, const std::string& address,
                                   const Completion& done, ControlConnectionLoop* loop, bool relayed) {
    using K = ControlError::Kind;
    const std::string path = target.substr(0, target.find('?'));

    std::string note;
    bool quiet = false;
    if (auto it = headers.find("x-orlen-attempt"); it != headers.end()) {
        note = " attempt " + prefixCharacters(it->second, 12);
        quiet = it->second.starts_with("ptr");
    }
    // The lines of a request from an address with no recent signed request
    // go through the tally (a flood of requests is a flood of connections);
    // a paired device's, and the relay's, are written as they come.
    const bool ofPaired = address.empty() || [&] {
        std::lock_guard held(books);
        return table.standing(address, std::chrono::steady_clock::now()) == ControlSessionTable::Standing::trusted;
    }();
    auto logRequest = [&](ConnectionLogTally::Kind kind, std::string line, const std::string& detail) {
        if (ofPaired) return ControlLog::note(line);
        log(kind, std::move(line), address, detail);
    };
    using LineKind = ConnectionLogTally::Kind;
    if (!quiet) {
        const bool routed = path == "/control/v1" || path == "/control/v1/state" || path == "/pair/v1/start" ||
                            path == "/pair/v1/confirm";
        logRequest(LineKind::request, "request " + method + " " + path + " from " + peer + note,
                   prefixCharacters(method, 8) + " " + (routed ? path : "elsewhere"));
    }

    if (headers.contains("origin") || headers.contains("referer")) {
        logRequest(LineKind::refusedRequest, "refused " + method + " " + path + ": browser origin", "browser origin");
        return done(errorAnswer(ControlError::of(K::browserOrigin)));
    }
    if (static_cast<std::int64_t>(body.size()) > ControlLimits::maxBodyBytes) {
        logRequest(LineKind::refusedRequest,
                   "refused " + method + " " + path + ": body " + std::to_string(body.size()) + " bytes",
                   "body too large");
        return done(errorAnswer(ControlError::bodyTooLarge(static_cast<std::int64_t>(body.size()))));
    }

    const bool isPairStart = path == "/pair/v1/start", isPairConfirm = path == "/pair/v1/confirm";
    if (method == "POST" && (isPairStart || isPairConfirm)) {
        if (address.empty()) {
            ControlLog::note("refused " + method + " " + path + " from " + peer + ": pairing is local only");
            return done(errorAnswer(ControlError::of(K::notFound)));
        }
        if (isPairStart) {
            pair<PairStartRequest>(body, done, [this](const PairStartRequest& m) { return pairing->start(m); });
            return;
        }
        // A phone that has just paired is as good as one that signs.
        if (pair<PairConfirmRequest>(body, done, [this](const PairConfirmRequest& m) { return pairing->confirm(m); }))
            signedFrom(address);
        return;
    }

    // The signature covers the target exactly as sent, query included.
    if (method == "POST" && path == "/control/v1") {
        try {
            verifier->verify(method, target, headers, body);
            signedFrom(address);
            ControlRequest request = ControlCodec::decodeRequest(body);
            return run(request, peer, quiet, done, loop, relayed);
        } catch (const ControlError& e) {
            if (e.kind() == K::malformedRequest || e.kind() == K::unsupportedVersion || e.kind() == K::unknownCommand)
                logRequest(LineKind::refusedRequest, "refused " + method + " " + path + ": " + e.wireCode(), e.wireCode());
            return done(errorAnswer(e));
        }
    }
    if (method == "GET" && path == "/control/v1/state") {
        try {
            verifier->verify(method, target, headers, body);
        } catch (const ControlError& e) {
            return done(errorAnswer(e));
        }
        signedFrom(address);
        return run(ControlRequest::fresh(ControlRequest::Command::State{}), peer, false, done, loop, relayed);
    }
    if (path == "/control/v1" || path == "/control/v1/state" || isPairStart || isPairConfirm)
        return done(errorAnswer(ControlError::of(K::methodNotAllowed)));
    done(errorAnswer(ControlError::of(K::notFound)));
}

void ControlServer::Core::run(const ControlRequest& request, const std::string& peer, bool quiet,
                              const Completion& done, ControlConnectionLoop* loop, bool relayed) {
    bool moves = request.cmd.as<ControlRequest::Command::Pointer>() || request.cmd.as<ControlRequest::Command::Scroll>();
    if (!(quiet && moves))
        ControlLog::note("accepted " + request.redactedDescription() + (peer == "relay" ? " by relay" : ""));
    auto once = std::make_shared<std::atomic<bool>>(false);
    Reply reply = [done, once](ControlState state) {
        if (once->exchange(true)) return;
        std::optional<std::string> body = ControlCodec::encode(state);
        if (!body) return done({500, internalErrorBody});
        done({200, std::move(*body)});
    };
    std::function<void()> job = [handler = handler, request, reply = std::move(reply)] { (*handler)(request, reply); };
    if (relayed) return MainQueue::post(std::move(job));
    if (loop) return loop->toMain.hand(std::move(job));
    toMain.hand(std::move(job));
}

ControlServer::ControlServer(std::shared_ptr<PairingStore> store, std::shared_ptr<PairingService> pairing,
                             std::shared_ptr<const TLSProvider> tls, Options options,
                             std::shared_ptr<RequestVerifier> verifier, Handler handler)
    : core_(std::make_shared<Core>(std::move(store), std::move(pairing), std::move(tls), options, std::move(verifier),
                                   std::move(handler))) {}

ControlServer::~ControlServer() { core_->shutdown(); }

void ControlServer::start() { core_->start(); }

void ControlServer::stop() {
    if (!core_->thread.joinable()) return;
    core_->onServer([this] { core_->closeAcceptor(); });
}

std::uint16_t ControlServer::port() const {
    std::lock_guard held(core_->portLock);
    return core_->boundPort;
}

std::optional<std::string> ControlServer::certFingerprint() const { return core_->tls->certFingerprint(); }

const std::shared_ptr<PairingService>& ControlServer::pairing() const { return core_->pairing; }

const std::shared_ptr<RequestVerifier>& ControlServer::verifier() const { return core_->verifier; }

void ControlServer::relayDispatch(std::string_view method, std::string path, const Headers& headers, std::string body,
                                  Completion done) {
    Headers lowered;
    for (const auto& [name, value] : headers) lowered[Ascii::lower(name)] = value;
    core_->dispatch(Ascii::upper(method), path, lowered, body, "relay", {}, done, nullptr, true);
}

const char* ControlServer::reason(int status) { return ControlHTTP::reason(status); }

std::size_t ControlServer::defaultConnectionThreads() {
    const int cores = UsableCores::count();
    return static_cast<std::size_t>(std::clamp(cores - 1, 0, 3));
}

}  // namespace orlen
