#pragma once
// The services the program asks by itself at launch (the feedback service's
// rewards, the diagnostics endpoint) named at a loopback address where nothing
// listens, for an application a test starts in its own process: no request
// leaves the machine. Test instances started as programs get the same through
// instanceEnv (TestEnv.hpp).
#include "Diagnostics/DiagnosticsSettings.hpp"
#include "Platform/Defaults.hpp"

namespace orlen::test {

inline void keepLaunchServicesOnLoopback(Defaults& standard) {
    DiagnosticsSettings::feedbackBaseURL.write(standard, "http://127.0.0.1:9");
    DiagnosticsSettings::diagnosticsEndpoint.write(standard, "http://127.0.0.1:9");
}

}  // namespace orlen::test
