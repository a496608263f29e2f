#include "Diagnostics/OrlenDiagnosticsApp.hpp"

#include <chrono>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/Sysinfo.hpp"

namespace orlen {

namespace {
double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string identity() {
    std::string text = "Orlen Player";
    if (auto k = Sysinfo::kernel()) text += "; " + k->name + " " + k->release + "; " + k->machine;
    if (std::string model = Sysinfo::productName(); !model.empty()) text += "; " + model;
    return text;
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

std::optional<DiagEndpoint> OrlenDiagnosticsApp::productionEndpoint(const std::optional<std::string>& bundleIdentifier,
                                                                    const Defaults& defaults) {
    if (bundleIdentifier != std::optional<std::string>(kBundleIdentifier)) return std::nullopt;
    return DiagEndpoint{defaults.stringOr(endpointKey, ""), true};
}

bool OrlenDiagnosticsApp::autoReportOn(const Defaults& defaults) { return defaults.boolOr(autoReportKey, true); }

OrlenDiagnosticsApp::OrlenDiagnosticsApp(DiagnosticsHubMaker& maker, NotificationCenter& center)
    : maker_(maker), center_(center) {}

OrlenDiagnosticsApp::~OrlenDiagnosticsApp() {
    heartbeat_.cancel();
    willTerminate_.reset();
}

void OrlenDiagnosticsApp::start(const std::optional<std::string>& bundleIdentifier, const EnvMap& environment,
                                const std::vector<std::string>& arguments, Defaults& defaults,
                                const std::filesystem::path& support) {
    if (hub_) return;
    auto endpoint = productionEndpoint(bundleIdentifier, defaults);
    if (!endpoint) return;
    DiagnosticsHubConfig config;
    config.supportDir = support;
    config.identity = identity();
    config.endpoint = *endpoint;
    config.sessionIdentifier = DiagnosticsHub::appSessionIdentifier;
    config.backoff = {5.0, 30.0};
    Defaults* store = &defaults;
    config.autoReportOn = [store] { return autoReportOn(*store); };
    config.now = now;
    config.resourceTimeout = 86400.0;

    // A test instance and a command-line run never get a hub.
    for (auto& [name, value] : environment)
        if (name.rfind(OrlenEnvPolicy::verifyPrefix, 0) == 0 || name.rfind(OrlenEnvPolicy::probePrefix, 0) == 0) return;
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].rfind("--", 0) == 0) return;

    std::shared_ptr<DiagnosticsHub> hub = maker_.make(config, environment, arguments);
    DiagStart outcome = hub ? hub->start(false, true) : DiagStart::unavailable;
    if (outcome != DiagStart::started) {
        Log::line(std::string("ORLEN_DIAG: not started (") + describe(outcome) + ")");
        return;
    }
    hub_ = hub;
    auto clock = config.now;
    willTerminate_ = center_.observe(
        "NSApplicationWillTerminateNotification",
        [hub, clock](const Notification&) {
            hub->flushUsageCounters();
            hub->markClean(clock());
        },
        NotificationCenter::Delivery::PostingThread);
    heartbeat_ = MainQueue::every(heartbeatSeconds, [hub, clock] {
        hub->heartbeat(clock());
        return true;
    });
}

}  // namespace orlen
