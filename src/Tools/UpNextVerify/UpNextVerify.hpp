#pragma once
// Up Next's verification switch, read once from the environment the entry
// hands down: the only code of Up Next that names its variable.
#include "Platform/Environment.hpp"
#include "UpNext/UpNextRun.hpp"

namespace orlen {

struct UpNextVerify {
    static constexpr const char* variable = "ORLEN_VERIFY_UPNEXT";
    static constexpr const char* livePrefix = "live:";

    // Exactly "1": the fixtures; "live:" and the text after it: a normal
    // start, then the live check for the ids that text lists.
    static UpNextRun read(const EnvMap& environment);
};

}  // namespace orlen
