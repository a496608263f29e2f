#include "ComingSoonScreen/CSMonthCell.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSTextLayout.hpp"

namespace orlen {

CSMonthCell::CSMonthCell(Look look, Parts parts, CSPress& press)
    : Glib::ObjectBase("OrlenCSMonthCell"), CSShape(look, nullptr), parts_(std::move(parts)), press_(press),
      date_(std::make_unique<CSTextLayout>(*this, parts_.date, parts_.dateStyle, false)),
      mark_(parts_.today ? std::make_unique<CSTextLayout>(*this, markText, parts_.markStyle, false) : nullptr),
      header_(parts_.header) {
    header_->set_parent(*this);
    for (auto* chip : parts_.episodes) chip->set_parent(*this);
    links_.assign(parts_.counts.size(), nullptr);
    for (auto* film : parts_.films) film->set_parent(*this);
    // The first count's link is made now (the cell's natural height needs
    // it), the others when a height asks for them; the least height asks
    // the last's, which is as high as any other (one line of the same
    // text style), so it is made now only when the first has none.
    if (!parts_.counts.empty()) {
        madeLink(parts_.counts.front());
        if (!link(parts_.counts.front())) madeLink(parts_.counts.back());
    }
}

CSMonthCell::~CSMonthCell() = default;

void CSMonthCell::release() {
    if (released_) return;
    released_ = true;
    header_->unparent();
    for (auto* chip : parts_.episodes) chip->unparent();
    for (auto* l : links_)
        if (l) l->unparent();
    for (auto* film : parts_.films) film->unparent();
    links_.clear();
    parts_.counts.clear();
}

const std::string& CSMonthCell::dateText() const { return date_->text(); }

Gdk::Rectangle CSMonthCell::dateBox() const {
    return Gdk::Rectangle(padding + dateX_, padding + dateY_, dateW_, dateH_);
}

Gdk::Rectangle CSMonthCell::markBox() const {
    return mark_ ? Gdk::Rectangle(padding + markX_, padding + markY_, markW_, markH_) : Gdk::Rectangle();
}

Gtk::Widget* CSMonthCell::link(std::size_t shown) const {
    for (std::size_t i = 0; i < parts_.counts.size(); ++i)
        if (parts_.counts[i] == shown) return links_[i];
    return nullptr;
}

Gtk::Widget* CSMonthCell::madeLink(std::size_t shown) {
    std::size_t i = 0;
    while (i < parts_.counts.size() && parts_.counts[i] != shown) ++i;
    if (i == parts_.counts.size()) return nullptr;
    if (links_[i] || shown >= parts_.episodeCount || !parts_.moreLink) return links_[i];
    Gtk::Widget* w = parts_.moreLink(shown);
    // In the counts' order, before the films, whatever order they were made in.
    Gtk::Widget* next = nullptr;
    for (std::size_t k = i + 1; k < parts_.counts.size() && !next; ++k) next = links_[k];
    if (!next && !parts_.films.empty()) next = parts_.films.front();
    if (next)
        w->insert_before(*this, *next);
    else
        w->set_parent(*this);
    w->set_child_visible(false);
    links_[i] = w;
    return w;
}

std::vector<Gtk::Widget*> CSMonthCell::entries(std::size_t shown) const {
    std::vector<Gtk::Widget*> out;
    for (std::size_t i = 0; i < shown && i < parts_.episodes.size(); ++i) out.push_back(parts_.episodes[i]);
    if (auto* l = link(shown)) out.push_back(l);
    out.insert(out.end(), parts_.films.begin(), parts_.films.end());
    return out;
}

CSMonthCell::Size CSMonthCell::entriesSize(std::size_t shown, int width) const {
    Size s;
    auto list = entries(shown);
    // A link not made yet stands as high as one that is.
    if (shown < parts_.episodeCount && !link(shown))
        for (auto* l : links_)
            if (l) {
                list.push_back(l);
                break;
            }
    for (auto* w : list) {
        int mn = 0, nt = 0, mb = -1, nb = -1;
        w->measure(Gtk::Orientation::VERTICAL, width, mn, nt, mb, nb);
        s.minimum += mn;
        s.natural += nt;
    }
    if (list.size() > 1) {
        s.minimum += spacing * int(list.size() - 1);
        s.natural += spacing * int(list.size() - 1);
    }
    return s;
}

int CSMonthCell::entriesHeight(std::size_t shown, int width) {
    madeLink(shown);
    return entriesSize(shown, width).natural;
}

std::size_t CSMonthCell::choose(int width, int height) {
    for (std::size_t i = 0; i + 1 < parts_.counts.size(); ++i)
        if (entriesHeight(parts_.counts[i], width) <= height) return parts_.counts[i];
    if (parts_.counts.empty()) return 0;
    madeLink(parts_.counts.back());
    return parts_.counts.back();
}

int CSMonthCell::headerHeight() const {
    return std::max(mark_ ? mark_->heightFor(-1) : 0, date_->heightFor(-1));
}

CSMonthCell::Size CSMonthCell::headerWidth() const {
    // The mark, the empty space and the date, 4 apart.
    int dateLeast = 0, dateWhole = 0, markLeast = 0, markWhole = 0;
    date_->widths(dateLeast, dateWhole);
    if (mark_) mark_->widths(markLeast, markWhole);
    const int gaps = headerSpacing * (mark_ ? 2 : 1);
    return Size{markLeast + dateLeast + gaps, markWhole + dateWhole + gaps};
}

Gtk::SizeRequestMode CSMonthCell::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSMonthCell::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    const int pads = 2 * padding;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // As wide as the widest of the header and every entry made.
        Size widest = headerWidth();
        auto wider = [&](const Gtk::Widget* w) {
            if (!w) return;
            int mn = 0, nt = 0, mb = -1, nb = -1;
            w->measure(orientation, -1, mn, nt, mb, nb);
            widest.minimum = std::max(widest.minimum, mn);
            widest.natural = std::max(widest.natural, nt);
        };
        for (auto* w : parts_.episodes) wider(w);
        for (auto* w : links_) wider(w);
        for (auto* w : parts_.films) wider(w);
        minimum = widest.minimum + pads;
        natural = widest.natural + pads;
        return;
    }
    const int width = for_size < 0 ? -1 : std::max(0, for_size - pads);
    minimum = natural = headerHeight() + pads;
    if (parts_.counts.empty()) return;
    // No less than the last count asks, the first count's natural height.
    const Size last = entriesSize(parts_.counts.back(), width);
    const Size first = entriesSize(parts_.counts.front(), width);
    minimum += spacing + last.minimum;
    natural += spacing + std::max(last.minimum, first.natural);
}

void CSMonthCell::size_allocate_vfunc(int width, int height, int) {
    const int w = std::max(0, width - 2 * padding), h = std::max(0, height - 2 * padding);
    // The header: the mark at the start, the date at the end, each centred
    // on the row; squeezed, each keeps its width.
    rowHeight_ = headerHeight();
    int least = 0;
    date_->widths(least, dateW_);
    dateH_ = date_->heightFor(-1);
    markW_ = markH_ = 0;
    if (mark_) {
        mark_->widths(least, markW_);
        markH_ = mark_->heightFor(-1);
    }
    markX_ = CSShape::mirrored(*this, 0, markW_, w);
    markY_ = (rowHeight_ - markH_) / 2;
    const int before = mark_ ? markW_ + 2 * headerSpacing : headerSpacing;
    dateX_ = CSShape::mirrored(*this, std::max(w - dateW_, before), dateW_, w);
    dateY_ = (rowHeight_ - dateH_) / 2;
    header_->size_allocate(Gdk::Rectangle(padding, padding, w, rowHeight_), -1);
    if (parts_.counts.empty()) return;

    // The entries under it, the first count whose entries fit their room.
    entriesY_ = padding + rowHeight_ + spacing;
    entriesW_ = w;
    entriesH_ = std::max(0, h - rowHeight_ - spacing);
    const auto unmade = std::count(links_.begin(), links_.end(), nullptr);
    const std::size_t pick = choose(w, entriesH_);
    const auto list = entries(pick);
    // Each chip and link on screen or off once (a child hidden and shown
    // again would be unmapped and mapped again).
    const auto shows = [&list](Gtk::Widget* w) { return std::find(list.begin(), list.end(), w) != list.end(); };
    for (auto* chip : parts_.episodes) chip->set_child_visible(shows(chip));
    for (auto* l : links_)
        if (l) l->set_child_visible(shows(l));
    // At the top, each as high as it asks; all at their least when the room
    // holds less than their natural heights.
    const Size asked = entriesSize(pick, w);
    const bool squeezed = asked.natural > entriesH_;
    int y = entriesY_;
    for (auto* e : list) {
        int mn = 0, nt = 0, mb = -1, nb = -1;
        e->measure(Gtk::Orientation::VERTICAL, w, mn, nt, mb, nb);
        const int eh = squeezed ? mn : nt;
        e->size_allocate(Gdk::Rectangle(padding, y, w, eh), -1);
        y += eh + spacing;
    }
    // A link made now enrolled itself as it was made: the one on screen is
    // heard again so that its name is its own.
    const bool madeNow = std::count(links_.begin(), links_.end(), nullptr) != unmade;
    if (!placedOnce_ || shown_ != pick || madeNow) {
        placedOnce_ = true;
        shown_ = pick;
        if (auto* l = link(pick)) press_.enroll(csNameOf(*l), *l);
    }
    // One made now may ask another width: measured again with it.
    if (madeNow) queue_resize();
}

void CSMonthCell::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    CSShape::snapshot_vfunc(snapshot);  // the frame (the cell has no child of the frame's own)
    GtkSnapshot* s = snapshot->gobj();
    if (mark_) mark_->draw(s, padding + markX_, padding + markY_, markW_, markH_);
    date_->draw(s, padding + dateX_, padding + dateY_, dateW_, dateH_);
    snapshot_child(*header_, snapshot);
    if (parts_.counts.empty()) return;
    // The entries within their room, as a clipped column of them was.
    const graphene_rect_t room = GRAPHENE_RECT_INIT(float(padding), float(entriesY_), float(entriesW_),
                                                    float(entriesH_));
    gtk_snapshot_push_clip(s, &room);
    for (auto* e : entries(shown_)) snapshot_child(*e, snapshot);
    gtk_snapshot_pop(s);
}

}  // namespace orlen
