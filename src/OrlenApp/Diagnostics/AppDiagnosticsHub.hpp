#pragma once
// What the application needs of the diagnostics hub: its configuration, the
// start of a session, the two marks of the application's life (alive, quit
// in order) and the counters everything else counts through once it started.
// The hub itself is the diagnostics engine's (EngineHubMaker makes it).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "OrlenDiagnostics/DiagIdentity.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"

namespace orlen {

class DiagnosticsHub;

struct DiagnosticsHubConfig {
    std::filesystem::path supportDir;
    DiagIdentity identity;
    DiagEndpoint endpoint;
    // The one https address besides this machine's that a transport may post
    // to (DiagEndpoint::isAllowed).
    std::string productionURL;
    // The engine's fault switches: all off in the application.
    DiagSabotage sabotage;
    std::string sessionIdentifier;
    std::vector<double> backoff;
    std::function<bool()> autoReportOn;
    std::function<double()> now;  // seconds since 1970
    double resourceTimeout = 0;
    // The installed uploader program, and where its private copies go (the
    // runtime folder; the cache folder when that is missing or noexec).
    std::filesystem::path uploader;
    std::filesystem::path runtimeDir;
    std::filesystem::path cacheDir;
};

enum class DiagStart { started, unavailable, secondInstance };

class AppDiagnosticsHub {
public:
    virtual ~AppDiagnosticsHub() = default;
    virtual DiagStart start(bool stopBeforeNewSession, bool activateTransport) = 0;
    // Writes the counts, then marks the session clean.
    virtual void markClean() = 0;
    virtual void heartbeat() = 0;
    // The user turned automatic reports off: their uploads stop, and spooled
    // ones go unsent.
    virtual void automaticReportsTurnedOff() = 0;
    // The counters, once the hub started.
    virtual UsageCounting& counting() = 0;
    // The engine's hub itself, which the Settings window's diagnostics pane
    // reads counts and codes from and sends reports through; null for a hub
    // that is not the engine's.
    virtual DiagnosticsHub* engine() = 0;
};

// Makes the hub for this process; the diagnostics subsystem implements it.
// Null when no hub can be had (it is then "unavailable").
class DiagnosticsHubMaker {
public:
    virtual ~DiagnosticsHubMaker() = default;
    // `testInstance`: a verification or probe run, which gets no hub.
    virtual std::unique_ptr<AppDiagnosticsHub> make(const DiagnosticsHubConfig& config, bool testInstance,
                                                 const std::vector<std::string>& arguments) = 0;
};

const char* describe(DiagStart outcome);

}  // namespace orlen
