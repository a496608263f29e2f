#pragma once
// A settings pane's form: its sections, one under the other. In the rows and
// tidy looks the sections are grouped rows and the form adds no padding of
// its own; the dense look is the plain columns look, padded by 20 on all four
// sides.
#include <vector>

#include <gtkmm/box.h>

#include "Settings/SettingsContext.hpp"

namespace orlen {

class DensityForm : public Gtk::Box {
public:
    static constexpr int densePadding = 20;
    static constexpr int groupedSpacing = 18;
    static constexpr int denseSpacing = 12;

    // `sections` are managed widgets (usually DSections), in order.
    DensityForm(const SettingsContext& context, const std::vector<Gtk::Widget*>& sections);

    // Adds one more section at the end.
    void add(Gtk::Widget& section);
    // The box the sections are in (inset by the padding in the dense look).
    Gtk::Box& content() { return content_; }

private:
    Gtk::Box content_;
};

}  // namespace orlen
