/*
 * Places a week's visible cells side by side at equal widths, with a fixed gap between them.
 * Measuring and allocating both filter out hidden cells and then call shares, so a cell's height
 * is asked at the width it will get. The two filters must stay alike, or heights would be measured
 * for other widths than those allocated.
 */
#include "ComingSoonScreen/CSWeekRow.hpp"

#include <algorithm>

#include "ComingSoonScreen/CSShape.hpp"

namespace orlen {

CSWeekRow::CSWeekRow(int spacing) : Glib::ObjectBase("OrlenCSWeekRow"), spacing_(spacing) {
    // Lays out the week's days; what they hold is read.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
}

CSWeekRow::~CSWeekRow() = default;

// Cells are held by plain pointer, so the list is emptied once they are unparented; a second call
// finds nothing to do.
void CSWeekRow::release() {
    for (auto* c : cells_) c->unparent();
    cells_.clear();
}

void CSWeekRow::append(Gtk::Widget& cell) {
    cell.set_parent(*this);
    cells_.push_back(&cell);
    queue_resize();
}

// For 100 wide, gaps of 4 and 7 cells, the room is 100 - 24 = 76: 10 each with 6 over, so six
// cells get 11 and the last 10. When the gaps alone exceed the width each cell gets 0, and a count
// of 0 returns before the division.
std::vector<int> CSWeekRow::shares(int width, int spacing, int count) {
    std::vector<int> out;
    if (count <= 0) return out;
    const int room = std::max(0, width - (count - 1) * spacing);
    int extra = room % count;
    for (int i = 0; i < count; ++i) out.push_back(room / count + (extra-- > 0 ? 1 : 0));
    return out;
}

Gtk::SizeRequestMode CSWeekRow::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSWeekRow::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                              int& minimum_baseline, int& natural_baseline) const {
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
    std::vector<Gtk::Widget*> shown;
    for (auto* c : cells_)
        if (c->get_visible()) shown.push_back(c);
    // With no visible cell, n - 1 would make the gaps negative, so the sizes stay 0.
    if (shown.empty()) return;
    const int n = int(shown.size());
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // As wide as the widest cell times the cells, with the gaps.
        int widestMin = 0, widestNat = 0;
        for (auto* c : shown) {
            int mn = 0, nt = 0, mb = -1, nb = -1;
            c->measure(orientation, -1, mn, nt, mb, nb);
            widestMin = std::max(widestMin, mn);
            widestNat = std::max(widestNat, nt);
        }
        minimum = widestMin * n + spacing_ * (n - 1);
        natural = widestNat * n + spacing_ * (n - 1);
        return;
    }
    // As high as the highest cell at its share of the width.
    std::vector<int> widths(shown.size(), -1);
    // Without a width the cells keep -1 and are measured unconstrained.
    if (for_size >= 0) widths = shares(for_size, spacing_, n);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        int mn = 0, nt = 0, mb = -1, nb = -1;
        shown[i]->measure(orientation, widths[i], mn, nt, mb, nb);
        minimum = std::max(minimum, mn);
        natural = std::max(natural, nt);
    }
}

void CSWeekRow::size_allocate_vfunc(int width, int height, int) {
    std::vector<Gtk::Widget*> shown;
    for (auto* c : cells_)
        if (c->get_visible()) shown.push_back(c);
    const auto widths = shares(width, spacing_, int(shown.size()));
    int x = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int w = widths[i];
        shown[i]->size_allocate(Gdk::Rectangle(CSShape::mirrored(*this, x, w, width), 0, w, height), -1);
        // x advances from the leading edge in either text direction; only the rectangle is
        // mirrored.
        x += w + spacing_;
    }
}

void CSWeekRow::compute_expand_vfunc(bool& hexpand, bool& vexpand) {
    hexpand = vexpand = false;
    // Starts from false on each call, so a row without cells does not expand.
    for (auto* c : cells_) {
        hexpand = hexpand || c->compute_expand(Gtk::Orientation::HORIZONTAL);
        vexpand = vexpand || c->compute_expand(Gtk::Orientation::VERTICAL);
    }
}

}  // namespace orlen
