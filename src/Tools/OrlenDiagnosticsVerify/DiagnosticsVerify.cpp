#include "OrlenDiagnosticsVerify/DiagnosticsVerify.hpp"

namespace orlen {

DiagnosticsVerify DiagnosticsVerify::read(const EnvMap& environment) {
    DiagnosticsVerify out;
    for (auto& [name, value] : environment)
        if (name.starts_with(verifyPrefix) || name.starts_with(probePrefix)) out.testInstance = true;
    return out;
}

}  // namespace orlen
