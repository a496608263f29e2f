#pragma once
// The small drawing of the clamshell window: a laptop shut on battery with
// its cable and a television, dark (`problem`) or playing (`allowed`), or the
// four events that turn the lid hold back off (`offRamps`). Shapes in greys
// that follow the colour scheme, the palette's accent for the lit screen and
// the off-ramp symbols. The whole drawing is one image for assistive
// technology, with one label per mode; its inner texts are not read one by
// one. Main loop only.
#include <string>
#include <vector>

#include <gtkmm.h>

#include "Platform/Appearance.hpp"

namespace orlen {

class ClamshellDiagram : public Gtk::Box {
public:
    enum class Mode { problem, allowed, offRamps };

    struct OffRamp {
        std::string symbol;
        std::string text;
        bool operator==(const OffRamp&) const = default;
    };
    // The four, in order; the battery one names the guard's floor.
    static std::vector<OffRamp> offRamps(int floorPercent);
    static const char* accessibleLabel(Mode mode);
    // The line under a drawing; empty for the off-ramps.
    static const char* caption(Mode mode);

    // The row's size in points: laptop 112, cable 30, television 150, 22 apart.
    static constexpr double rowWidth = 336;

    // One grey's white level in the light and the dark scheme.
    struct Level {
        double light, dark;
        double in(bool dark_) const { return dark_ ? dark : light; }
    };
    static constexpr Level laptopFill{0.8, 0.3};
    static constexpr Level outline{0.42, 0.62};
    static constexpr Level batteryLabel{0.38, 0.66};
    static constexpr Level darkScreen{0.55, 0.16};
    static constexpr Level text{0.16, 0.88};

    ClamshellDiagram(Mode mode, Appearance& appearance, int floorPercent = 10);
    ~ClamshellDiagram() override;

    Mode mode() const { return mode_; }

    // The television, 150 × 93 at the origin: the screen lit in `accent` with
    // a play symbol, or dark and empty, over its stand.
    static void drawTelevision(Gtk::Snapshot& snapshot, bool lit, bool dark, const Gdk::RGBA& accent);
    // The shut laptop's lid and base, 112 × 19 at the origin.
    static void drawLaptop(Gtk::Snapshot& snapshot, bool dark);

private:
    void rebuild();

    Mode mode_;
    Appearance& appearance_;
    int floor_;
    sigc::connection appearanceChanged_;
};

}  // namespace orlen
