#pragma once
// The small status dot of the library panes: a filled circle 7 × 7 in one of
// the palette's colours, picked from the scheme in force each time it draws,
// so it follows a switch between light and dark. Main thread only.
#include <functional>

#include <gtkmm/drawingarea.h>

#include "MediaShell/Palette.hpp"

namespace orlen {

class Appearance;

class StatusDot : public Gtk::DrawingArea {
public:
    static constexpr int side = 7;
    // Which of the palette's colours the dot takes.
    using Pick = RGB Palette::*;

    StatusDot(Appearance& appearance, Pick colour);

    void setColour(Pick colour);
    Pick colour() const { return colour_; }
    // The colour as it draws now.
    RGB shown() const;

private:
    Appearance& appearance_;
    Pick colour_;
};

}  // namespace orlen
