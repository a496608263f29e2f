#pragma once
// This machine's end of the phone-to-machine control protocol: a TLS listener
// (plain TCP only in tests) that reads one HTTP/1.1 request per connection,
// routes it and writes one answer with "Connection: close".
//
// Routes: POST "/pair/v1/start" and "/pair/v1/confirm" (local network only,
// handed to the PairingService), POST "/control/v1" (a signed command) and
// GET "/control/v1/state" (a signed state read). Requests from a browser
// (Origin or Referer) and bodies over 4096 bytes are refused before anything
// else. Requests that arrive through the relay enter at relayDispatch().
//
// Threads: an io_context thread ("control.server", which owns the listener)
// and a few event loops beside it ("control.conn", one per further core;
// none with one core) each accept from the same listening socket, so
// whichever is free takes the next connection; the thread that accepts a
// connection admits it and runs it to its close (its handshake, its request,
// the dispatch and its answer), so a connection crosses no thread between
// its steps. None of them waits on the main loop. What the threads tell of
// their connections (the table, the handshake budget, the log's tally) is
// kept under one lock, held briefly. The host's handler is reached on the
// GLib main loop (MainQueue::post): a thread holds the commands it verified
// while it has other work ready (at most 2 ms) and hands them over in one
// job, so a burst of requests wakes the main loop a few times, not once for
// each; a command that finds the thread idle goes at once. It answers
// through its Reply, which may be called from any thread; the answer goes
// out on the connection's own thread, ahead of that thread's next handshake
// step (ControlAnswerLane). The connection threads run as batch threads
// (ThreadPriority::batch): woken by the network, they wait for a core to
// come free instead of taking it from the main loop or from each other
// mid-step.
//
// Before its handshake, a TLS connection from an address with no signed
// request in the last 10 minutes takes one from the second's handshake
// budget (HandshakeBudget) or is closed at once ("refused connection from
// <peer>: no handshakes left this second ..."), so a handshake flood from
// any number of addresses costs a bounded share of the cores; a paired
// device's connections are never refused for it.
//
// Connections are bounded: at most `maxSessionsPerAddress` from one address
// (further ones are closed at once) and `maxSessions` in all. The listener
// never stops accepting: with every session taken, a connection answered in
// full that only waits for its client's close goes first, without a line (it
// is its ordinary end); else a connection that has not yet delivered a
// complete request head is closed to make room, chosen by
// ControlSessionTable: connections from addresses that never sent a
// correctly signed request go first, a paired device's connection (its
// handshake done, its address signed within 10 minutes) last, so idle or
// trickling connections from any number of addresses cannot keep a paired
// client out. Each connection is cut 10 s after acceptance unless it has
// been answered. A request head that breaks the framing rules (ControlHTTP)
// is answered at once, logged "refused request from <peer>: ..." and closed.
//
// Log lines about connections and the requests of addresses with no recent
// signed request are counted on the server thread (ConnectionLogTally): at
// most one line per second of each kind, so a flood is a handful of lines
// ("closed 812 connections from 50 addresses to make room"), never a line per
// connection for the log and the main loop to carry.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ControlNetwork/ControlTLS.hpp"
#include "ControlNetwork/PairingService.hpp"
#include "MediaControl/ControlRequest.hpp"
#include "MediaControl/ControlState.hpp"
#include "MediaControl/PairingStore.hpp"
#include "MediaControl/RequestVerifier.hpp"

namespace orlen {

class ControlServer {
public:
    struct Options {
        std::uint16_t port = 0;     // 0: any free port
        bool loopbackOnly = false;  // listen on 127.0.0.1 only
        std::size_t maxSessions = 32;
        std::size_t maxSessionsPerAddress = 8;
        // How long an answered connection has to send its answer and close:
        // a phone that stops reading cannot hold the connection longer.
        double answerSeconds = 5;
        // Event loops that run connections beside the server thread
        // (defaultConnectionThreads()); 0: the server thread runs them all.
        std::size_t connectionThreads = defaultConnectionThreads();
        // TLS handshakes a second for addresses with no recent signed
        // request: at most this many from one address, and about this many
        // in all, shared fairly (see HandshakeBudget).
        std::size_t handshakesPerAddress = 64;
        std::size_t handshakesPerSecond = 256;

        Options(std::uint16_t port, bool loopbackOnly) : port(port), loopbackOnly(loopbackOnly) {}
    };

    // Called once with the state to answer; callable from any thread.
    using Reply = std::function<void(ControlState)>;
    // What a command does; runs on the main loop and answers through `reply`.
    using Handler = std::function<void(const ControlRequest& request, Reply reply)>;

    struct Answer {
        int status = 0;
        std::string body;  // JSON
        bool operator==(const Answer&) const = default;
    };
    using Completion = std::function<void(Answer)>;
    using Headers = std::map<std::string, std::string>;

    // `verifier` (required) checks every signed request against `store`.
    // Nothing starts here.
    ControlServer(std::shared_ptr<PairingStore> store, std::shared_ptr<PairingService> pairing,
                  std::shared_ptr<const TLSProvider> tls, Options options, std::shared_ptr<RequestVerifier> verifier,
                  Handler handler);
    // Closes the listener, cuts every connection and joins the server thread;
    // replies that arrive later are dropped.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds and listens (IPv6 accepting IPv4 too, else IPv4; 127.0.0.1 only
    // when loopbackOnly). Throws boost::system::system_error when the port
    // cannot be taken, leaving no listener open. A second start() replaces
    // (and closes) the earlier listener.
    void start();
    // Closes the listener; connections already accepted run to their end.
    void stop();

    // The bound port; 0 before a successful start().
    std::uint16_t port() const;
    std::optional<std::string> certFingerprint() const;
    const std::shared_ptr<PairingService>& pairing() const;
    const std::shared_ptr<RequestVerifier>& verifier() const;

    // A request that came through the relay: header names are lower-cased,
    // pairing is refused (404), log lines name the peer "relay". `done` is
    // called once, from any thread.
    void relayDispatch(std::string_view method, std::string path, const Headers& headers, std::string body,
                       Completion done);

    // The reason phrase of an answer's status line.
    static const char* reason(int status);

    // The event loops beside the server thread for this process: one for
    // each further core it may run on, at most 3, so none with one core.
    static std::size_t defaultConnectionThreads();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace orlen
