#pragma once
// The Coming Soon screen's verification switches, read once from the
// environment the entry hands down: the only code of the screen that names
// its variables.
#include <optional>
#include <string>
#include <vector>

#include "MainWindow/ComingSoonRenderRequest.hpp"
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
    // ..._PRESS exactly "1": the controls record their frames (CSPress).
    bool press = false;

    static ComingSoonVerify read(const EnvMap& environment);
};

// The off-screen render's ask: the folder (ORLEN_VERIFY_COMINGSOON_RENDER,
// set and not empty), whether ORLEN_VERIFY_COMINGSOON_LAYOUT is set too (the
// run refuses without it), the size (..._SIZE "<w>x<h>", else 1920 by
// 1080), the looks (ORLEN_VERIFY_APPEARANCE alone, else "dark" then
// "light") and the first wait (..._SETTLE seconds, else 10).
struct ComingSoonRenderVerify {
    static constexpr const char* variable = "ORLEN_VERIFY_COMINGSOON_RENDER";

    // None when no render is asked.
    static std::optional<ComingSoonRenderRequest> read(const EnvMap& environment);
    // "1280x720": split at every "x", empty pieces dropped, pieces that read
    // as decimal numbers kept; exactly two give the size, else 1920 by 1080.
    static std::pair<double, double> size(const std::optional<std::string>& text);
    // A decimal number, else 10.
    static double settleSeconds(const std::optional<std::string>& text);
};

}  // namespace orlen
