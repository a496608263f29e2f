#pragma once
// Up Next's verification switch, read once from the environment the entry
// hands down: the only code of Up Next that names its variable.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct UpNextVerify {
    static constexpr const char* variable = "ORLEN_VERIFY_UPNEXT";
    static constexpr const char* livePrefix = "live:";

    // Exactly "1": fixed fixture shows, queue and offer; no file, no ledger,
    // no observer, no timer, no network.
    bool fixtures = false;
    // "live:" and the text after it: a normal start, then the live check of
    // TMDB and TVmaze for the ids that text lists.
    std::optional<std::string> live{};

    static UpNextVerify read(const EnvMap& environment);
};

}  // namespace orlen
