#include "ComingSoonScreen/CSFirstFit.hpp"

#include <algorithm>

namespace orlen {

CSFirstFit::CSFirstFit(std::function<void(Gtk::Widget&)> shown) : shown_(std::move(shown)) {
    set_overflow(Gtk::Overflow::HIDDEN);
}

CSFirstFit::~CSFirstFit() {
    for (auto* c : children_) c->unparent();
}

void CSFirstFit::append(Gtk::Widget& child) {
    child.set_parent(*this);
    children_.push_back(&child);
    queue_resize();
}

Gtk::SizeRequestMode CSFirstFit::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

int CSFirstFit::naturalHeight(const Gtk::Widget& child, int width) const {
    int min = 0, nat = 0, mb = -1, nb = -1;
    child.measure(Gtk::Orientation::VERTICAL, width, min, nat, mb, nb);
    return nat;
}

std::size_t CSFirstFit::choose(int width, int height) const {
    for (std::size_t i = 0; i + 1 < children_.size(); ++i)
        if (naturalHeight(*children_[i], width) <= height) return i;
    return children_.empty() ? 0 : children_.size() - 1;
}

void CSFirstFit::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                               int& minimum_baseline, int& natural_baseline) const {
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
    if (children_.empty()) return;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        for (auto* c : children_) {
            int mn = 0, nt = 0, mb = -1, nb = -1;
            c->measure(orientation, -1, mn, nt, mb, nb);
            minimum = std::max(minimum, mn);
            natural = std::max(natural, nt);
        }
        return;
    }
    int mn = 0, nt = 0, mb = -1, nb = -1;
    children_.back()->measure(orientation, for_size, mn, nt, mb, nb);
    minimum = mn;
    natural = std::max(mn, naturalHeight(*children_.front(), for_size));
}

void CSFirstFit::size_allocate_vfunc(int width, int height, int baseline) {
    (void)baseline;
    if (children_.empty()) return;
    const std::size_t pick = choose(width, height);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        const bool on = i == pick;
        children_[i]->set_child_visible(on);
        if (on) children_[i]->size_allocate(Gdk::Rectangle(0, 0, width, height), -1);
    }
    if (current_ != int(pick)) {
        current_ = int(pick);
        if (shown_) shown_(*children_[pick]);
    }
}

void CSFirstFit::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (current_ >= 0 && std::size_t(current_) < children_.size()) snapshot_child(*children_[current_], snapshot);
}

}  // namespace orlen
