#pragma once
// The preferences of the diagnostics (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct DiagnosticsSettings {
    // Crash and hang reports are sent on their own (only true counts).
    static constexpr Setting<bool> autoReport{"orlen.diagnostics.autoReport", false};
    // The feedback service's address over the built-in one, and an endpoint
    // for reports over the one made from it (OrlenDiagnosticsApp::productionURL).
    static constexpr Setting<std::string> feedbackBaseURL{"orlen.feedback.baseURL", ""};
    static constexpr Setting<std::string> diagnosticsEndpoint{"orlen.diagnostics.endpoint", ""};
    // The store-credit page the feedback thanks link opens (https only; FeedbackBinding).
    static constexpr Setting<std::string> feedbackStoreCreditURL{"orlen.feedback.storeCreditURL", ""};
};

}  // namespace orlen
