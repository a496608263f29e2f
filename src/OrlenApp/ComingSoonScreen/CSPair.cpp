/*
 * Measures and allocates two child widgets by one test, fits(), so that the height asked for a
 * width is worked out for the arrangement that width will get. Measuring changes no state;
 * allocation settles the arrangement, stores it in wide_ and calls the callback when it changed.
 * Drawing then follows the visibility flag that the allocation set on the second child.
 */
#include "ComingSoonScreen/CSPair.hpp"

#include <algorithm>
#include <cmath>

namespace orlen {

namespace {
void measureOf(const Gtk::Widget& w, Gtk::Orientation o, int for_size, int& mn, int& nt) {
    int mb = -1, nb = -1;
    w.measure(o, for_size, mn, nt, mb, nb);
}
}  // namespace

CSPair::CSPair(Gtk::Widget& first, Gtk::Widget& second, double needs, double secondWidth, double gap, Narrow narrow,
               std::function<void(bool)> shown)
    : first_(first), second_(second), needs_(needs), secondWidth_(secondWidth), gap_(gap), narrow_(narrow),
      shown_(std::move(shown)) {
    // Lays out the two; each is read on its own.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    first_.set_parent(*this);
    second_.set_parent(*this);
}

CSPair::~CSPair() = default;

// Unparenting can drop the last reference to a child, so the flag keeps a second call from
// touching first_ and second_ again.
void CSPair::release() {
    if (released_) return;
    released_ = true;
    first_.unparent();
    second_.unparent();
}

Gtk::SizeRequestMode CSPair::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

int CSPair::secondNaturalWidth() const {
    int mn = 0, nt = 0;
    measureOf(second_, Gtk::Orientation::HORIZONTAL, -1, mn, nt);
    return nt;
}

void CSPair::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                           int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    int fmn = 0, fnt = 0, smn = 0, snt = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        measureOf(first_, orientation, -1, fmn, fnt);
        measureOf(second_, orientation, -1, smn, snt);
        // Alone, the second is hidden when narrow, so its minimum doesn't count; stacked, both
        // have to fit the width.
        minimum = narrow_ == Narrow::alone ? fmn : std::max(fmn, smn);
        // Asks for the wide arrangement: with needs 1,132, gap 16 and a second of 310, a first
        // whose natural width is 900 gives 900 + 326 = 1,226.
        natural = std::max({int(std::ceil(needs_)), fnt + int(gap_ + secondWidth_), minimum});
        return;
    }
    // Without a width the height is worked out for needs_ rounded up, which fits() accepts, so it
    // is the height side by side.
    const int width = for_size < 0 ? int(std::ceil(needs_)) : for_size;
    if (fits(width)) {
        const int firstWidth = std::max(0, width - int(gap_ + secondWidth_));
        measureOf(first_, orientation, firstWidth, fmn, fnt);
        measureOf(second_, orientation, int(secondWidth_), smn, snt);
        minimum = std::max(fmn, smn);
        natural = std::max(fnt, snt);
        return;
    }
    measureOf(first_, orientation, width, fmn, fnt);
    if (narrow_ == Narrow::alone) {
        minimum = fmn;
        natural = fnt;
        return;
    }
    // The same capped width as in the allocation; a different one here would ask for a height that
    // doesn't match how the second wraps.
    measureOf(second_, orientation, std::min(width, secondNaturalWidth()), smn, snt);
    minimum = fmn + int(gap_) + smn;
    natural = fnt + int(gap_) + snt;
}

void CSPair::size_allocate_vfunc(int width, int height, int baseline) {
    (void)baseline;
    const bool wide = fits(width);
    if (wide) {
        const int sw = int(secondWidth_);
        // At a width of 1,200 with gap 16 and a second of 310, the first gets 874 and the second
        // starts at 890.
        const int fw = std::max(0, width - int(gap_) - sw);
        int mn = 0, fh = 0, sh = 0;
        measureOf(first_, Gtk::Orientation::VERTICAL, fw, mn, fh);
        measureOf(second_, Gtk::Orientation::VERTICAL, sw, mn, sh);
        second_.set_child_visible(true);
        first_.size_allocate(Gdk::Rectangle(0, 0, fw, std::min(height, std::max(fh, mn))), -1);
        second_.size_allocate(Gdk::Rectangle(fw + int(gap_), 0, sw, std::min(height, sh)), -1);
    } else if (narrow_ == Narrow::alone) {
        // The child flag hides it without queueing a resize in the middle of an allocation, as
        // set_visible would; the snapshot checks the same flag.
        second_.set_child_visible(false);
        first_.size_allocate(Gdk::Rectangle(0, 0, width, height), -1);
    } else {
        second_.set_child_visible(true);
        int mn = 0, fh = 0, sh = 0;
        measureOf(first_, Gtk::Orientation::VERTICAL, width, mn, fh);
        const int sw = std::min(width, secondNaturalWidth());
        measureOf(second_, Gtk::Orientation::VERTICAL, sw, mn, sh);
        first_.size_allocate(Gdk::Rectangle(0, 0, width, fh), -1);
        second_.size_allocate(Gdk::Rectangle(0, fh + int(gap_), sw, sh), -1);
    }
    // wide_ is empty before the first allocation, so that one reports even when narrow. It is
    // stored before the call, so a callback that asks wide() hears the new arrangement.
    if (wide_ != wide) {
        wide_ = wide;
        if (shown_) shown_(wide);
    }
}

void CSPair::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(first_, snapshot);
    if (second_.get_child_visible()) snapshot_child(second_, snapshot);
}

}  // namespace orlen
