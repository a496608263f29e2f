#include "ComingSoonScreen/CSFirstFit.hpp"

#include <algorithm>

#include <gtkmm/box.h>

namespace orlen {

CSFirstFit::CSFirstFit(std::function<void(Gtk::Widget&)> shown) : shown_(std::move(shown)) {
    set_overflow(Gtk::Overflow::HIDDEN);
    // The toolkit wants the children gone when the widget is disposed, before
    // the C++ object goes.
    signal_destroy().connect([this] { release(); });
}

CSFirstFit::~CSFirstFit() { release(); }

void CSFirstFit::release() {
    for (auto* c : children_)
        if (c) c->unparent();
    children_.clear();
    makers_.clear();
    current_ = -1;
}

void CSFirstFit::append(Gtk::Widget& child) {
    child.set_parent(*this);
    children_.push_back(&child);
    makers_.emplace_back();
    queue_resize();
}

void CSFirstFit::appendLater(std::function<Gtk::Widget*()> make) {
    children_.push_back(nullptr);
    makers_.push_back(std::move(make));
}

Gtk::Widget& CSFirstFit::made(std::size_t i) {
    if (!children_[i]) {
        Gtk::Widget* w = makers_[i] ? makers_[i]() : nullptr;
        if (!w) w = Gtk::make_managed<Gtk::Box>();
        // In the children's order, whatever order they were made in.
        Gtk::Widget* before = nullptr;
        for (std::size_t k = i; k-- > 0;)
            if (children_[k]) {
                before = children_[k];
                break;
            }
        if (before)
            w->insert_after(*this, *before);
        else
            w->insert_at_start(*this);
        w->set_child_visible(false);
        children_[i] = w;
        makers_[i] = nullptr;
    }
    return *children_[i];
}

Gtk::SizeRequestMode CSFirstFit::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

int CSFirstFit::naturalHeight(const Gtk::Widget& child, int width) const {
    int min = 0, nat = 0, mb = -1, nb = -1;
    child.measure(Gtk::Orientation::VERTICAL, width, min, nat, mb, nb);
    return nat;
}

int CSFirstFit::placedHeight(const Gtk::Widget& child, int width, int height) const {
    // At the top, no higher than it asks at this width: what a child aligned
    // to the start gets, without the toolkit's width-for-height measure of
    // the whole child that such an alignment costs.
    int min = 0, nat = 0, mb = -1, nb = -1;
    child.measure(Gtk::Orientation::VERTICAL, width, min, nat, mb, nb);
    return std::min(height, std::max(min, nat));
}

std::size_t CSFirstFit::choose(int width, int height) {
    for (std::size_t i = 0; i + 1 < children_.size(); ++i)
        if (naturalHeight(made(i), width) <= height) return i;
    return children_.empty() ? 0 : children_.size() - 1;
}

void CSFirstFit::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                               int& minimum_baseline, int& natural_baseline) const {
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
    if (children_.empty()) return;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        for (auto* c : children_) {
            if (!c) continue;
            int mn = 0, nt = 0, mb = -1, nb = -1;
            c->measure(orientation, -1, mn, nt, mb, nb);
            minimum = std::max(minimum, mn);
            natural = std::max(natural, nt);
        }
        return;
    }
    if (!children_.front() || !children_.back()) return;  // both are made with the widget
    int mn = 0, nt = 0, mb = -1, nb = -1;
    children_.back()->measure(orientation, for_size, mn, nt, mb, nb);
    minimum = mn;
    natural = std::max(mn, naturalHeight(*children_.front(), for_size));
}

void CSFirstFit::size_allocate_vfunc(int width, int height, int baseline) {
    (void)baseline;
    if (children_.empty()) return;
    const auto unmade = std::count(children_.begin(), children_.end(), nullptr);
    const std::size_t pick = choose(width, height);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!children_[i]) continue;
        const bool on = i == pick;
        children_[i]->set_child_visible(on);
        if (on) children_[i]->size_allocate(Gdk::Rectangle(0, 0, width, placedHeight(*children_[i], width, height)), -1);
    }
    // A child made now enrolled its controls as it was made: the one on
    // screen is heard again so that they are its own.
    const bool madeNow = std::count(children_.begin(), children_.end(), nullptr) != unmade;
    if (current_ != int(pick) || madeNow) {
        current_ = int(pick);
        if (shown_) shown_(*children_[pick]);
    }
    // One made now may ask another width: measured again with it.
    if (madeNow) queue_resize();
}

void CSFirstFit::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (current_ >= 0 && std::size_t(current_) < children_.size()) snapshot_child(*children_[current_], snapshot);
}

}  // namespace orlen
