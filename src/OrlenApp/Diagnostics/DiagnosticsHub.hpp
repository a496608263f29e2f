#pragma once
// What the application needs of the diagnostics hub: its configuration, the
// start of a session, and the two marks of the application's life (alive,
// quit in order). The hub itself is the diagnostics subsystem's.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "OrlenDiagnostics/DiagIdentity.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"

namespace orlen {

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
};

enum class DiagStart { started, unavailable, secondInstance };

class UsageCounting;

class DiagnosticsHub {
public:
    virtual ~DiagnosticsHub() = default;
    virtual DiagStart start(bool stopBeforeNewSession, bool activateTransport) = 0;
    virtual void flushUsageCounters() = 0;
    virtual void markClean(double now) = 0;
    virtual void heartbeat(double now) = 0;
    // The process's usage counters, which the hub keeps and reports.
    virtual UsageCounting& counters() = 0;

    static constexpr const char* appSessionIdentifier = "com.marivone.orlen.diagnostics";
};

// Makes the hub for this process; the diagnostics subsystem implements it.
// Null when no hub can be had (it is then "unavailable").
class DiagnosticsHubMaker {
public:
    virtual ~DiagnosticsHubMaker() = default;
    virtual std::unique_ptr<DiagnosticsHub> make(const DiagnosticsHubConfig& config,
                                                 const std::map<std::string, std::string>& environment,
                                                 const std::vector<std::string>& arguments) = 0;
};

const char* describe(DiagStart outcome);

}  // namespace orlen
