#pragma once
// The Coming Soon screen's verification switches, read once from the
// environment the entry hands down: the only code of the screen that names
// its variables.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct ComingSoonVerify {
    static constexpr const char* variable = "ORLEN_VERIFY_COMINGSOON";
    static constexpr const char* pressVariable = "ORLEN_VERIFY_COMINGSOON_PRESS";
    static constexpr const char* layoutVariable = "ORLEN_VERIFY_COMINGSOON_LAYOUT";
    // The preference suite a verification run keeps its layout choice in.
    static constexpr const char* suite = "com.marivone.orlen.verify-comingsoon";

    // ORLEN_VERIFY_COMINGSOON or ..._PRESS exactly "1", or ..._LAYOUT with any
    // value (the empty text too).
    bool verifying = false;
    // ..._LAYOUT's value when it is set: the layout to show, never stored.
    std::optional<std::string> forcedLayout;

    static ComingSoonVerify read(const EnvMap& environment);
};

}  // namespace orlen
