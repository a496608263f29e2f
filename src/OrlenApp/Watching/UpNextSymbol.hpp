#pragma once
// One of the application's symbols ("heart", "sparkles.tv") drawn in one
// colour at a fixed size, as a widget the Up Next row can lay out.
#include <string>

#include <gtkmm/widget.h>

#include "MediaShell/RGB.hpp"

typedef struct _cairo cairo_t;

namespace orlen {

// A rectangle with its corners rounded at `radius`, as the current path.
void upNextRoundedPath(cairo_t* cr, double x, double y, double width, double height, double radius);

class UpNextSymbol : public Gtk::Widget {
public:
    UpNextSymbol(std::string name, double size, const RGB& color);
    const std::string& symbol() const { return name_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minBaseline,
                       int& natBaseline) const override;

private:
    std::string name_;
    double size_;
    RGB color_;
};

}  // namespace orlen
