#pragma once
// Makes the diagnostics engine's hub for the application: the composition
// root binds it as the application's DiagnosticsHubMaker.
#include "Diagnostics/AppDiagnosticsHub.hpp"

namespace orlen {

class EngineHubMaker final : public DiagnosticsHubMaker {
public:
    // None for a test instance and for a run with a "--" argument
    // (DiagnosticsHub::shouldActivate).
    std::unique_ptr<AppDiagnosticsHub> make(const DiagnosticsHubConfig& config, bool testInstance,
                                            const std::vector<std::string>& arguments) override;
};

}  // namespace orlen
