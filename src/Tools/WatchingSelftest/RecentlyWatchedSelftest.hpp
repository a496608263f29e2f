#pragma once
// The self-test of RecentlyWatched: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Watching/RecentlyWatched.hpp"

namespace orlen {

struct RecentlyWatchedSelftest : RecentlyWatched {
    // The clean rule's own checks; one line per failure.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
