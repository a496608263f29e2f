#pragma once
// The control server's per-connection log lines, counted so that a flood of
// connections cannot become a flood of lines: at most one line per second of
// each kind. The first connection of a kind in a quiet second is logged in
// full at once; the others that follow it within the second are counted, and
// when the second is over one line sums them up ("closed 812 connections from
// 50 addresses to make room"; a single one keeps its own line), which opens
// the next second the same way. A kind may carry a detail (why a request was
// refused, how a connection ended): each detail is counted apart, up to
// `details` of them.
// Pure: the server says what happened and when, and asks for the lines due.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orlen {

class ConnectionLogTally {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::seconds window{1};
    // Addresses told apart within one window; past that a summary says "at least".
    static constexpr std::size_t distinctAddresses = 1024;
    // Kinds and details counted apart; further details share their kind's count.
    static constexpr std::size_t details = 64;

    enum class Kind {
        connection,          // "connection from <peer>"
        request,             // "request <method> <path> from <peer>"
        refusedRequest,      // a head that breaks the framing rules, or a request refused unrouted
        refusedBudget,       // no handshake left this second for an address with no signed requests
        refusedFromAddress,  // the address holds its bound already
        refusedAllAtWork,
        refusedOutranked,
        refusedNoTLS,        // no TLS state for it, or it could not be set up
        madeRoom,            // closed to make room
        madeRoomSigned,      // the same, of an address with signed requests
        idleCut,             // closed after 10 s with no request
        closedByPeer,        // closed by the other end with no request
        endedEarly,          // ended before any request
    };

    // One connection's line of `kind` (with `detail`, empty for none) from
    // `address`: the line to write now, or nothing when it is counted for the
    // next summary.
    std::optional<std::string> note(Kind kind, const std::string& detail, std::string line, const std::string& address,
                                    Time now);
    // The summaries whose second is over at `now`.
    std::vector<std::string> due(Time now);
    // When the next summary may be due; nullopt when nothing is counted.
    std::optional<Time> nextDue() const;

    // "closed 3 connections from 2 addresses to make room".
    static std::string summary(Kind kind, const std::string& detail, std::size_t count, std::size_t addresses,
                               bool atLeast = false);

private:
    struct Window {
        bool open = false;
        Time since{};
        std::size_t count = 0;
        std::string last;  // the one counted line, written as it is when it stays alone
        std::set<std::string> addresses;
        bool moreAddresses = false;
    };
    std::map<std::pair<Kind, std::string>, Window> windows_;
};

}  // namespace orlen
