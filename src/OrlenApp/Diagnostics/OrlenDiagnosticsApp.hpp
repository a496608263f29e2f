#pragma once
// Connects the application to the diagnostics hub: production builds only,
// never a test instance or a command-line run; a heartbeat every 300 s while
// the application runs, a clean-exit mark on an orderly quit, and the user's
// turning automatic reports off passed on. The application owns one.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Diagnostics/AppDiagnosticsHub.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

class OrlenDiagnosticsApp {
public:
    // The addresses may be set as DiagnosticsSettings::feedbackBaseURL and diagnosticsEndpoint.
    static constexpr double heartbeatSeconds = 300.0;

    // The version and build the install folder names.
    struct Build {
        std::string version;
        std::string build;
    };

    // The diagnostics address the settings give: the endpoint setting when
    // set, else the base address plus "/diagnostics". Either must be https
    // (the endpoint setting may also name plain http on this machine); none
    // otherwise, with the reason in words.
    static std::expected<std::string, std::string> productionURL(const Defaults& defaults);
    // The production endpoint, only for the production bundle identifier.
    static std::optional<DiagEndpoint> productionEndpoint(const std::optional<std::string>& bundleIdentifier,
                                                          const Defaults& defaults);
    // The stored Boolean; false when absent or not a Boolean: automatic
    // reports go out only once the user turned them on.
    static bool autoReportOn(const Defaults& defaults);

    // The uploader program beside this program's install folder
    // (libexec/orlen-player/orlen-diag-upload).
    static std::filesystem::path uploaderProgram();

    OrlenDiagnosticsApp(DiagnosticsHubMaker& maker, NotificationCenter& center);
    ~OrlenDiagnosticsApp();
    OrlenDiagnosticsApp(const OrlenDiagnosticsApp&) = delete;
    OrlenDiagnosticsApp& operator=(const OrlenDiagnosticsApp&) = delete;

    // Main thread; a second call does nothing once a session has started.
    // The hub keeps its files under `support`. A test instance (a
    // verification or probe run, which the root tells) gets no hub.
    void start(const std::optional<std::string>& bundleIdentifier, const Build& build, const EnvMap& environment,
               bool testInstance, const std::vector<std::string>& arguments, Defaults& defaults,
               const std::filesystem::path& support);

    bool running() const { return hub_ != nullptr; }
    // The started hub's counters; none while diagnostics are off.
    UsageCounting* counting() const { return hub_ ? &hub_->counting() : nullptr; }
    // The started engine hub; none while diagnostics are off.
    DiagnosticsHub* hub() const { return hub_ ? hub_->engine() : nullptr; }

private:
    DiagnosticsHubMaker& maker_;
    NotificationCenter& center_;
    std::shared_ptr<AppDiagnosticsHub> hub_;
    MainQueue::Timer heartbeat_;
    NotificationCenter::Token willTerminate_;
    Defaults::Token consent_;
};

}  // namespace orlen
