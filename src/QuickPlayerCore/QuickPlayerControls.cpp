/*
 * Turns player actions into engine commands and keeps no state: speed, pause and end-of-file are
 * read from the engine at each call.
 */
#include "QuickPlayerCore/QuickPlayerControls.hpp"

#include <algorithm>
#include <cmath>

namespace orlen::QuickPlayerControls {

namespace {
void seekQuietly(MPVEngine& engine, double seconds, const char* mode) {
    try {
        engine.command({"seek", secondsWord(seconds), mode});
    } catch (const EngineError&) {
    }
}
}  // namespace

void seekRelative(MPVEngine& engine, double seconds) { seekQuietly(engine, seconds, "relative+exact"); }
void seekAbsolute(MPVEngine& engine, double seconds) { seekQuietly(engine, seconds, "absolute+exact"); }

double nextSpeed(double speed, double step) {
    double sum = speed + step;
    // std::clamp would pass a NaN straight through, since comparisons with it are false.
    if (std::isnan(sum)) return speedMin;
    // 1.1 + 0.1 sums to 1.2000000000000002 and comes out as 1.2, so repeated steps gather no
    // error.
    double rounded = std::round(sum * 100) / 100;
    return std::clamp(rounded, speedMin, speedMax);
}

double stepSpeed(MPVEngine& engine, double step) {
    double next = nextSpeed(engine.speed(), step);
    engine.setSpeed(next);
    return next;
}

void resetSpeed(MPVEngine& engine) { engine.setSpeed(1); }

bool togglePause(MPVEngine& engine) {
    // Seek before unpausing: at the end there is nothing left to play.
    if (engine.flagProperty("eof-reached").value_or(false)) {
        seekQuietly(engine, 0, "absolute+exact");
        engine.pause(false);
        return false;
    }
    bool paused = !engine.flagProperty("pause").value_or(false);
    engine.pause(paused);
    return paused;
}

}  // namespace orlen::QuickPlayerControls
