#pragma once
// A month grid's week: its cells side by side, all of one width (the width
// less the gaps shared out equally, the first ones a pixel wider when it
// does not divide), each as high as the row, right to left mirrored; placed
// as a homogeneous box places them. Unlike the box it never asks a cell how
// wide it would be at the row's height: the cells take their share whatever
// they ask, and that question made every cell measure all of its chips at
// each height it offered them.
#include <vector>

#include <gtkmm/widget.h>

#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class CSWeekRow : public Gtk::Widget {
public:
    explicit CSWeekRow(int spacing);
    ~CSWeekRow() override;
    void append(Gtk::Widget& cell);
    int spacing() const { return spacing_; }
    // The width of each of `count` cells in `width`, in order.
    static std::vector<int> shares(int width, int spacing, int count);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    // Expands as any of its cells does (as a box does).
    void compute_expand_vfunc(bool& hexpand, bool& vexpand) override;

private:
    void release();
    std::vector<Gtk::Widget*> cells_;
    int spacing_;
    qx::QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

}  // namespace orlen
