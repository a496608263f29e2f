#pragma once
// The preferences the application frame owns (standard domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct ShellSettings {
    // Every launch starts in full screen (only true counts).
    static constexpr Setting<bool> fullscreenOnLaunch{"orlen.fullscreenOnLaunch", false};
    // The main window's navigation: "rail", "tabs" or "shelf" (NavStyles::parse;
    // any other text is the rail).
    static constexpr Setting<std::string> navStyle{"orlen.navStyle", "rail"};
    // The main window was in full screen when it last changed (the window's
    // frame is SupportSettings::windowFrame).
    static constexpr Setting<bool> windowFullScreen{"orlen.window.fullScreen", false};
    // The feedback service's ingest key over the installed one (40 lower-case hexadecimal digits; FeedbackKey).
    static constexpr Setting<std::string> feedbackIngestKey{"orlen.feedback.ingestKey", ""};
};

}  // namespace orlen
