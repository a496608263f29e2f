#include "ComingSoonScreen/CSLazyColumn.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include <glibmm/main.h>

#include "ComingSoonScreen/CSColumns.hpp"

namespace orlen {

CSLazyColumn::CSLazyColumn(std::chrono::microseconds turnShare)
    : Glib::ObjectBase("OrlenCSLazyColumn"), turnShare_(turnShare) {
    // The page's rows, read in order.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    signal_destroy().connect([this] { release(); });
}

CSLazyColumn::~CSLazyColumn() {
    moved_.disconnect();
    ahead_.disconnect();
    release();
}

void CSLazyColumn::release() {
    if (nextFrame_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), std::exchange(nextFrame_, 0));
    pending_.reset();
    for (auto* w : made_)
        if (w) w->unparent();
    made_.clear();
}

void CSLazyColumn::setAdjustment(Glib::RefPtr<Gtk::Adjustment> vertical) {
    moved_.disconnect();
    vertical_ = std::move(vertical);
    // A resize rather than an allocation alone: rows made on the move must
    // find every container above the column being placed (CSScrollSpan).
    if (vertical_) moved_ = vertical_->signal_value_changed().connect([this] { queue_resize(); });
}

void CSLazyColumn::setColumns(double minColumn, double spacing) {
    minColumn_ = minColumn;
    spacing_ = spacing;
    queue_resize();
}

int CSLazyColumn::columnsAt(int width) const {
    return minColumn_ > 0 ? CSColumns::columnsFor(width, minColumn_, spacing_) : 1;
}

int CSLazyColumn::cellWidth(int width, int columns) const {
    return std::max(1, int((width - spacing_ * (columns - 1)) / columns));
}

void CSLazyColumn::setRows(std::vector<CSRow> rows) {
    release();
    rows_ = std::move(rows);
    made_.assign(rows_.size(), nullptr);
    ahead_.disconnect();
    near_.reset();
    queue_resize();
}

void CSLazyColumn::reachAhead() {
    if ((!near_ && !pending_) || ahead_.connected()) return;
    // An idle turn comes after the frame being drawn, while the display
    // waits for the next.
    ahead_ = Glib::signal_idle().connect(
        [this] {
            makeNear();
            return false;
        },
        Glib::PRIORITY_DEFAULT_IDLE);
}

void CSLazyColumn::makeNear() {
    // Steps one after another while they take little; a costly one ends the
    // turn, and the rest wait for the turn after the next frame.
    const auto start = std::chrono::steady_clock::now();
    while (stepAhead())
        if (std::chrono::steady_clock::now() - start >= turnShare_) break;
    if (pending_ && !nextFrame_ && get_mapped())
        nextFrame_ = gtk_widget_add_tick_callback(
            GTK_WIDGET(gobj()),
            +[](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
                auto* column = static_cast<CSLazyColumn*>(self);
                column->nextFrame_ = 0;
                column->reachAhead();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
}

bool CSLazyColumn::stepAhead() {
    if (pending_) {
        finish(*pending_, true);
        return true;
    }
    // The nearest row waiting, one a turn at most.
    if (!near_) return false;
    const std::size_t i = *std::exchange(near_, std::nullopt);
    if (i >= rows_.size() || made_[i] || !rows_[i].make) return false;
    Gtk::Widget* w = rows_[i].make();
    if (!w) return false;
    // Unshown until a turn after the next frame: nothing of it is mapped or
    // drawn before.
    w->set_child_visible(false);
    Gtk::Widget* before = nullptr;
    for (std::size_t j = i; j-- > 0 && !before;) before = made_[j];
    if (before)
        w->insert_after(*this, *before);
    else
        w->insert_at_start(*this);
    made_[i] = w;
    pending_ = i;
    // Measured now at the width it will have (its styles found with it) and
    // placed where the last layout put its place: it stands placed from the
    // start, and the frames that place it find its sizes known.
    place(i);
    return true;
}

void CSLazyColumn::place(std::size_t i) {
    if (cellWidth_ <= 0 || i >= places_.size()) return;
    Gtk::Widget* w = made_[i];
    int m = 0, n = 0, mb = -1, nb = -1;
    w->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, mb, nb);
    w->measure(Gtk::Orientation::VERTICAL, cellWidth_, m, n, mb, nb);
    w->size_allocate(Gtk::Allocation(places_[i].first, places_[i].second, cellWidth_, n), -1);
}

void CSLazyColumn::finish(std::size_t i, bool betweenFrames) {
    pending_.reset();
    Gtk::Widget* w = made_[i];
    w->set_child_visible(true);
    // What the column shows is learnt again at its next drawing.
    queue_draw();
    if (!betweenFrames) return;  // the layout under way places it
    // Placed again where the last layout put its place (the same place
    // unless a layout came between), and drawn once, so that the frame that
    // first shows it draws what the toolkit kept of that drawing.
    place(i);
    if (w->get_mapped()) {
        GtkSnapshot* drawing = gtk_snapshot_new();
        gtk_widget_snapshot_child(gobj(), w->gobj(), drawing);
        if (GskRenderNode* node = gtk_snapshot_free_to_node(drawing)) gsk_render_node_unref(node);
    }
    // Its height may differ from its estimate.
    queue_resize();
}

int CSLazyColumn::madeCount() const {
    return int(std::count_if(made_.begin(), made_.end(), [](Gtk::Widget* w) { return w != nullptr; }));
}

Gtk::SizeRequestMode CSLazyColumn::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

int CSLazyColumn::rowHeight(std::size_t i, int width) const {
    const CSRow& row = rows_[i];
    if (Gtk::Widget* w = made_[i]; w && !waiting(i)) {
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
        for (std::size_t i = 0; i < made_.size(); ++i)
            if (Gtk::Widget* w = made_[i]; w && !waiting(i)) {
                int m = 0, n = 0, mb = -1, nb = -1;
                w->measure(orientation, -1, m, n, mb, nb);
                widest = std::max(widest, m);
            }
        minimum = widest;
        natural = std::max(widest, minColumn_ > 0 ? int(minColumn_) : 800);
        return;
    }
    const int width = for_size < 0 ? (minColumn_ > 0 ? int(minColumn_) : 800) : for_size;
    const int columns = columnsAt(width), cell = columns > 1 ? cellWidth(width, columns) : width;
    int total = 0;
    for (std::size_t line = 0; line * columns < rows_.size(); ++line) {
        int tallest = 0;
        for (std::size_t i = line * columns; i < std::min(rows_.size(), (line + 1) * columns); ++i)
            tallest = std::max(tallest, rowHeight(i, cell));
        total += tallest + (line > 0 ? int(spacing_) : 0);
    }
    minimum = natural = total;
}

void CSLazyColumn::size_allocate_vfunc(int width, int, int) {
    double top = 0, page = 1080;
    std::optional<std::pair<double, double>> seen;  // what the view shows; none: all of it
    if (vertical_) {
        top = vertical_->get_value();
        if (vertical_->get_page_size() > 0) {
            page = vertical_->get_page_size();
            seen = std::pair{top, top + page};
        }
    } else if (const auto span = span_.of(*this)) {
        top = span->first;
        page = span->second - span->first;
        seen = span;
    } else {
        page = std::numeric_limits<double>::infinity();  // no view: all of it shows
    }
    columns_ = columnsAt(width);
    const int cell = columns_ > 1 ? cellWidth(width, columns_) : width;
    const double step = columns_ > 1 ? (width - spacing_ * (columns_ - 1)) / columns_ + spacing_ : 0;
    const std::size_t per = std::size_t(columns_);
    cellWidth_ = cell;
    places_.assign(rows_.size(), {0, 0});
    bool grew = false;
    Gtk::Widget* before = nullptr;
    near_.reset();
    double nearest = std::numeric_limits<double>::infinity();
    int y = 0;
    for (std::size_t first = 0; first < rows_.size(); first += per) {
        const std::size_t end = std::min(rows_.size(), first + per);
        auto lineHeight = [&] {
            int tallest = 0;
            for (std::size_t i = first; i < end; ++i) tallest = std::max(tallest, rowHeight(i, cell));
            return tallest;
        };
        if (first > 0) y += int(spacing_);
        int h = lineHeight();
        // Rows in view are made now; those within `ahead` of it on the next
        // idle turns, the nearest first.
        const bool shows = y + h >= top && y <= top + page;
        const bool near = y + h >= top - ahead && y <= top + page + ahead;
        const double away = std::max(top - double(y + h), double(y) - (top + page));
        bool made = false;
        for (std::size_t i = first; i < end; ++i) {
            // One made between frames and not shown yet is ended now.
            if (shows && waiting(i)) {
                finish(i, false);
                made = grew = true;
            }
            if (!made_[i] && near && !shows && rows_[i].make && away < nearest) {
                nearest = away;
                near_ = i;
            }
            if (!made_[i] && shows && rows_[i].make)
                if (Gtk::Widget* w = rows_[i].make()) {
                    // In the rows' order among the children (focus and
                    // reading follow it), whatever order they were made in.
                    if (before)
                        w->insert_after(*this, *before);
                    else
                        w->insert_at_start(*this);
                    made_[i] = w;
                    made = grew = true;
                }
            if (made_[i]) before = made_[i];
        }
        if (made) h = lineHeight();
        for (std::size_t i = first; i < end; ++i) {
            const int x = per > 1 ? int(std::round(double(i - first) * step)) : 0;
            places_[i] = {x, y};
            if (Gtk::Widget* w = made_[i]; w && !waiting(i)) {
                // A grid's cell at its own height at the top of its line.
                const int own = per > 1 ? rowHeight(i, cell) : h;
                w->size_allocate(Gtk::Allocation(x, y, cell, own), -1);
                before = w;
            }
        }
        y += h;
    }
    // What was made may differ from its estimate: the page measures again.
    if (grew) remeasure_.ask();
    reachAhead();
    shown_.view(*this, seen);
}

void CSLazyColumn::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) { shown_.snapshot(*this, snapshot); }

}  // namespace orlen
