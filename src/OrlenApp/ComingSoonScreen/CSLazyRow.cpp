/*
 * Lays cards out from left to right and makes each card's widget when a layout first finds it near
 * the visible span. Until then the card takes its estimated width, afterwards its natural one, so
 * measuring and placing both go through the same width helper. A layout that made cards asks for
 * another measure, and each layout ends by telling the shown-children helper which span is in
 * view.
 */
#include "ComingSoonScreen/CSLazyRow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlen {

namespace {
int naturalOf(const Gtk::Widget& w, Gtk::Orientation orientation, int forSize) {
    int m = 0, n = 0, mb = -1, nb = -1;
    w.measure(orientation, forSize, m, n, mb, nb);
    return n;
}
}  // namespace

// made_ is sized from the member cards_, as the parameter has already been moved from; cards_ must
// therefore be declared before made_.
CSLazyRow::CSLazyRow(std::vector<CSCard> cards, double spacing, double height)
    : Glib::ObjectBase("OrlenCSLazyRow"), cards_(std::move(cards)), made_(cards_.size(), nullptr),
      spacing_(spacing), height_(height) {
    // The row's cards, read in order.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
}

CSLazyRow::~CSLazyRow() = default;

void CSLazyRow::release() {
    for (auto* w : made_)
        if (w) w->unparent();
    std::fill(made_.begin(), made_.end(), nullptr);
}

int CSLazyRow::madeCount() const {
    return int(std::count_if(made_.begin(), made_.end(), [](Gtk::Widget* w) { return w != nullptr; }));
}

// Estimates are rounded up to whole pixels: 119.2 counts as 120, so with a spacing of 12 the next
// card starts at 132.
int CSLazyRow::cardWidth(std::size_t i) const {
    if (Gtk::Widget* w = made_[i]) return naturalOf(*w, Gtk::Orientation::HORIZONTAL, -1);
    return int(std::ceil(cards_[i].width));
}

void CSLazyRow::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                              int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int total = 0;
        for (std::size_t i = 0; i < cards_.size(); ++i) total += cardWidth(i) + (i ? int(spacing_) : 0);
        minimum = natural = total;
        return;
    }
    int tallest = 0;
    bool any = false;
    for (std::size_t i = 0; i < cards_.size(); ++i)
        if (Gtk::Widget* w = made_[i]) {
            tallest = std::max(tallest, naturalOf(*w, orientation, cardWidth(i)));
            any = true;
        }
    // The estimated height holds until one card is made; from then on the tallest made card
    // decides, and a row without cards takes no height.
    minimum = natural = any ? tallest : (cards_.empty() ? 0 : int(std::ceil(height_)));
}

void CSLazyRow::size_allocate_vfunc(int width, int height, int) {
    const auto span = span_.of(*this);
    // Without a view all of the row shows.
    const double from = span ? span->first : 0, to = span ? span->second : std::numeric_limits<double>::infinity();
    bool grew = false;
    Gtk::Widget* before = nullptr;
    int x = 0;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        int w = cardWidth(i);
        // x already includes the real widths of cards made earlier in this pass, so the test uses
        // current positions. With no span the upper limit is infinite and every card passes.
        const bool near = x + w >= from - ahead && x <= to + ahead;
        if (!made_[i] && near && cards_[i].make) {
            if (Gtk::Widget* card = cards_[i].make()) {
                // In the cards' order among the children.
                if (before)
                    card->insert_after(*this, *before);
                else
                    card->insert_at_start(*this);
                made_[i] = card;
                // The real width replaces the estimate at once, so this card and those after it
                // are placed correctly in the same pass.
                w = cardWidth(i);
                grew = true;
            }
        }
        if (Gtk::Widget* card = made_[i]) {
            card->size_allocate(Gtk::Allocation(x, 0, w, height), -1);
            before = card;
        }
        // A card not made still takes up its width, keeping later cards in their places.
        x += w + int(spacing_);
    }
    // What was made may be taller or wider than its estimate.
    if (grew) remeasure_.ask();
    shown_.view(*this, span);
}

void CSLazyRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) { shown_.snapshot(*this, snapshot); }

}  // namespace orlen
