/*
 * Two containers that place their children by hand. CSColumns sets cells in a grid whose column
 * count follows the width; CSFit sets children side by side, or stacked once their natural widths
 * no longer fit. In both, measuring and allocating work from the same natural sizes and the same
 * choice of columns or row, so the height asked for matches the height used. Children come in
 * through append(), are kept as bare pointers, and are unparented by release() before the
 * container goes.
 */
#include "ComingSoonScreen/CSColumns.hpp"

#include <algorithm>
#include <cmath>

namespace orlen {

namespace {
// Returns one side of a GTK measurement and drops the baselines. `forSize` is the size across `o`,
// -1 for none; `wantNatural` false gives the minimum instead.
int natural(const Gtk::Widget& w, Gtk::Orientation o, int forSize, bool wantNatural = true) {
    int m = 0, n = 0, mb = -1, nb = -1;
    w.measure(o, forSize, m, n, mb, nb);
    return wantNatural ? n : m;
}
// Unparents the children (when the widget is disposed, and at the latest when it goes).
void release(std::vector<Gtk::Widget*>& children) {
    // The list is emptied as well, so the destructor's call after the destroy handler's finds
    // nothing and no child is unparented twice.
    for (auto* c : children) c->unparent();
    children.clear();
}
}  // namespace

CSColumns::CSColumns(double minColumn, double spacing)
    : Glib::ObjectBase("OrlenCSColumns"), min_(minColumn), spacing_(spacing) {
    // Lays out its columns; what they hold is read.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    // Disposal can come before the C++ destructor, and GTK expects a widget's children to be
    // unparented by the time it is finalized.
    signal_destroy().connect([this] { release(cells_); });
}

CSColumns::~CSColumns() { release(cells_); }

void CSColumns::append(Gtk::Widget& cell) {
    // The parent link holds the cell in the widget tree; cells_ only notes the order.
    cell.set_parent(*this);
    cells_.push_back(&cell);
    queue_resize();
}

int CSColumns::columnsFor(double width, double minColumn, double spacing) {
    if (width < minColumn) return 1;
    // The spacing is added to the width because n columns have n - 1 gaps. With columns of 240 and
    // spacing 12, 492 holds (492 + 12) / 252 = 2 columns, and 491 still holds one.
    return std::max(1, int(std::floor((width + spacing) / (minColumn + spacing))));
}

Gtk::SizeRequestMode CSColumns::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

std::vector<int> CSColumns::rowHeights(int width, int columns, bool wantNatural) const {
    const int colWidth = std::max(1, int((width - spacing_ * (columns - 1)) / columns));
    std::vector<int> heights;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // The first cell opens a row too, so back() has an element to read. Five cells in two
        // columns give three heights.
        if (i % columns == 0) heights.push_back(0);
        heights.back() = std::max(heights.back(), natural(*cells_[i], Gtk::Orientation::VERTICAL, colWidth, wantNatural));
    }
    return heights;
}

void CSColumns::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural_,
                              int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Any width down to one cell's minimum: below the column width the
        // grid is one column.
        int widest = 0;
        for (auto* c : cells_) widest = std::max(widest, natural(*c, orientation, -1, false));
        minimum = widest;
        natural_ = std::max(widest, int(min_));
        return;
    }
    // Without a width the height is that of a single column at the minimum column width.
    const int width = for_size < 0 ? int(min_) : for_size;
    const int cols = columnsFor(width, min_, spacing_);
    auto heights = rowHeights(width, cols, true);
    int total = 0;
    for (int h : heights) total += h;
    // The size is unsigned, so without the check an empty grid would wrap at 0 - 1. Rows of 100,
    // 120 and 80 with spacing 12 make 324.
    if (!heights.empty()) total += int(spacing_ * double(heights.size() - 1));
    minimum = natural_ = total;
}

void CSColumns::size_allocate_vfunc(int width, int, int) {
    columns_ = columnsFor(width, min_, spacing_);
    // Kept fractional for the x positions, so rounding does not add up across a row; the cells get
    // the whole part, as rowHeights() measures them.
    const double colWidth = (width - spacing_ * (columns_ - 1)) / columns_;
    auto heights = rowHeights(width, columns_, true);
    double y = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const std::size_t row = i / columns_, col = i % columns_;
        // Moves down only at a row's first cell, by the height of the row just finished.
        if (col == 0 && row > 0) y += heights[row - 1] + spacing_;
        const int x = int(std::round(col * (colWidth + spacing_)));
        const int h = natural(*cells_[i], Gtk::Orientation::VERTICAL, int(colWidth));
        cells_[i]->size_allocate(Gtk::Allocation(x, int(y), int(colWidth), h), -1);
    }
}

CSFit::CSFit(double spacing) : Glib::ObjectBase("OrlenCSFit"), spacing_(spacing) {
    // Lays out its children; what they hold is read.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    signal_destroy().connect([this] { release(children_); });
}

CSFit::~CSFit() { release(children_); }

void CSFit::append(Gtk::Widget& child) {
    child.set_parent(*this);
    children_.push_back(&child);
    queue_resize();
}

int CSFit::rowWidth() const {
    int total = 0;
    for (auto* c : children_) total += natural(*c, Gtk::Orientation::HORIZONTAL, -1);
    if (!children_.empty()) total += int(spacing_ * double(children_.size() - 1));
    return total;
}

bool CSFit::fits(int width) const { return rowWidth() <= width; }

Gtk::SizeRequestMode CSFit::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSFit::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural_,
                          int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int widest = 0;
        // The minimum is the widest child's natural width, so the stack is not asked to squeeze a
        // child.
        for (auto* c : children_) widest = std::max(widest, natural(*c, orientation, -1));
        minimum = widest;
        natural_ = rowWidth();
        return;
    }
    // An unknown width counts as a row, matching the natural width reported above.
    const bool row = for_size < 0 || fits(for_size);
    int total = 0;
    for (auto* c : children_) {
        // Heights are taken without a width, in a row as in a column, and size_allocate_vfunc()
        // takes them the same way.
        const int h = natural(*c, orientation, -1);
        total = row ? std::max(total, h) : total + h;
    }
    if (!row && !children_.empty()) total += int(spacing_ * double(children_.size() - 1));
    minimum = natural_ = total;
}

void CSFit::size_allocate_vfunc(int width, int height, int) {
    // Decided again from the width really given, which may differ from those measured; inRow()
    // reports this result.
    inRow_ = fits(width);
    int x = 0, y = 0;
    for (auto* c : children_) {
        const int w = natural(*c, Gtk::Orientation::HORIZONTAL, -1);
        const int h = natural(*c, Gtk::Orientation::VERTICAL, -1);
        if (inRow_) {
            // In a row each child is centred on the height: one of 20 in a row of 30 starts at 5.
            c->size_allocate(Gtk::Allocation(x, (height - h) / 2, w, h), -1);
            x += w + int(spacing_);
        } else {
            c->size_allocate(Gtk::Allocation(0, y, std::min(w, width), h), -1);
            y += h + int(spacing_);
        }
    }
}

}  // namespace orlen
