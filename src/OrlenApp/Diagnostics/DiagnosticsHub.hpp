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

namespace orlen {

struct DiagEndpoint {
    std::string url;
    bool isProduction = false;
};

struct DiagnosticsHubConfig {
    std::filesystem::path supportDir;
    std::string identity;  // application version and build, system version, hardware model
    DiagEndpoint endpoint;
    std::string sessionIdentifier;
    std::vector<double> backoff;
    std::function<bool()> autoReportOn;
    std::function<double()> now;  // seconds since 1970
    double resourceTimeout = 0;
};

enum class DiagStart { started, unavailable, secondInstance };

class DiagnosticsHub {
public:
    virtual ~DiagnosticsHub() = default;
    virtual DiagStart start(bool stopBeforeNewSession, bool activateTransport) = 0;
    virtual void flushUsageCounters() = 0;
    virtual void markClean(double now) = 0;
    virtual void heartbeat(double now) = 0;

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
