#include "Diagnostics/OrlenDiagnosticsApp.hpp"

#include <chrono>
#include <fstream>
#include <sys/utsname.h>

#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {

namespace {
struct Session {
    std::shared_ptr<DiagnosticsHub> hub;
    MainQueue::Timer heartbeat;
    NotificationCenter::Token willTerminate;
};
Session& session() {
    static Session s;
    return s;
}

double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string identity() {
    std::string text = "Orlen Player";
    utsname u{};
    if (uname(&u) == 0) text += std::string("; ") + u.sysname + " " + u.release + "; " + u.machine;
    std::ifstream model("/sys/devices/virtual/dmi/id/product_name");
    std::string line;
    if (model && std::getline(model, line) && !line.empty()) text += "; " + line;
    return text;
}
}  // namespace

DiagnosticsHub::Maker& DiagnosticsHub::maker() {
    static Maker m;
    return m;
}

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

bool OrlenDiagnosticsApp::running() { return session().hub != nullptr; }

void OrlenDiagnosticsApp::stopForTests() {
    auto& s = session();
    s.heartbeat.cancel();
    s.willTerminate.reset();
    s.hub.reset();
}

void OrlenDiagnosticsApp::start() {
    start(std::string(kBundleIdentifier), Environment::current(), {}, Defaults::standard());
}

void OrlenDiagnosticsApp::start(const std::optional<std::string>& bundleIdentifier, const EnvMap& environment,
                                const std::vector<std::string>& arguments, Defaults& defaults) {
    auto& s = session();
    if (s.hub) return;
    auto endpoint = productionEndpoint(bundleIdentifier, defaults);
    if (!endpoint) return;
    DiagnosticsHubConfig config;
    config.supportDir = AppPaths::support();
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
        if (name.rfind("ORLEN_VERIFY_", 0) == 0 || name.rfind("ORLEN_PROBE_", 0) == 0) return;
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].rfind("--", 0) == 0) return;

    auto& make = DiagnosticsHub::maker();
    std::shared_ptr<DiagnosticsHub> hub;
    if (make) hub = make(config, environment, arguments);
    else {
        // The hub is not part of this build.
        Log::line(std::string("ORLEN_DIAG: not started (") + describe(DiagStart::unavailable) + ")");
        return;
    }
    if (!hub) return;
    DiagStart outcome = hub->start(false, true);
    if (outcome != DiagStart::started) {
        Log::line(std::string("ORLEN_DIAG: not started (") + describe(outcome) + ")");
        return;
    }
    s.hub = hub;
    auto clock = config.now;
    s.willTerminate = NotificationCenter::shared().observe(
        "NSApplicationWillTerminateNotification",
        [hub, clock](const Notification&) {
            hub->flushUsageCounters();
            hub->markClean(clock());
        },
        NotificationCenter::Delivery::PostingThread);
    s.heartbeat = MainQueue::every(heartbeatSeconds, [hub, clock] {
        hub->heartbeat(clock());
        return true;
    });
}

}  // namespace orlen
