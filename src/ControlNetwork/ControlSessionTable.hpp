#pragma once
// The control server's table of open connections and the rule that decides
// who stays when it is full. Pure: the server tells it what happens (a
// connection accepted, a step forward, a complete request head, a close, a
// correctly signed request) with the time, and asks it whom to close. A step
// forward is what the server counts as one: each handshake step, the first
// bytes of a request, bytes waiting unread when a newcomer arrives; more bytes
// of a head that never ends are none.
//
// Bounds: at most `perAddress` connections from one address (a further one is
// refused) and `total` in all. With every place taken, a newcomer takes the
// place of a connection that has written its answer in full and only waits
// for its client's close, or else of one that has not yet delivered a
// complete request head; one at work on a request is never closed. Whom to
// close, first to last:
//   0. a connection answered in full (whatever its address's standing and
//      the newcomer's), the one answered longest ago first: it has done its
//      work, and closing it is its ordinary end;
//   1. connections from addresses that have never sent a correctly signed
//      request (or a successful pairing confirm), then from addresses whose
//      last one is more than 10 minutes old, then from addresses with one in
//      the last 10 minutes that have not completed their handshake; last of
//      all, a connection that completed its handshake from such an address
//      (a paired device's), closed only when every other choice is gone;
//   2. within one rank, first a connection stuck in its handshake (no step
//      for a second or more), then the address holding the most waiting
//      connections gives one up, then the one that has got nowhere for
//      longest, the oldest on a tie.
// Past an answered connection, a newcomer only takes the place of a
// connection from an address of its own standing or lower: one from an address with no history (a phone pairing)
// gets a place while the table holds connections of addresses with no
// history, and is refused when only better-standing ones could go. A phone
// pairing is never stuck in its handshake and has just sent something, so
// idle and trickling connections from any number of addresses go before it.
//
// The addresses' history is kept for the 1024 addresses that signed most
// recently, so memory stays flat whoever connects.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orlen {

class ControlSessionTable {
public:
    using Time = std::chrono::steady_clock::time_point;
    using Id = std::uint64_t;

    // How long a correctly signed request gives its address standing.
    static constexpr std::chrono::minutes trustedFor{10};
    // A connection in its handshake that has taken no step for this long is stuck.
    static constexpr std::chrono::seconds stuckAfter{1};
    static constexpr std::size_t rememberedAddresses = 1024;

    enum class Standing { unknown, lapsed, trusted };

    struct Bounds {
        std::size_t total = 32;
        std::size_t perAddress = 8;
    };

    struct Admission {
        enum class Verdict {
            admitted,
            tooManyFromAddress,  // the address holds its bound already
            allAtWork,           // every connection has delivered a complete head
            outranked,           // only connections of better-standing addresses could go
        };
        Verdict verdict = Verdict::admitted;
        Id id = 0;                    // the newcomer's, when admitted
        std::optional<Id> displaced;  // already out of the table: the caller closes it
        bool displacedAnswered = false;  // it had written its answer in full: an ordinary close
    };

    explicit ControlSessionTable(Bounds bounds) : bounds_(bounds) {}

    // A connection accepted from `address`. A connection that needs no
    // handshake (plain TCP) is `established` from the start.
    Admission admit(const std::string& address, bool established, Time now);
    // The peer got somewhere: a handshake step or bytes of its request.
    void progressed(Id id, Time now);
    void established(Id id, Time now);
    // A complete request head has arrived (or an answer is on its way): the
    // connection is at work and never closed to make room.
    void atWork(Id id);
    // The connection's answer is written in full and its sending side shut:
    // it waits only for its client's close, and is the first to give up its
    // place. Answered at `now` (the one answered longest ago goes first).
    void answered(Id id, Time now);
    // The connection is closed; unknown ids are ignored.
    void remove(Id id);
    // `address` sent a correctly signed request (or paired) at `now`.
    void signedFrom(const std::string& address, Time now);

    Standing standing(const std::string& address, Time now) const;

    struct Entry {
        std::string address;
        Time lastProgress;
        bool established = false;
        bool atWork = false;
        bool answered = false;
    };
    const std::map<Id, Entry>& entries() const { return entries_; }
    std::size_t fromAddress(const std::string& address) const;
    std::size_t rememberedCount() const { return lastSigned_.size(); }
    const Bounds& bounds() const { return bounds_; }

    // The connection whose place a newcomer from an address of `standing`
    // would take; nullopt when none may go.
    std::optional<Id> choose(Standing newcomer, Time now) const;

private:
    Bounds bounds_;
    Id next_ = 0;
    std::map<Id, Entry> entries_;
    std::map<std::string, std::size_t> perAddress_;
    std::map<std::string, Time> lastSigned_;
};

}  // namespace orlen
