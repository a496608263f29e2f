#pragma once
// Horizontal scrubbing with two fingers on a touchpad. Only precise scrolls
// seek: a mouse wheel's clicks never do. GTK reports precise scrolls in
// surface units (Wayland, and X11 with smooth scrolling), while on X11 a
// touchpad's scrolls come in wheel units; libinput's default turns one wheel
// unit into 15 points, so those are scaled by 15.
#include <optional>

namespace orlen::QuickScrub {

enum class Unit { wheel, surface };
enum class Source { mouse, touchpad, other };

inline constexpr double pointsPerWheelUnit = 15;

struct Delta {
    double dx = 0, dy = 0;  // points
};

// The scroll in points when it is a precise one; none for a mouse wheel (or
// any other wheel-unit scroll that is not a touchpad's).
std::optional<Delta> precise(Unit unit, Source source, double dx, double dy);

// The relative seek a precise scroll asks for, in seconds: a mostly
// horizontal scroll (|dx| > 1.5 |dy|) of more than half a point seeks by
// -dx / 4; anything else does not seek.
std::optional<double> seekFor(const Delta& delta);

}  // namespace orlen::QuickScrub
