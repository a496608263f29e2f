#pragma once
// The diagnostics folder's one verification rule: a verification or probe
// instance (any environment variable named with either prefix, whatever its
// value) never touches the diagnostics folder, never counts and never sends.
#include "Platform/Environment.hpp"

namespace orlen {

struct DiagnosticsVerify {
    static constexpr const char* verifyPrefix = "ORLEN_VERIFY_";
    static constexpr const char* probePrefix = "ORLEN_PROBE_";

    // Whether some variable's name begins with either prefix (exact case).
    bool testInstance = false;

    static DiagnosticsVerify read(const EnvMap& environment) {
        DiagnosticsVerify out;
        for (auto& [name, value] : environment)
            if (name.starts_with(verifyPrefix) || name.starts_with(probePrefix)) out.testInstance = true;
        return out;
    }
};

}  // namespace orlen
