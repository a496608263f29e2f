#pragma once
// Makes the diagnostics engine's hub for the application: the composition
// root binds it as the application's DiagnosticsHubMaker.
#include "Diagnostics/AppDiagnosticsHub.hpp"

namespace orlen {

class EngineHubMaker final : public DiagnosticsHubMaker {
public:
    // None for a verification or probe instance and for a run with a "--"
    // argument (DiagnosticsHub::shouldActivate).
    std::unique_ptr<AppDiagnosticsHub> make(const DiagnosticsHubConfig& config,
                                            const std::map<std::string, std::string>& environment,
                                            const std::vector<std::string>& arguments) override;
};

}  // namespace orlen
