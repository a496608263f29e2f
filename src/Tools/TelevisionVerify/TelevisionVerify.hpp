#pragma once
// The television guards' verification and probe switches, read once from the
// run's environment by the composition root: the only code of this folder
// that knows their names and when each is armed. Idle quit, the battery
// guard, the big-screen offer and the external-display probe are given typed
// values or driven through their public operations (apply); none of them
// reads the environment.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"
#include "Television/ExtDisplayProbe.hpp"

namespace orlen {

class BigScreenOffer;
class IdleQuit;

struct TelevisionVerify {
    static constexpr const char* idleQuitVariable = "ORLEN_VERIFY_IDLE_QUIT_SECONDS";
    static constexpr const char* batteryVariable = "ORLEN_PROBE_BATTERY";
    static constexpr const char* noSleepVariable = "ORLEN_PROBE_NOSLEEP";
    static constexpr const char* bigScreenVariable = "ORLEN_PROBE_BIGSCREEN";
    static constexpr const char* tvSoundVariable = "ORLEN_PROBE_TVSOUND";
    static constexpr const char* extDisplayVariable = "ORLEN_PROBE_EXTDISPLAY";
    static constexpr const char* extDisplayWidthVariable = "ORLEN_PROBE_EXTDISPLAY_W";
    static constexpr const char* extDisplaySettleVariable = "ORLEN_PROBE_EXTDISPLAY_SETTLE";
    static constexpr const char* extDisplayPlayVariable = "ORLEN_PROBE_EXTDISPLAY_PLAY";

    // Any "ORLEN_VERIFY_" or "ORLEN_PROBE_" variable: idle quit stands down
    // unless given a limit, and launch does not return to the television.
    bool testInstance = false;
    // A decimal number: idle quit's limit in seconds instead of the minutes
    // chosen.
    std::optional<double> idleQuitSeconds;
    // A whole number (with an optional sign): the battery level, on battery, instead of
    // UPower's.
    std::optional<int> batteryLevel;
    // "1": the battery guard logs where it would ask for sleep.
    bool noSleep = false;
    // Non-empty: the big-screen offer's probe in this mode.
    std::optional<std::string> bigScreenProbe;
    // "1": the television sound probe once the offer starts.
    bool tvSoundProbe = false;
    // The external-display probe's settings: its width and settle as
    // decimals (a settle of at least 0), play unless "0".
    ExtDisplayProbe::Settings extDisplay;

    static TelevisionVerify read(const EnvMap& environment);

    // Gives idle quit its limit; before it starts.
    void apply(IdleQuit& idle) const;
    // Runs the probes asked for, once the offer has started.
    void apply(BigScreenOffer& offer) const;
};

}  // namespace orlen
