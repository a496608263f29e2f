#pragma once
// The six-digit code shown on screen while pairing is open.
#include <string>

namespace orlen {

struct PairingCode {
    std::string digits;    // exactly six decimal digits, leading zeros kept
    double issuedAt = 0;   // seconds since 1970-01-01 UTC
    double lifetime = 0;   // seconds

    // A code drawn uniformly from 000000 to 999999 (rejection sampling, no
    // modulo bias) from the secure random generator.
    static PairingCode mint(double at, double lifetime);
    // Live from issuedAt (inclusive) until issuedAt + lifetime (exclusive); not
    // live before its issue, as when the clock moved back.
    bool isLive(double at) const;

    bool operator==(const PairingCode&) const = default;
};

}  // namespace orlen
