#include "OrlenDiagnostics/IdeaNudge.hpp"

#include "Platform/Defaults.hpp"
#include "OrlenDiagnostics/OrlenDiagnosticsSettings.hpp"

namespace orlen {

void IdeaNudge::recordSubmission(Defaults& defaults, double now) {
    OrlenDiagnosticsSettings::nudgeLastSubmitAt.write(defaults, now);
    OrlenDiagnosticsSettings::nudgeDismissals.write(defaults, 0.0);
}

}  // namespace orlen
