#pragma once
// The diagnostics folder's one verification rule: a verification or probe
// instance (any environment variable named with either prefix, whatever its
// value) never touches the diagnostics folder, never counts and never sends.
// The root reads it once and hands the diagnostics `testInstance`.
#include "Platform/Environment.hpp"

namespace orlen {

struct DiagnosticsVerify {
    static constexpr const char* verifyPrefix = "ORLEN_VERIFY_";
    static constexpr const char* probePrefix = "ORLEN_PROBE_";

    // Whether some variable's name begins with either prefix (exact case).
    bool testInstance = false;

    static DiagnosticsVerify read(const EnvMap& environment);
};

}  // namespace orlen
