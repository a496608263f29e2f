#pragma once
// The battery guard's two wide notices for the television: the warning card
// (plug in while the battery is still above the sleep level) and the floor
// card (the computer sleeps in one minute). One drawing serves the widget on
// screen and the PNG renders. Always drawn in the dark palette.
#include <filesystem>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Snapshot;
}

namespace orlen {

// The outline of a battery (a body with corners of 5 and a 5-wide terminal
// nub with corners of 1.5, 10 tall and centred) in the rectangle given. The
// body is 41.5 wide whatever the rectangle's width.
struct BatteryOutline {
    static qx::QXPath path(const qx::QXRect& r);
};

// The 50 × 24 battery symbol: the outline stroked, and a fill whose width
// follows the charge.
struct BatteryGlyph {
    static constexpr double width = 50, height = 24;
    double fraction = 0;
    RGB color;

    // Width of the fill in points: 5 for an empty (or unreadable) charge, 36
    // above full, else 36 × fraction but at least 5.
    static double fillWidth(double fraction);
    // Draws the symbol with its top-left corner at `origin`.
    void draw(Gtk::Snapshot& s, qx::QXPoint origin) const;
};

struct BatteryCard {
    static constexpr double width = 540, height = 100;

    int percent = 0;
    int floor = 0;
    bool atFloor = false;
    bool preview = false;
    const Palette* p = &Palette::dark();

    std::string title() const;
    std::string detail() const;
    std::string percentText() const;
    bool operator==(const BatteryCard&) const = default;
    // What the card says, for accessibility.
    std::string spoken() const;

    // Draws the card at (0, 0), 540 × 100.
    void draw(Gtk::Snapshot& s) const;
    // The card as a PNG of `scale` pixels per point (1080 × 200 at 2); the
    // reason when it could not be drawn or written (`rendered` false when it
    // was never drawn).
    std::optional<std::string> writePng(const std::filesystem::path& file, double scale, bool& rendered) const;
};

// The card as a widget: fixed at 540 × 100, never focused and never a target
// of the pointer, announced by its texts.
class BatteryCardView : public Gtk::Widget {
public:
    explicit BatteryCardView(BatteryCard card);
    const BatteryCard& card() const { return card_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    BatteryCard card_;
};

}  // namespace orlen
