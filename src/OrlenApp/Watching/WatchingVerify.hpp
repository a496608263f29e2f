#pragma once
// The watch history's verification switch, read once from the environment the
// entry hands down: the only code of the history that names its variable.
#include "Platform/Environment.hpp"

namespace orlen {

struct WatchingVerify {
    static constexpr const char* recentVariable = "ORLEN_VERIFY_RECENT";

    // ORLEN_VERIFY_RECENT exactly "1": the history shows its nine sample
    // entries and never reads or writes its file (RecentlyWatched::Setup::fixtures).
    bool recentFixtures = false;

    static WatchingVerify read(const EnvMap& environment);
};

}  // namespace orlen
