#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "Core/CompilerAlarms.hpp"

#include <chrono>

#include "Diagnostics/DiagnosticsSettings.hpp"
#include "OrlenDiagnostics/DiagnosticsHub.hpp"
#include "DiagUploader/UploaderProgram.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"

namespace orlen {

namespace {
double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

const char* describe(DiagStart outcome) {
    switch (outcome) {
        case DiagStart::started: return "started";
        case DiagStart::unavailable: return "unavailable";
        case DiagStart::secondInstance: return "secondInstance";
    }
    return "?";
}

std::expected<std::string, std::string> OrlenDiagnosticsApp::productionURL(const Defaults& defaults) {
    if (std::string endpoint = DiagnosticsSettings::diagnosticsEndpoint.read(defaults); !endpoint.empty()) {
        if (DiagEndpoint::isHttps(endpoint) || DiagEndpoint::isLoopback(endpoint)) return endpoint;
        std::string why = "the setting ";
        why += DiagnosticsSettings::diagnosticsEndpoint.key();
        why += " is neither an https address nor plain http on this machine";
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
        return std::unexpected(std::move(why));
ORLEN_STRING_COPY_ALARMS_ON
    }
    const std::string base =
        DiagnosticsSettings::feedbackBaseURL.stored(defaults).value_or(DiagEndpoint::defaultFeedbackBaseURL());
    if (auto url = DiagEndpoint::productionURL(base)) return *url;
    std::string why = "the feedback service's address (";
    why += DiagnosticsSettings::feedbackBaseURL.key();
    why += ") is not an https address";
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    return std::unexpected(std::move(why));
ORLEN_STRING_COPY_ALARMS_ON
}

std::optional<DiagEndpoint> OrlenDiagnosticsApp::productionEndpoint(const std::optional<std::string>& bundleIdentifier,
                                                                    const Defaults& defaults) {
    auto url = productionURL(defaults);
    if (!url) return std::nullopt;
    return DiagEndpoint::production(bundleIdentifier, *url);
}

std::filesystem::path OrlenDiagnosticsApp::uploaderProgram() {
    auto exe = Process::executablePath();
    const std::filesystem::path install =
        exe ? std::filesystem::path(*exe).parent_path().parent_path() : std::filesystem::current_path();
    return install / "libexec" / "orlen-player" / UploaderProgram::programName;
}

bool OrlenDiagnosticsApp::autoReportOn(const Defaults& defaults) {
    return DiagnosticsSettings::autoReport.read(defaults);
}

OrlenDiagnosticsApp::OrlenDiagnosticsApp(DiagnosticsHubMaker& maker, NotificationCenter& center)
    : maker_(maker), center_(center) {}

OrlenDiagnosticsApp::~OrlenDiagnosticsApp() {
    heartbeat_.cancel();
    willTerminate_.reset();
    consent_.reset();
}

void OrlenDiagnosticsApp::start(const std::optional<std::string>& bundleIdentifier, const Build& build,
                                const EnvMap& environment, bool testInstance,
                                const std::vector<std::string>& arguments,
                                Defaults& defaults, const std::filesystem::path& support) {
    if (hub_) return;
    // Only the production application reports.
    if (bundleIdentifier != std::optional<std::string>(DiagEndpoint::appBundleIdentifier)) return;
    // A test instance and a command-line run never get a hub.
    if (!DiagnosticsHub::shouldActivate(testInstance, arguments, {})) return;
    auto url = productionURL(defaults);
    if (!url) {
        Log::line("ORLEN_DIAG: not started (" + url.error() + ")");
        return;
    }
    DiagnosticsHubConfig config;
    config.supportDir = support;
    config.identity = DiagIdentity::current(build.version, build.build);
    config.endpoint = *DiagEndpoint::production(bundleIdentifier, *url);
    config.productionURL = *url;
    config.sessionIdentifier = DiagnosticsHub::appSessionIdentifier;
    config.backoff = {5.0, 30.0};
    Defaults* store = &defaults;
    config.autoReportOn = [store] { return autoReportOn(*store); };
    config.now = now;
    config.resourceTimeout = 86400.0;
    config.uploader = uploaderProgram();
    if (auto runtime = environment.find("XDG_RUNTIME_DIR"); runtime != environment.end() && !runtime->second.empty())
        config.runtimeDir = runtime->second;
    config.cacheDir = Environment::cacheHome() / "orlen-player";

    std::shared_ptr<AppDiagnosticsHub> hub = maker_.make(config, testInstance, arguments);
    DiagStart outcome = hub ? hub->start(false, true) : DiagStart::unavailable;
    if (outcome != DiagStart::started) {
        Log::line(std::string("ORLEN_DIAG: not started (") + describe(outcome) + ")");
        return;
    }
    hub_ = hub;
    willTerminate_ = center_.observe(
        "NSApplicationWillTerminateNotification", [hub](const Notification&) { hub->markClean(); },
        NotificationCenter::Delivery::PostingThread);
    // Turning automatic reports off reaches the hub; turning them on changes
    // nothing until the next launch, besides the transport's own asking.
    consent_ = DiagnosticsSettings::autoReport.observe(
        defaults, [hub, store](const std::string&, const std::optional<Defaults::Value>&) {
            if (!autoReportOn(*store)) hub->automaticReportsTurnedOff();
        });
    heartbeat_ = MainQueue::every(heartbeatSeconds, [hub] {
        hub->heartbeat();
        return true;
    });
}

}  // namespace orlen
