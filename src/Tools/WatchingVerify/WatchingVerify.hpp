#pragma once
// The watch history's and the Watching pane's verification switches, read
// once from the environment the entry hands down: the only code of the folder
// that names their variables.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct WatchingVerify {
    static constexpr const char* recentVariable = "ORLEN_VERIFY_RECENT";

    // ORLEN_VERIFY_RECENT exactly "1": the history shows its nine sample
    // entries and never reads or writes its file (RecentlyWatched::Setup::fixtures).
    bool recentFixtures = false;

    static constexpr const char* scrollVariable = "ORLEN_VERIFY_WATCHING_SCROLL";
    // ORLEN_VERIFY_WATCHING_SCROLL with any value: the view id the Watching
    // pane brings to the top 1.5 s after each showing.
    std::optional<std::string> scrollTarget;

    static WatchingVerify read(const EnvMap& environment);
};

}  // namespace orlen
