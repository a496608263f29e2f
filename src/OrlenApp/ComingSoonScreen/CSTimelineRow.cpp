/*
 * Lays out one label and a run of cells as a single height-for-width row. Measuring and allocating
 * both take their widths from labelWidth and cellWidths, so the height asked for is worked out at
 * the same widths the children are later given. Once release has run, label_ is null and both
 * layout methods return early.
 */
#include "ComingSoonScreen/CSTimelineRow.hpp"

#include <algorithm>

#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSWeekRow.hpp"

namespace orlen {

CSTimelineRow::CSTimelineRow(Gtk::Widget& label) : Glib::ObjectBase("OrlenCSTimelineRow"), label_(&label) {
    // The lane's caption and tiles, read in order.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    label_->set_parent(*this);
    set_hexpand(true);
}

CSTimelineRow::~CSTimelineRow() = default;

// Clearing the list and nulling label_ makes a second call do nothing.
void CSTimelineRow::release() {
    for (auto* c : cells_) c->unparent();
    cells_.clear();
    if (label_) label_->unparent();
    label_ = nullptr;
}

void CSTimelineRow::append(Gtk::Widget& cell) {
    cell.set_parent(*this);
    cells_.push_back(&cell);
    queue_resize();
}

// The label's natural width, not its least. It reads label_ unchecked, so it must not be called
// after release.
int CSTimelineRow::labelWidth() const {
    int m = 0, n = 0, mb = -1, nb = -1;
    label_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, mb, nb);
    return n;
}

// A row 110 wide with a label of 30 leaves 80 for 7 cells: 11 each and 3 over, so 12, 12, 12, 11,
// 11, 11, 11. A label wider than the row leaves the cells 0.
std::vector<int> CSTimelineRow::cellWidths(int width) const {
    // The rest shared out as a week's cells share theirs, with no gaps.
    return CSWeekRow::shares(std::max(0, width - labelWidth()), 0, int(cells_.size()));
}

Gtk::SizeRequestMode CSTimelineRow::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSTimelineRow::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                  int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    minimum = natural = 0;
    if (!label_) return;  // released
    int m = 0, n = 0, mb = -1, nb = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The label beside the widest cell's width times the cells.
        int cellMin = 0, cellNat = 0;
        for (auto* c : cells_) {
            c->measure(orientation, -1, m, n, mb, nb);
            cellMin = std::max(cellMin, m);
            cellNat = std::max(cellNat, n);
        }
        label_->measure(orientation, -1, m, n, mb, nb);
        // Cells come out equal, so the widest sets the price for all: a label of 40 with cells
        // asking 20 and 30 asks 40 + 2 * 30 = 100.
        minimum = m + cellMin * int(cells_.size());
        natural = n + cellNat * int(cells_.size());
        return;
    }
    // The tallest of the label and the cells at their widths.
    label_->measure(orientation, for_size < 0 ? -1 : labelWidth(), minimum, natural, mb, nb);
    const auto widths = for_size < 0 ? std::vector<int>(cells_.size(), -1) : cellWidths(for_size);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i]->measure(orientation, widths[i], m, n, mb, nb);
        minimum = std::max(minimum, m);
        natural = std::max(natural, n);
    }
}

void CSTimelineRow::size_allocate_vfunc(int width, int height, int) {
    if (!label_) return;
    const int label = labelWidth();
    label_->size_allocate(Gdk::Rectangle(CSShape::mirrored(*this, 0, label, width), 0, label, height), -1);
    const auto widths = cellWidths(width);
    // x counts from the leading edge; mirrored turns it into the real position for the text
    // direction.
    int x = label;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i]->size_allocate(Gdk::Rectangle(CSShape::mirrored(*this, x, widths[i], width), 0, widths[i], height), -1);
        x += widths[i];
    }
}

}  // namespace orlen
