#include "Diagnostics/EngineHubMaker.hpp"

#include "OrlenDiagnostics/DiagnosticsHub.hpp"

namespace orlen {

namespace {

class EngineHub final : public AppDiagnosticsHub {
public:
    explicit EngineHub(std::unique_ptr<DiagnosticsHub> hub) : hub_(std::move(hub)) {}

    DiagStart start(bool stopBeforeNewSession, bool activateTransport) override {
        auto result = hub_->start(stopBeforeNewSession, activateTransport);
        if (std::holds_alternative<DiagMarker::Started>(result)) return DiagStart::started;
        if (std::holds_alternative<DiagMarker::SecondInstance>(result)) return DiagStart::secondInstance;
        return DiagStart::unavailable;
    }
    void markClean() override { hub_->markClean(); }
    void heartbeat() override { hub_->heartbeat(); }
    void automaticReportsTurnedOff() override { hub_->automaticReportsTurnedOff(); }
    UsageCounting& counting() override { return hub_->counters(); }
    DiagnosticsHub* engine() override { return hub_.get(); }

private:
    std::unique_ptr<DiagnosticsHub> hub_;
};

}  // namespace

std::unique_ptr<AppDiagnosticsHub> EngineHubMaker::make(const DiagnosticsHubConfig& config, bool testInstance,
                                                        const std::vector<std::string>& arguments) {
    DiagnosticsHub::Config engine;
    engine.supportDir = config.supportDir;
    engine.identity = config.identity;
    engine.endpoint = config.endpoint;
    engine.sessionIdentifier = config.sessionIdentifier;
    engine.backoff = config.backoff;
    engine.autoReportOn = config.autoReportOn;
    engine.now = config.now;
    engine.resourceTimeout = config.resourceTimeout;
    engine.running.productionURL = config.productionURL;
    engine.running.uploader = config.uploader;
    engine.running.runtimeDir = config.runtimeDir;
    engine.running.cacheDir = config.cacheDir;
    engine.sabotage = config.sabotage;
    auto hub = DiagnosticsHub::make(std::move(engine), testInstance, arguments);
    if (!hub) return nullptr;
    return std::make_unique<EngineHub>(std::move(hub));
}

}  // namespace orlen
