#include "ComingSoonScreen/CSLazyColumn.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlen {

CSLazyColumn::CSLazyColumn() : Glib::ObjectBase("OrlenCSLazyColumn") {
    signal_destroy().connect([this] { release(); });
}

CSLazyColumn::~CSLazyColumn() {
    moved_.disconnect();
    release();
}

void CSLazyColumn::release() {
    for (auto* w : made_)
        if (w) w->unparent();
    made_.clear();
}

void CSLazyColumn::setAdjustment(Glib::RefPtr<Gtk::Adjustment> vertical) {
    moved_.disconnect();
    vertical_ = std::move(vertical);
    if (vertical_) moved_ = vertical_->signal_value_changed().connect([this] { queue_allocate(); });
}

void CSLazyColumn::setRows(std::vector<CSRow> rows) {
    release();
    rows_ = std::move(rows);
    made_.assign(rows_.size(), nullptr);
    queue_resize();
}

int CSLazyColumn::madeCount() const {
    return int(std::count_if(made_.begin(), made_.end(), [](Gtk::Widget* w) { return w != nullptr; }));
}

Gtk::SizeRequestMode CSLazyColumn::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

int CSLazyColumn::rowHeight(std::size_t i, int width) const {
    const CSRow& row = rows_[i];
    if (Gtk::Widget* w = made_[i]) {
        int m = 0, n = 0, mb = -1, nb = -1;
        w->measure(Gtk::Orientation::VERTICAL, width, m, n, mb, nb);
        return n;
    }
    return int(std::ceil(row.estimate ? row.estimate(width) : 200));
}

void CSLazyColumn::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                 int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int widest = 0;
        for (auto* w : made_)
            if (w) {
                int m = 0, n = 0, mb = -1, nb = -1;
                w->measure(orientation, -1, m, n, mb, nb);
                widest = std::max(widest, m);
            }
        minimum = widest;
        natural = std::max(widest, 800);
        return;
    }
    const int width = for_size < 0 ? 800 : for_size;
    int total = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) total += rowHeight(i, width);
    minimum = natural = total;
}

void CSLazyColumn::size_allocate_vfunc(int width, int, int) {
    double top = 0, page = 1080;
    if (vertical_) {
        top = vertical_->get_value();
        if (vertical_->get_page_size() > 0) page = vertical_->get_page_size();
    } else if (const auto span = span_.of(*this)) {
        top = span->first;
        page = span->second - span->first;
    } else {
        page = std::numeric_limits<double>::infinity();  // no view: all of it shows
    }
    bool grew = false;
    Gtk::Widget* before = nullptr;
    int y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        int h = rowHeight(i, width);
        const bool near = y + h >= top - ahead && y <= top + page + ahead;
        if (!made_[i] && near && rows_[i].make) {
            if (Gtk::Widget* w = rows_[i].make()) {
                // In the rows' order among the children (focus and reading
                // follow it), whatever order they were made in.
                if (before)
                    w->insert_after(*this, *before);
                else
                    w->insert_at_start(*this);
                made_[i] = w;
                h = rowHeight(i, width);
                grew = true;
            }
        }
        if (Gtk::Widget* w = made_[i]) {
            w->size_allocate(Gtk::Allocation(0, y, width, h), -1);
            before = w;
        }
        y += h;
    }
    // What was made may differ from its estimate: the page measures again.
    if (grew) queue_resize();
}

}  // namespace orlen
