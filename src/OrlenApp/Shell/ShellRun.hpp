#pragma once
// How a run uses the application frame besides an ordinary run's: the root
// reads it from the frame's verification switches (ShellVerify) and gives
// each object the typed values it uses.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct ShellRun {
    // A test instance (verification run or probe): it never disturbs the
    // user's real state.
    bool testInstance = false;
    // A test instance that keeps its sign-ins in the verification jar.
    bool verifyJar = false;
    // Some variable's name begins with "ORLEN_VERIFY_": window state is
    // neither restored nor remembered.
    bool verifying = false;
    // ORLEN_VERIFY_HEADLESS is exactly "1": no window is brought forward.
    bool headless = false;
    // OrlenEnvPolicy::holdsQuit (ORLEN_VERIFY_QUITHANG is exactly "1"): the
    // quit never completes.
    bool quitHang = false;
    // ORLEN_VERIFY_NOAPPLY is set: the mark and the play colour stay as they are.
    bool noApply = false;
    // ORLEN_PROBE_BATTERY_CARDS, when set: where the battery cards are rendered.
    std::optional<std::string> batteryCards;
    // Seconds from ORLEN_BENCH_QUIT_AFTER when its whole value is a number
    // (below 0 counts as 0; NaN or beyond 1e9 s: none).
    std::optional<double> benchQuitAfter;
    // The life limit of a test instance (ORLEN_MAXLIFE, then
    // ORLEN_VERIFY_MAXLIFE, else 240 s); none outside one or at 0 or less.
    std::optional<double> lifeLimit;
    // ORLEN_VERIFY_MODALQUIT is exactly "1": the modal quit probe runs.
    bool modalQuitProbe = false;
    // ORLEN_PROBE_LINKS, when set: the links the process sends itself, split
    // at spaces (an empty value: the probe with no links).
    std::optional<std::vector<std::string>> probeLinks;
};

}  // namespace orlen
