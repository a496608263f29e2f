#pragma once
// The Quick Player's basic controls: exact seeks, stepped speed and pause that
// starts over at the end. They never throw: failed seeks are dropped.
#include "MediaEngine/MPVEngine.hpp"

namespace orlen::QuickPlayerControls {

inline constexpr double speedMin = 0.25;
inline constexpr double speedMax = 4;

void seekRelative(MPVEngine& engine, double seconds);
void seekAbsolute(MPVEngine& engine, double seconds);
// `speed` plus `step`, rounded to hundredths, clamped to speedMin...speedMax;
// speedMin when the sum is not a number.
double nextSpeed(double speed, double step);
double stepSpeed(MPVEngine& engine, double step);
void resetSpeed(MPVEngine& engine);
// The new paused state; at the end of a file, seeks to its start and plays.
bool togglePause(MPVEngine& engine);

}  // namespace orlen::QuickPlayerControls
