#pragma once
// The Quick Player's verification and bench switches, read once from the
// run's environment by the composition root: the only code of this folder
// that knows their names and when each is armed. What they ask is a
// QuickRun, which the root hands the controllers; none of them reads
// the environment.
#include <filesystem>
#include <optional>
#include <string>

#include "OrlenApp/QuickPlayer/QuickRun.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

struct QuickPlayerVerify : QuickRun {
    static constexpr const char* undrawnVariable = "ORLEN_VERIFY_UNDRAWN";
    static constexpr const char* nowPlayingVariable = "ORLEN_VERIFY_NOWPLAYING";
    static constexpr const char* backstopOffVariable = "ORLEN_VERIFY_BACKSTOP_OFF";
    static constexpr const char* keyCheckVariable = "ORLEN_QUICK_VERIFY";
    static constexpr const char* viewTreeVariable = "ORLEN_QUICK_VIEWTREE";
    static constexpr const char* floatVariable = "ORLEN_QUICK_FLOAT";
    static constexpr const char* engineLogVariable = "ORLEN_QUICK_MPVLOG";
    static constexpr const char* timingVariable = "ORLEN_QUICK_TIMING";

    // What each switch arms: headless, OrlenEnvPolicy::isHeadless;
    // undrawn, ORLEN_VERIFY_UNDRAWN is "1" with headless; keyCheckReport,
    // ORLEN_QUICK_VERIFY's text whenever it is set; viewTree,
    // ORLEN_QUICK_VIEWTREE set; floating, ORLEN_QUICK_FLOAT is "1";
    // engineLog, ORLEN_QUICK_MPVLOG when not empty; nowPlaying,
    // ORLEN_VERIFY_NOWPLAYING is "1"; verificationRun, any "ORLEN_VERIFY_"
    // variable; timingBench, ORLEN_QUICK_TIMING set (any value), and
    // timingReport its text when not empty; backstopOff,
    // ORLEN_VERIFY_BACKSTOP_OFF is "1".
    static QuickPlayerVerify read(const EnvMap& environment);
};

}  // namespace orlen
