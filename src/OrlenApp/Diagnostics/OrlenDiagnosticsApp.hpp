#pragma once
// Connects the application to the diagnostics hub: production builds only,
// never a test instance or a command-line run; a heartbeat every 300 s while
// the application runs and a clean-exit mark on an orderly quit.
#include <string>
#include <vector>

#include "Diagnostics/DiagnosticsHub.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

class Defaults;

struct OrlenDiagnosticsApp {
    static constexpr const char* autoReportKey = "orlen.diagnostics.autoReport";
    static constexpr const char* endpointKey = "orlen.diagnostics.endpoint";  // the service's address
    static constexpr double heartbeatSeconds = 300.0;

    // The production endpoint, only for the production bundle identifier.
    static std::optional<DiagEndpoint> productionEndpoint(const std::optional<std::string>& bundleIdentifier,
                                                          const Defaults& defaults);
    // The stored Boolean; true when absent or not a Boolean.
    static bool autoReportOn(const Defaults& defaults);

    // Main thread; a second call does nothing once a session has started.
    static void start(const std::optional<std::string>& bundleIdentifier, const EnvMap& environment,
                      const std::vector<std::string>& arguments, Defaults& defaults);
    static void start();  // the running application's identity, environment and standard defaults

    static bool running();
    // Ends a session of this process (tests only).
    static void stopForTests();
};

}  // namespace orlen
