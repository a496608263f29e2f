#pragma once
// The application frame's verification switches, read once from the
// environment the entry handed down: the only place of the frame that knows
// these variables and their arming rules. The root reads it and gives each
// object the typed values it uses.
#include "Platform/Environment.hpp"
#include "Shell/ShellRun.hpp"

namespace orlen {

struct ShellVerify {
    static constexpr const char* noApplyVariable = "ORLEN_VERIFY_NOAPPLY";
    static constexpr const char* batteryCardsVariable = "ORLEN_PROBE_BATTERY_CARDS";
    static constexpr const char* benchQuitVariable = "ORLEN_BENCH_QUIT_AFTER";
    static constexpr const char* modalQuitVariable = "ORLEN_VERIFY_MODALQUIT";
    static constexpr const char* probeLinksVariable = "ORLEN_PROBE_LINKS";

    // The run the variables name (ShellRun says what each field means).
    static ShellRun read(const EnvMap& environment);
};

}  // namespace orlen
