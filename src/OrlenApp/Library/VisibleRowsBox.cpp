#include "Library/VisibleRowsBox.hpp"

#include <utility>

namespace orlen {

VisibleRowsBox::VisibleRowsBox(Glib::RefPtr<Gtk::Adjustment> vertical)
    : Glib::ObjectBase("OrlenVisibleRowsBox"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      vertical_(std::move(vertical)) {
    // Scrolling moves the box without drawing it again, and which rows
    // show has changed: draw it again.
    if (vertical_) moved_ = vertical_->signal_value_changed().connect([this] { queue_draw(); });
}

VisibleRowsBox::~VisibleRowsBox() { moved_.disconnect(); }

bool VisibleRowsBox::shows(double top, double height, double viewTop, double viewHeight) {
    return top + height > viewTop - bleed && top < viewTop + viewHeight + bleed;
}

void VisibleRowsBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Without a view to go by (no adjustment, or one not laid out yet) every
    // row is drawn.
    const bool limited = vertical_ && vertical_->get_page_size() > 0;
    const double viewTop = limited ? vertical_->get_value() : 0;
    const double viewHeight = limited ? vertical_->get_page_size() : 0;
    drawn_.clear();
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (!child->get_visible()) continue;
        if (limited) {
            const auto at = child->get_allocation();
            if (!shows(at.get_y(), at.get_height(), viewTop, viewHeight)) continue;
        }
        snapshot_child(*child, snapshot);
        drawn_.push_back(child);
    }
}

}  // namespace orlen
