#pragma once
// One of the application's symbols in the composer: `size` in a square frame,
// in one colour, optionally on a filled disc that fills the frame, and drawn
// at a scale about its centre and an opacity (the thank-you seal grows in).
#include <optional>
#include <string>

#include <gdk/gdk.h>
#include <gtkmm/widget.h>

#include "MediaShell/RGB.hpp"

namespace orlen {

class FeedbackSymbol : public Gtk::Widget {
public:
    FeedbackSymbol(std::string name, double size, double frame);

    void setName(std::string name);
    const std::string& name() const { return name_; }
    void setColor(RGB color);
    // A disc of `color` at `opacity` behind the symbol; none draws none.
    void setDisc(std::optional<GdkRGBA> disc);
    void setScale(double scale, double opacity);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string name_;
    double size_;
    double frame_;
    RGB color_;
    std::optional<GdkRGBA> disc_;
    double scale_ = 1;
    double opacity_ = 1;
};

}  // namespace orlen
