#pragma once
// How many TLS handshakes a second the control server gives connections from
// addresses with no signed requests, so that a handshake flood costs a
// bounded share of the cores whatever its addresses. Pure: the server asks
// for each such connection, before its handshake, with the time.
//
// In each second an address may take at most `perAddress` handshakes and its
// fair share of `total`: `total` divided by the addresses seen in this second
// or the one before, whichever is more (a phone pairing beside a flood from 50
// addresses still gets its share); in all at most twice `total` a second.
// Addresses of a paired device are not asked about: theirs are never refused.
#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace orlen {

class HandshakeBudget {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::seconds window{1};
    // Addresses counted within one second; a further one is refused.
    static constexpr std::size_t distinctAddresses = 4096;

    struct Bounds {
        std::size_t perAddress = 64;
        std::size_t total = 256;
    };

    explicit HandshakeBudget(Bounds bounds) : bounds_(bounds) {}

    // True when a connection from `address` may have its handshake now (and
    // it is counted); false when the second's budget is spent for it.
    bool take(const std::string& address, Time now);

    std::size_t takenThisSecond() const { return taken_; }
    const Bounds& bounds() const { return bounds_; }

private:
    Bounds bounds_;
    Time since_{};
    bool started_ = false;
    std::size_t taken_ = 0;
    std::size_t addressesBefore_ = 0;
    std::map<std::string, std::size_t> counts_;
};

}  // namespace orlen
