#pragma once
// The Quick Player's verification and bench switches, read once from the
// run's environment by the composition root: the only code of this folder
// that knows their names and when each is armed. The controller, the launch
// record, the library player's host view and the GL session are given the
// typed values; none of them reads the environment.
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct QuickPlayerVerify {
    static constexpr const char* undrawnVariable = "ORLEN_VERIFY_UNDRAWN";
    static constexpr const char* nowPlayingVariable = "ORLEN_VERIFY_NOWPLAYING";
    static constexpr const char* backstopOffVariable = "ORLEN_VERIFY_BACKSTOP_OFF";
    static constexpr const char* keyCheckVariable = "ORLEN_QUICK_VERIFY";
    static constexpr const char* viewTreeVariable = "ORLEN_QUICK_VIEWTREE";
    static constexpr const char* floatVariable = "ORLEN_QUICK_FLOAT";
    static constexpr const char* engineLogVariable = "ORLEN_QUICK_MPVLOG";
    static constexpr const char* timingVariable = "ORLEN_QUICK_TIMING";

    // "1": players stay off screen, lowered and never moved.
    bool headless = false;
    // "1" with headless: the window is never drawn either.
    bool undrawn = false;
    // Present: the key self-check runs once and writes its report here.
    std::optional<std::filesystem::path> keyCheckReport;
    // Present: the window's widget tree goes to the timing log.
    bool viewTree = false;
    // "1": players open floating on top.
    bool floating = false;
    // Non-empty: the engine writes its verbose log to this file.
    std::optional<std::string> engineLog;
    // "1": a bench player still claims the desktop's Now Playing.
    bool nowPlaying = false;
    // Any "ORLEN_VERIFY_" variable: a verification run (a probe alone is none).
    bool verificationRun = false;
    // Present (any value): a timing bench runs.
    bool timingBench = false;
    // Non-empty: the timing bench's report.
    std::optional<std::filesystem::path> timingReport;
    // "1": a visible view is given 30 s to draw before the backstop does.
    bool backstopOff = false;

    static QuickPlayerVerify read(const EnvMap& environment);

    // A player that keeps nothing of the user's (volume, resume points, live
    // work) and claims Now Playing only when asked.
    bool bench() const { return verificationRun || timingBench || keyCheckReport || headless; }
    // The engine plays into no sound device.
    bool silent() const { return headless || verificationRun || keyCheckReport; }
    // The player starts muted.
    bool muted() const { return headless || verificationRun || timingBench; }
    // Seconds a visible view may take to draw an announced frame.
    double onScreenGrace() const;
};

}  // namespace orlen
