#pragma once
// A thin horizontal slider for a level from 0 to 1 (the overlay's volume):
// a 4-point track, the level from the leading edge and an 11-point knob on
// it, vertically centred; the whole rectangle it is given takes the pointer.
// A press or drag sets the level to the pointer's x over the width (at least
// 1 point), held to 0...1, on every change including the first touch; the
// release does nothing more. Values outside 0...1 are drawn as 0 or 1.
// Main thread only.
#include <functional>

#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

namespace orlen {

class QuickLevelSlider : public Gtk::Widget {
public:
    static constexpr double trackThickness = 4;
    static constexpr double knobSize = 11;

    // `read` gives the bound value; `write` receives each new one.
    QuickLevelSlider(std::function<double()> read, std::function<void(double)> write);
    // The level a pointer at `x` sets on a slider `width` wide.
    static double levelAt(double x, double width);
    // The drawn level of a bound value.
    static double drawnLevel(double value);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void dragTo(double x);
    std::function<double()> read_;
    std::function<void(double)> write_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
};

}  // namespace orlen
