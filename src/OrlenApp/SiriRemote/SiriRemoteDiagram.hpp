#pragma once
// An Apple TV remote drawn flat (clickpad, power, four round buttons and the
// long volume rocker) beside a legend. In `hold` mode the two buttons held to
// pair it, Back and Volume Up, are lit in the accent colour; in `map` mode the
// buttons that drive Orlen are lit and the legend says what each does. The
// whole diagram is one image for assistive technology, labelled per mode; the
// legend texts are not read one by one. Main loop only.
#include <gtkmm.h>

#include "Platform/Appearance.hpp"

namespace orlen {

class SiriRemoteDiagram : public Gtk::Box {
public:
    enum class Mode { hold, map };

    static constexpr double drawingWidth = 78;
    static constexpr double drawingHeight = 236;
    static constexpr const char* mapLabel =
        "What the Siri Remote does in Orlen: the clickpad edges move the selection, pressing the clickpad centre "
        "opens what is selected, Back goes back a step, the TV button returns to Orlen's home screen. Play, pause "
        "and volume stay with the computer.";
    static constexpr const char* holdLabel =
        "Siri Remote: hold Back, below the clickpad on the left, and Volume Up, the top of the long button on the "
        "right, for 5 seconds.";

    SiriRemoteDiagram(Mode mode, Appearance& appearance);
    ~SiriRemoteDiagram() override;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    static const char* accessibleLabel(Mode mode) { return mode == Mode::map ? mapLabel : holdLabel; }

    // Every layer of the remote, back to front, in a 78 × 236 frame at the origin.
    static void drawRemote(Gtk::Snapshot& snapshot, Mode mode, bool dark, const Gdk::RGBA& accent);

private:
    class Drawing;
    void rebuild();

    Mode mode_;
    Appearance& appearance_;
    Drawing* drawing_ = nullptr;
    Gtk::Box* legend_ = nullptr;
    Gtk::Widget* legendHolder_ = nullptr;  // holds legend_
    sigc::connection appearanceChanged_;
};

}  // namespace orlen
