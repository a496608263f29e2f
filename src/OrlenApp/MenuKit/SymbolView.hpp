#pragma once
// One of the app's symbols (QXSymbol) as a widget: `size` square in one colour.
#include <string>

#include <gtkmm/widget.h>

#include "MediaShell/RGB.hpp"

namespace orlen {

class SymbolView : public Gtk::Widget {
public:
    SymbolView(std::string name, double size, RGB color);
    void setColor(RGB color);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string name_;
    double size_;
    RGB color_;
};

}  // namespace orlen
