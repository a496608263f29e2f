#pragma once
// What a run asks of the Quick Player: off-screen and undrawn players, the key
// self-check's report, the widget-tree log, floating players, the engine's
// verbose log, the desktop's Now Playing for a bench player, a verification
// run or a timing bench, and the draw backstop out of the way. The root fills
// it (a plain run asks nothing); none of it is read from the environment
// here.
#include <filesystem>
#include <optional>
#include <string>

namespace orlen {

struct QuickRun {
    // Players stay off screen, lowered and never moved.
    bool headless = false;
    // With headless: the window is never drawn either.
    bool undrawn = false;
    // Present: the key self-check runs once and writes its report here.
    std::optional<std::filesystem::path> keyCheckReport;
    // The window's widget tree goes to the timing log.
    bool viewTree = false;
    // Players open floating on top.
    bool floating = false;
    // Present: the engine writes its verbose log to this file.
    std::optional<std::string> engineLog;
    // A bench player still claims the desktop's Now Playing.
    bool nowPlaying = false;
    // A verification run (a probe alone is none).
    bool verificationRun = false;
    // A timing bench runs.
    bool timingBench = false;
    // Present: the timing bench's report.
    std::optional<std::filesystem::path> timingReport;
    // A visible view is given 30 s to draw before the backstop does.
    bool backstopOff = false;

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
