#pragma once
// One row of the poster timeline's table: its lane label at the leading
// edge, as wide as it asks, and the day cells sharing the rest evenly (the
// first cells a pixel wider when it does not divide), each as tall as the
// row. Placed as a box of the label beside a homogeneous box of the cells
// placed them, without the boxes' measures of each cell's width for the
// row's height: the cells' widths do not depend on it, and each such
// measure also asked every tile its height at no width, laying its texts
// out anew. Main thread only.
#include <vector>

#include <gtkmm/widget.h>

#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class CSTimelineRow : public Gtk::Widget {
public:
    explicit CSTimelineRow(Gtk::Widget& label);
    ~CSTimelineRow() override;

    void append(Gtk::Widget& cell);
    // The cells' widths in a row `width` wide, in their order.
    std::vector<int> cellWidths(int width) const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int labelWidth() const;
    void release();

    Gtk::Widget* label_;  // none once released
    std::vector<Gtk::Widget*> cells_;
    qx::QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

}  // namespace orlen
