#pragma once
// The main window's verification switches, read once from the environment
// the entry handed down: the only place of this folder that knows their names.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct MainWindowVerify {
    static constexpr const char* navVariable = "ORLEN_VERIFY_NAV";

    // The navigation style while the variable is set at all, whatever its
    // text; it beats the stored preference, which is then not read.
    std::optional<std::string> nav;
    // Whether a showing of the root view restores the window's frame and
    // full screen: false when any name begins "ORLEN_VERIFY" or is
    // "ORLEN_OPEN_SETTINGS" or "ORLEN_OPEN_ATTENTION".
    bool restoresWindow = true;

    static MainWindowVerify read(const EnvMap& environment);
};

}  // namespace orlen
