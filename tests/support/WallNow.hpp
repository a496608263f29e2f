#pragma once
// The wall clock as a signer's or a verifier's "now": for a phone and a
// control server of the suite that sign and check requests over loopback on
// real time, as the program's do.
#include <functional>

#include "Platform/Clock.hpp"

namespace orlen::test {

inline std::function<double()> wallNow() {
    return [clock = Clock::system()] { return clock->wall(); };
}

}  // namespace orlen::test
