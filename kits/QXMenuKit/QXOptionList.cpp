/*
 * Lets the user search options, move a highlight by keys or pointer, and pick one. The constructor
 * puts an optional search box above the scrolled rows; `setQuery` narrows `visible_` and has the
 * rows measured and laid out anew. Metrics, layout and painting are static functions shared by the
 * live rows and the still picture from `paint`, so both look alike. Layout items refer to
 * positions in `visible_`, while selection, highlight and picks carry an option's value. The two
 * must not be mixed, since filtering shifts positions but leaves values as they are.
 */
#include "QXMenuKit/QXOptionList.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/text.h>
#include <pangomm/layout.h>

#include "I18n/CaseMapping.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"

namespace qx {

namespace {

// Side inset of rows and headers. `naturalWidth` and the painters must share it, or the widest
// label would no longer fit.
constexpr double kSide = 12;
constexpr double kRowRadius = 9;
constexpr double kDisabledOpacity = 0.45;
constexpr double kCheck = 16;
// Steps taken by Page Up and Page Down, whatever the list's height; disabled options are not
// counted.
constexpr int kPage = 8;

// The selected label is set heavier and so usually wider, which is why `naturalWidth` measures
// with `selected` true.
QXFont labelFont(const QXOptionListMetrics& m, bool selected) { return QXFont::system(m.rowFont, selected ? 600 : 400); }
QXFont detailFont(const QXOptionListMetrics& m) { return QXFont::system(m.rowFont - 2); }

// Measures a sample instead of the real text, so that rows of one kind share one height whatever
// their labels hold.
double lineHeight(const QXFont& f) { return QXText::measure(QXText::layout("Ag", f)).height; }

// g_utf8_strup takes its length in bytes, follows the current locale (a Turkish one gives a dotted
// capital I) and returns memory that must go back through g_free.
std::string upper(const std::string& s) {
    gchar* up = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
    std::string out(up);
    g_free(up);
    return out;
}

Glib::RefPtr<Pango::Layout> headerLayout(const std::string& group, const QXOptionListMetrics& m, double maxWidth) {
    auto layout = QXText::layout(upper(group), QXFont::system(m.groupFont, 600), maxWidth);
    PangoAttrList* attrs = pango_attr_list_new();
    // The spacing is 0.5 * 1024 = 512 Pango units. The list takes over the attribute, so the
    // attribute is not freed here.
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(0.5 * PANGO_SCALE)));
    pango_layout_set_attributes(layout->gobj(), attrs);
    // The layout holds its own reference to the list; this drops the one from pango_attr_list_new.
    pango_attr_list_unref(attrs);
    return layout;
}

// The two row heights of a metrics (with and without a detail line).
struct RowHeights {
    double plain, withDetail;
    explicit RowHeights(const QXOptionListMetrics& m) {
        const double label = lineHeight(labelFont(m, false));
        const double pad = m.sheet ? 11 : 8;
        const double minimum = m.sheet ? 50.0 : 40.0;
        // With a label line of 20 and a detail line of 17, a plain row is max(40, 20 + 16) = 40
        // high and one with a detail max(40, 20 + 1 + 17 + 16) = 54. In a sheet the plain row is
        // max(50, 20 + 22) = 50.
        plain = std::max(minimum, std::ceil(label + 2 * pad));
        withDetail = std::max(minimum, std::ceil(label + 1 + lineHeight(detailFont(m)) + 2 * pad));
    }
    // Tests whether a detail is present, not whether it has text, just as `row` does; an empty
    // detail still gets the taller row.
    double of(const QXIndexOption& o) const { return o.detail ? withDetail : plain; }
};

// Compares with the option just before, not with all earlier ones. Groups A, A, B, A get headers
// at 0, 2 and 3, and an ungrouped option between two of A also makes the second start anew.
bool startsGroup(const std::vector<QXIndexOption>& visible, std::size_t i) {
    const auto& o = visible[i];
    if (!o.group) return false;
    return i == 0 || !visible[i - 1].group || *visible[i - 1].group != *o.group;
}

}  // namespace

// Only the three font sizes grow with `textScale`. Paddings and minimum heights stay fixed, so
// larger text makes a row taller through its measured lines.
QXOptionListMetrics QXOptionListMetrics::scaled(double textScale, bool sheet, bool increasedContrast) {
    return {15 * textScale, 14 * textScale, 12 * textScale, sheet, increasedContrast};
}

// ----- look

QXOptionListLayout QXOptionListPaint::layout(const std::vector<QXIndexOption>& visible, const QXOptionListMetrics& m,
                                             double width) {
    // Stacks the items from the top without gaps: `y` is the bottom of what has been placed so far
    // and ends as the total height.
    QXOptionListLayout l;
    double y = 0;
    if (visible.empty()) {
        const double h = std::ceil(lineHeight(QXFont::system(14)) + 20);
        // The option index 0 is a filler here. `visible` is empty, so painters must look at the
        // kind before they use the index.
        l.items.push_back({QXOptionListLayout::Kind::noMatches, 0, {0, y, width, h}});
        y += h;
    }
    // 10 above the text and 4 below it; `header` paints at the same 10.
    const double headerH = std::ceil(10 + lineHeight(QXFont::system(m.groupFont, 600)) + 4);
    const RowHeights heights(m);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (startsGroup(visible, i)) {
            // A header carries the index of its group's first option, through which the painters
            // find the group's name.
            l.items.push_back({QXOptionListLayout::Kind::header, i, {0, y, width, headerH}});
            y += headerH;
        }
        const double h = heights.of(visible[i]);
        l.items.push_back({QXOptionListLayout::Kind::row, i, {0, y, width, h}});
        y += h;
    }
    l.height = y;
    return l;
}

double QXOptionListPaint::naturalWidth(const std::vector<QXIndexOption>& options, const QXOptionListMetrics& m) {
    double widest = 0;
    for (const auto& o : options) {
        // Any option may become the selected one, so each is measured in the selected weight and
        // given room for the check mark: a label 100 wide needs 24 + 100 + 12 + 16 = 152.
        double w = QXText::measure(QXText::layout(o.label, labelFont(m, true))).width;
        if (o.detail) w = std::max(w, QXText::measure(QXText::layout(*o.detail, detailFont(m))).width);
        widest = std::max(widest, 2 * kSide + w + 12 + kCheck);
        if (o.group) widest = std::max(widest, 2 * kSide + QXText::measure(headerLayout(*o.group, m, 0)).width);
    }
    return std::ceil(widest);
}

double QXOptionListPaint::searchHeight(const QXOptionListMetrics& m) {
    return std::ceil(lineHeight(QXFont::system(m.searchFont)) + 16);
}

void QXOptionListPaint::row(Gtk::Snapshot& s, const QXRect& f, const QXIndexOption& o, bool selected, bool lit,
                            const QXResolved& r, const QXOptionListMetrics& m) {
    // The selected fill wins, so a row that is both selected and highlighted looks the same as one
    // that is merely selected.
    if (selected)
        QXPaint::roundedFill(s, f, kRowRadius, r.t.accentSoft);
    else if (lit)
        QXPaint::roundedFill(s, f, kRowRadius, r.t.hover);
    // Pushed after the fill, so that just the check mark and the texts fade. The pop at the end
    // tests the same flag, which keeps the two in balance.
    if (o.disabled) QXPaint::pushOpacity(s, kDisabledOpacity);
    const double x = f.x + kSide;
    double right = f.maxX() - kSide;
    if (selected) {
        QXPaint::glyph(s, QXGlyph::check, {right - kCheck, f.y, kCheck, f.height}, kCheck, 2.4, r.t.accentInk);
        // Takes off the mark and the gap of 12 that `naturalWidth` allowed for, so the text ends
        // before the mark.
        right -= kCheck + 12;
    }
    const QXFont lf = labelFont(m, selected);
    const QXColor ink = selected ? r.t.accentInk : r.t.ink;
    const double w = std::max(0.0, right - x);
    if (o.detail) {
        const double lh = lineHeight(lf), dh = lineHeight(detailFont(m));
        // Centres the two lines and the 1 between them. In a row from 0 to 54 with lines of 20 and
        // 17, the block is 38 high, so the label starts at 27 - 19 = 8 and the detail at 29.
        const double top = f.midY() - (lh + 1 + dh) / 2;
        QXPaint::text(s, o.label, lf, {x, top, w, lh}, ink);
        QXPaint::text(s, *o.detail, detailFont(m), {x, top + lh + 1, w, dh}, selected ? r.t.accentInk : r.t.muted);
    } else {
        QXPaint::text(s, o.label, lf, {x, f.y, w, f.height}, ink);
    }
    if (o.disabled) QXPaint::popOpacity(s);
}

void QXOptionListPaint::header(Gtk::Snapshot& s, const QXRect& f, const std::string& group, const QXResolved& r,
                               const QXOptionListMetrics& m) {
    QXPaint::text(s, headerLayout(group, m, std::max(1.0, f.width - 2 * kSide)), {f.x + kSide, f.y + 10}, r.t.muted);
}

void QXOptionListPaint::noMatches(Gtk::Snapshot& s, const QXRect& f, const QXResolved& r) {
    // The 10 above and below make up the 20 that `layout` adds to the line height, and both use
    // font size 14 whatever the text scale.
    QXPaint::text(s, "No matches", QXFont::system(14), {f.x + 12, f.y + 10, std::max(0.0, f.width - 24), f.height - 20},
                  r.t.muted);
}

void QXOptionListPaint::searchBox(Gtk::Snapshot& s, const QXRect& f, const std::string& text, bool focused,
                                  const QXResolved& r, const QXOptionListMetrics& m, bool drawText) {
    QXPaint::roundedFill(s, f, 8, r.t.bg);
    const double border = r.increasedContrast ? 1.5 : 1.0;
    // Focus comes before contrast in the choice of colour, while the border's width depends on
    // contrast alone.
    const QXColor c = focused ? r.t.accent : r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line;
    QXPaint::insideStroke(s, f, 8, border, c);
    if (focused) QXPaint::ring(s, f, 8, 6, r.t.accentSoft);
    // The live search box passes false because its Gtk::Text child draws both the text and the
    // placeholder; drawing here as well would double them.
    if (drawText)
        QXPaint::text(s, text.empty() ? "Search" : text, QXFont::system(m.searchFont),
                      {f.x + 10, f.y, std::max(0.0, f.width - 20), f.height}, text.empty() ? r.t.muted : r.t.ink);
}

double QXOptionListPaint::stillHeight(double width, const std::vector<QXIndexOption>& options,
                                      std::size_t searchThreshold, const std::optional<std::string>& previewQuery,
                                      const QXOptionListMetrics& m) {
    // Must add up as `paint` does: 2 above the box, its height, 6 below, then the rows. The
    // comparison is strict, so with a threshold of 8 a list of 8 has no search box and a list of 9
    // has one.
    const double search = options.size() > searchThreshold ? 2 + searchHeight(m) + 6 : 0;
    return search + layout(QXMenuRules::visible(options, previewQuery.value_or("")), m, width).height;
}

double QXOptionListPaint::paint(Gtk::Snapshot& s, double width, const std::vector<QXIndexOption>& options,
                                std::optional<std::size_t> selection, std::size_t searchThreshold,
                                const std::optional<std::string>& previewQuery,
                                std::optional<std::size_t> previewHighlight, const QXResolved& r,
                                const QXOptionListMetrics& m) {
    double y = 0;
    if (options.size() > searchThreshold) {
        const double h = searchHeight(m);
        searchBox(s, {2, 2, std::max(0.0, width - 4), h}, previewQuery.value_or(""), true, r, m);
        y = 2 + h + 6;
    }
    // The preview query filters the rows even when there are too few options for a search box to
    // be shown.
    const auto visible = QXMenuRules::visible(options, previewQuery.value_or(""));
    auto l = layout(visible, m, width);
    graphene_point_t at = GRAPHENE_POINT_INIT(0.f, static_cast<float>(y));
    gtk_snapshot_save(s.gobj());
    // Item frames count from 0, so the origin moves below the search box for the rows; the restore
    // after the loop puts it back for whatever the caller draws next.
    gtk_snapshot_translate(s.gobj(), &at);
    for (const auto& item : l.items) {
        switch (item.kind) {
            case QXOptionListLayout::Kind::noMatches: noMatches(s, item.frame, r); break;
            // The group can be read without a test because `layout` makes headers just for options
            // that have one.
            case QXOptionListLayout::Kind::header: header(s, item.frame, *visible[item.option].group, r, m); break;
            case QXOptionListLayout::Kind::row: {
                const auto& o = visible[item.option];
                // An empty optional equals no value, so without a selection or highlight no row is
                // marked.
                row(s, item.frame, o, selection == o.value, previewHighlight == o.value, r, m);
                break;
            }
        }
    }
    gtk_snapshot_restore(s.gobj());
    return y + l.height;
}

// ----- rules

std::optional<std::size_t> QXOptionList::moved(const std::vector<std::size_t>& pickable,
                                               const std::optional<std::size_t>& highlighted, int step) {
    // With nothing to move to, the highlight is handed back unchanged.
    if (pickable.empty()) return highlighted;
    const long count = static_cast<long>(pickable.size());
    auto at = highlighted ? std::find(pickable.begin(), pickable.end(), *highlighted) : pickable.end();
    // Without a usable highlight, moving down starts before the first entry and moving up after
    // the last: among 5, step 1 gives -1 + 1 = 0 and step -1 gives 5 - 1 = 4.
    long current = at != pickable.end() ? static_cast<long>(at - pickable.begin()) : (step > 0 ? -1 : count);
    // Clamping stops at the ends instead of wrapping: a page of 8 from position 3 among 6 lands on
    // 5.
    return pickable[static_cast<std::size_t>(std::clamp(current + step, 0L, count - 1))];
}

std::optional<std::string> QXOptionList::typeAheadText(unsigned keyval, unsigned modifiers) {
    constexpr unsigned others = GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
    // Shift is not in this set, so capitals still count as typing, while shortcuts pass through
    // untouched.
    if (modifiers & others) return std::nullopt;
    // Gives 0 for keys that stand for no character, such as the function keys.
    const gunichar c = gdk_keyval_to_unicode(keyval);
    if (!c) return std::nullopt;
    // Lets letters and numbers through. Spaces, punctuation and combining marks give nothing, so
    // they neither start nor extend a type-ahead.
    switch (g_unichar_type(c)) {
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER: break;
        default: return std::nullopt;
    }
    char utf8[8] = {};
    // Writes at most 6 bytes and no closing zero, hence the explicit length below. The text is
    // lower-cased here because the needle is compared with folded labels as it stands.
    const int n = g_unichar_to_utf8(c, utf8);
    return orlen::unicode::lower(std::string_view(utf8, static_cast<std::size_t>(n)));
}

// A pause longer than the window starts afresh with the new text; one of exactly the window still
// appends, so "n" and then "o" make "no".
std::string QXOptionList::typeAheadBuffer(const std::string& buffer, double lastAt, double now,
                                          const std::string& text) {
    return now - lastAt > typeAheadWindow ? text : buffer + text;
}

// ----- the rows area

// One option as the accessibility tree sees it; drawn by the rows area.
class QXOptionRowItem : public Gtk::Widget {
public:
    QXOptionRowItem() : Glib::ObjectBase("QXOptionRow") {
        // GTK takes a role only until the accessible context is realised, so it is set during
        // construction.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_OPTION, nullptr);
        // Pointer events must pass through to the rows area, whose controllers find the row from
        // the y position.
        set_can_target(false);
        set_focusable(false);
    }
    void show(const QXIndexOption& o, bool selected) {
        // `placeItems` calls this for each row near the shown part at every scroll step, so an
        // unchanged row returns before the accessibility tree is told anything. Detail and group
        // are not compared because they are not announced.
        if (shown_ && shown_->value == o.value && shown_->label == o.label && shown_->disabled == o.disabled &&
            selected_ == selected)
            return;
        shown_ = o;
        selected_ = selected;
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, o.label.c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, selected ? "selected" : "", -1);
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected ? TRUE : FALSE,
                                    GTK_ACCESSIBLE_STATE_DISABLED, o.disabled ? TRUE : FALSE, -1);
    }

private:
    std::optional<QXIndexOption> shown_;
    bool selected_ = false;
};

// The rows area draws every row itself. Rows exist as accessible objects
// only around the scrolled-to part (recycled as it scrolls), as the toolkit's
// own list views do, so a search over thousands of options stays quick.
class QXOptionList::Rows : public Gtk::Widget {
public:
    explicit Rows(QXOptionList& list) : Glib::ObjectBase("QXOptionRows"), list_(list) {
        // The children are let go on destroy or in the destructor, whichever comes first.
        signal_destroy().connect([this] { clear(); });
    }
    ~Rows() override { clear(); }
    void rebuild() {
        // No real width is -1, so the next allocation makes a new layout even at the same width.
        // `width_` is kept: it covers all the options, not just the matches, so the list does not
        // change width while the user types.
        layoutWidth_ = -1;
        height_.reset();
        queue_resize();
    }
    void follow(Gtk::Adjustment& adjustment) {
        // Scrolling changes no size, so nothing else would move the accessible rows or paint the
        // part that comes into view. Tracking the object cuts the connection when the rows go.
        adjustment.signal_value_changed().connect(sigc::track_object([this] {
            placeItems();
            queue_draw();
        }, *this));
    }
    // Made in `size_allocate_vfunc` and read by the list to turn a pointer position into an
    // option. Its option fields are positions in `visible_`.
    QXOptionListLayout layout;

protected:
    // Height does not depend on width because a row has the same height at any width.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& mb,
                       int& nb) const override {
        // -1 tells GTK that there is no baseline.
        mb = nb = -1;
        const auto m = list_.metrics();
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            // Measured over all the options once and kept, since laying out thousands of texts at
            // each measure would be slow.
            if (!width_) width_ = QXOptionListPaint::naturalWidth(list_.o_.options, m);
            minimum = 0;
            natural = static_cast<int>(*width_);
        } else {
            // The width is passed as 0 because it goes into the frames alone, not into the height.
            if (!height_) height_ = std::ceil(QXOptionListPaint::layout(list_.visible_, m, 0).height);
            minimum = natural = static_cast<int>(*height_);
        }
    }
    void size_allocate_vfunc(int width, int, int) override {
        // The layout is made again just for a new width or after `rebuild`; the accessible rows
        // are placed at each allocation.
        if (width != layoutWidth_) {
            layout = QXOptionListPaint::layout(list_.visible_, list_.metrics(), width);
            layoutWidth_ = width;
        }
        placeItems();
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const QXResolved r = QXEnvironment::of(*this).resolved();
        const auto m = list_.metrics();
        const auto& visible = list_.visible_;
        const auto [top, bottom] = shownSpan(0);
        for (const auto& item : layout.items) {
            // Skips what lies wholly outside the shown part, so the cost of painting follows the
            // page and not the number of options.
            if (item.frame.maxY() < top || item.frame.minY() > bottom) continue;
            switch (item.kind) {
                case QXOptionListLayout::Kind::noMatches: QXOptionListPaint::noMatches(*snapshot, item.frame, r); break;
                case QXOptionListLayout::Kind::header:
                    QXOptionListPaint::header(*snapshot, item.frame, *visible[item.option].group, r, m);
                    break;
                case QXOptionListLayout::Kind::row: {
                    const auto& o = visible[item.option];
                    QXOptionListPaint::row(*snapshot, item.frame, o, list_.o_.selection == o.value,
                                           list_.highlighted_ == o.value, r, m);
                    break;
                }
            }
        }
    }

private:
    // The part of the rows the scroller shows, widened by `extra` pages.
    std::pair<double, double> shownSpan(double extra) const {
        auto adj = list_.scroller_ ? list_.scroller_->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
        // Before the scroller exists or has a page size, the whole layout counts as shown.
        if (!adj || adj->get_page_size() <= 0) return {0, layout.height};
        const double page = adj->get_page_size();
        // With value 200, page 100 and `extra` 1, the span runs from 100 to 400: one page more on
        // either side.
        return {adj->get_value() - extra * page, adj->get_value() + (1 + extra) * page};
    }
    void placeItems() {
        const auto [top, bottom] = shownSpan(1);
        std::size_t used = 0;
        for (const auto& item : layout.items) {
            if (item.kind != QXOptionListLayout::Kind::row) continue;
            if (item.frame.maxY() < top || item.frame.minY() > bottom) continue;
            // The pool grows to the largest number of rows needed at once and keeps them for
            // reuse.
            if (used == items_.size()) {
                auto* fresh = Gtk::make_managed<QXOptionRowItem>();
                fresh->set_parent(*this);
                items_.push_back(fresh);
            }
            // Items are handed out in order from the top of the span, so one widget stands for
            // different options as the list scrolls and must not be taken as an option's identity.
            QXOptionRowItem* row = items_[used++];
            const auto& o = list_.visible_[item.option];
            row->show(o, list_.o_.selection == o.value);
            row->set_child_visible(true);
            // `layout` rounds the heights up to whole numbers and the width came in as an int, so
            // these casts cut nothing off.
            row->size_allocate(Gtk::Allocation(0, static_cast<int>(item.frame.y), static_cast<int>(item.frame.width),
                                               static_cast<int>(item.frame.height)),
                               -1);
        }
        // Left-over items are hidden, or the accessibility tree would go on listing rows that are
        // no longer there.
        for (std::size_t i = used; i < items_.size(); ++i) items_[i]->set_child_visible(false);
    }
    void clear() {
        // Children attached with set_parent must be detached by hand before their parent is
        // finalised. The vector is emptied as well, so a second call does nothing.
        for (auto* item : items_) item->unparent();
        items_.clear();
    }
    QXOptionList& list_;
    std::vector<QXOptionRowItem*> items_;
    mutable std::optional<double> width_, height_;
    int layoutWidth_ = -1;
};

// The search box: a text entry inside a painted box.
class QXOptionList::SearchBox : public Gtk::Widget {
public:
    SearchBox(QXOptionList& list, Gtk::Text& text) : Glib::ObjectBase("QXSearchBox"), list_(list), text_(text) {
        // The text is parented by hand, so this widget must also measure, place, draw and release
        // it.
        text_.set_parent(*this);
        signal_destroy().connect([this] { release(); });
    }
    ~SearchBox() override { release(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& mb,
                       int& nb) const override {
        mb = nb = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = 40;
            natural = 120;
        } else {
            minimum = natural = static_cast<int>(QXOptionListPaint::searchHeight(list_.metrics()));
        }
    }
    void size_allocate_vfunc(int width, int height, int) override {
        int min = 0, nat = 0, b1 = 0, b2 = 0;
        // The text gets the width less 10 on either side and is centred at its natural height: in
        // a box of 36, a text of 20 sits at 8.
        text_.measure(Gtk::Orientation::VERTICAL, std::max(0, width - 20), min, nat, b1, b2);
        text_.size_allocate(Gtk::Allocation(10, (height - nat) / 2, std::max(0, width - 20), nat), -1);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        QXOptionListPaint::searchBox(*snapshot, {0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())},
                                     "", text_.has_focus(), QXEnvironment::of(*this).resolved(), list_.metrics(), false);
        // The box is painted first, as the child would otherwise vanish beneath its fill.
        snapshot_child(text_, snapshot);
    }

private:
    void release() {
        // Runs on destroy and again in the destructor. Unparenting may free the text, so the flag
        // keeps the second run from touching it.
        if (!released_) text_.unparent();
        released_ = true;
    }
    QXOptionList& list_;
    Gtk::Text& text_;
    bool released_ = false;
};

// ----- the list

QXOptionList::QXOptionList(Options options)
    : Glib::ObjectBase("QXOptionList"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      o_(std::move(options)),
      clock_(o_.clock) {
    // `clock_` is copied from `o_` because `options` has been moved from by then. Type-ahead reads
    // the clock without a test, so a missing one fails here.
    if (!clock_) throw std::invalid_argument("QXOptionList: no clock was given");
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LIST_BOX, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, o_.label.c_str(), -1);
    showsSearch_ = o_.options.size() > o_.searchThreshold;
    visible_ = o_.options;

    if (showsSearch_) {
        text_ = Gtk::make_managed<Gtk::Text>();
        text_->set_placeholder_text("Search");
        const std::string name = "Search " + o_.label;
        gtk_accessible_update_property(GTK_ACCESSIBLE(text_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
        search_ = Gtk::make_managed<SearchBox>(*this, *text_);
        search_->set_margin_top(2);
        search_->set_margin_start(2);
        search_->set_margin_end(2);
        search_->set_margin_bottom(6);
        append(*search_);
        // Edits go through `setQuery`, the same path by which the list is filtered from code.
        text_->signal_changed().connect(sigc::track_object([this] { setQuery(text_->get_text()); }, *this));
        // The field's text in the kit's font and `ink`, not the desktop theme's.
        text_->signal_map().connect(sigc::track_object([this] {
            const QXResolved r = QXEnvironment::of(*this).resolved();
            PangoAttrList* attrs = pango_attr_list_new();
            PangoFontDescription* font = pango_font_description_new();
            pango_font_description_set_family(font, QXFont{}.family);
            pango_font_description_set_absolute_size(font, metrics().searchFont * PANGO_SCALE);
            pango_attr_list_insert(attrs, pango_attr_font_desc_new(font));
            // The attribute made its own copy of the description, so this one is freed at once.
            pango_font_description_free(font);
            // Pango's channels are 16 bits wide: 1.0 becomes 65535.
            auto channel = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
            pango_attr_list_insert(attrs, pango_attr_foreground_new(channel(r.t.ink.r), channel(r.t.ink.g), channel(r.t.ink.b)));
            gtk_text_set_attributes(text_->gobj(), attrs);
            pango_attr_list_unref(attrs);
        }, *this));
        auto focus = Gtk::EventControllerFocus::create();
        // The border and glow belong to the box around the text, which has to be redrawn itself
        // when the text gains or loses focus.
        focus->signal_enter().connect([this] { search_->queue_draw(); });
        focus->signal_leave().connect([this] { search_->queue_draw(); });
        text_->add_controller(focus);
    }
    rows_ = Gtk::make_managed<Rows>(*this);
    // Without a search box the rows take the keyboard focus; with one, the text field does.
    rows_->set_focusable(!showsSearch_);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_propagate_natural_height(true);
    scroller_->set_propagate_natural_width(true);
    scroller_->set_has_frame(false);
    scroller_->set_vexpand(true);
    scroller_->set_child(*rows_);
    append(*scroller_);
    rows_->follow(*scroller_->get_vadjustment());
    rows_->rebuild();

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the list sees keys before the text field, so arrows, Return and Escape
    // work while the user types. Keys that `press` turns down go on to the field.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint keycode, Gdk::ModifierType state) {
            return press(keyval, keycode, static_cast<unsigned>(state));
        },
        false);
    keys->signal_key_released().connect([this](guint, guint keycode, Gdk::ModifierType) { release(keycode); });
    add_controller(keys);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double y) { pointerAt(y); });
    motion->signal_motion().connect([this](double, double y) { pointerAt(y); });
    rows_->add_controller(motion);
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double, double y) {
        if (auto i = rowAt(y)) activate(*i);
    });
    rows_->add_controller(click);

    signal_map().connect([this] {
        // At each mapping the highlight starts on the selection if it is shown and enabled, else
        // on the first enabled option.
        setHighlighted(QXMenuRules::firstHighlight(visible_, o_.selection));
        if (text_)
            text_->grab_focus();
        else
            rows_->grab_focus();
    });
    QXEnvironment::redrawOnChange(*this);
}

QXOptionList::~QXOptionList() = default;

Gtk::Widget& QXOptionList::rows() { return *rows_; }

// Reads the environment at each call, so no stored copy of the text scale can go stale.
QXOptionListMetrics QXOptionList::metrics() const {
    const QXEnvironment env = QXEnvironment::of(*this);
    return QXOptionListMetrics::scaled(env.appearance.textScale, o_.sheet, env.appearance.increasedContrast);
}

// Returns option values in the order shown, not positions; `moved` steps through this list, which
// is how disabled options are passed over.
std::vector<std::size_t> QXOptionList::pickable() const {
    std::vector<std::size_t> out;
    for (const auto& o : visible_)
        if (!o.disabled) out.push_back(o.value);
    return out;
}

std::optional<QXRect> QXOptionList::frameOf(std::size_t option) const {
    for (const auto& item : rows_->layout.items)
        if (item.kind == QXOptionListLayout::Kind::row && visible_[item.option].value == option) return item.frame;
    return std::nullopt;
}

// A row owns its top edge but not its bottom one, so with rows at 0 to 40 and 40 to 80, y = 40
// finds the second. Headers and disabled rows give nothing.
std::optional<std::size_t> QXOptionList::rowAt(double y) const {
    for (const auto& item : rows_->layout.items)
        if (item.kind == QXOptionListLayout::Kind::row && y >= item.frame.minY() && y < item.frame.maxY() &&
            !visible_[item.option].disabled)
            return visible_[item.option].value;
    return std::nullopt;
}

void QXOptionList::pointerAt(double y) {
    // Over a header or a disabled row the highlight stays where it was. Scrolling is off, since
    // rows moving beneath a resting pointer would change the highlight again.
    if (auto i = rowAt(y)) setHighlighted(*i, false);
}

void QXOptionList::setQuery(const std::string& query) {
    // An unchanged query must not throw the user's highlight back to the first match.
    if (query == query_) return;
    query_ = query;
    refilter();
    auto p = pickable();
    // With no pickable match the highlight is cleared, so Return then picks nothing.
    setHighlighted(p.empty() ? std::nullopt : std::optional<std::size_t>(p.front()));
}

void QXOptionList::refilter() {
    // The same rule as QXMenuRules::visible, with each option's texts folded
    // once for the list's life rather than at every keystroke.
    if (folded_.size() != o_.options.size()) {
        folded_.clear();
        for (const auto& o : o_.options)
            folded_.emplace_back(QXMenuText::folded(o.label), QXMenuText::folded(o.detail.value_or("")));
    }
    // A query of nothing but spaces becomes empty, and an empty one keeps all the options.
    const std::string q = QXMenuText::normalizedQuery(query_);
    visible_.clear();
    for (std::size_t i = 0; i < o_.options.size(); ++i)
        if (QXMenuText::keeps(folded_[i].first, folded_[i].second, q)) visible_.push_back(o_.options[i]);
    rows_->rebuild();
}

void QXOptionList::setHighlighted(std::optional<std::size_t> h, bool scroll) {
    const bool changed = h != highlighted_;
    highlighted_ = h;
    // A highlight changes no sizes, so a redraw is enough.
    if (changed) rows_->queue_draw();
    // Does not depend on `changed`: pressing Down on the last row keeps the highlight but still
    // brings it back into view after the wheel has moved it away.
    if (h && scroll) scrollToHighlight();
}

void QXOptionList::activate(std::optional<std::size_t> option) {
    if (!option) return;
    for (const auto& o : visible_)
        if (o.value == *option && !o.disabled) {
            // Returns right after the handler, so the loop does not go on over `visible_` should
            // the handler have changed or closed the list.
            if (o_.onPick) o_.onPick(*option);
            return;
        }
}

void QXOptionList::scrollToHighlight() {
    // One pending callback is enough, because it reads `highlighted_` when it runs and so follows
    // the latest highlight.
    if (scrollTick_) return;
    // After the next layout, when the rows have their places.
    scrollTick_ = rows_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Returning false removes the callback. The id must be zeroed on each way out, or the test
        // above would turn down later requests.
        if (!highlighted_) return (scrollTick_ = 0, false);
        auto frame = frameOf(*highlighted_);
        auto adj = scroller_->get_vadjustment();
        // Until the rows have been laid out in the scroller, try again on the
        // next frame.
        if (!frame || adj->get_upper() < frame->maxY() || adj->get_page_size() <= 0) return true;
        scrollTick_ = 0;
        const double value = adj->get_value(), page = adj->get_page_size();
        // Moves as little as possible: with value 200 and page 100, a row at 150 to 190 sets 150,
        // one at 320 to 360 sets 260, and one already in view changes nothing.
        if (frame->minY() < value)
            adj->set_value(frame->minY());
        else if (frame->maxY() > value + page)
            adj->set_value(frame->maxY() - page);
        return false;
    });
}

bool QXOptionList::press(unsigned keyval, unsigned keycode, unsigned modifiers) {
    // GTK 4's key signal does not tell repeats apart, so a key code still in the set counts as
    // held down.
    const bool repeat = pressed_.count(keycode) > 0;
    pressed_.insert(keycode);
    const bool inField = text_ && text_->has_focus();
    switch (keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: setHighlighted(moved(pickable(), highlighted_, 1)); return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: setHighlighted(moved(pickable(), highlighted_, -1)); return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        // Return is consumed even with nothing highlighted, so it does not reach the text field.
        case GDK_KEY_ISO_Enter: activate(highlighted_); return true;
        case GDK_KEY_Escape:
            if (o_.onCancel) o_.onCancel();
            return true;
        default: break;
    }
    if (inField) return false;  // the field's own editing keys
    switch (keyval) {
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down: setHighlighted(moved(pickable(), highlighted_, kPage)); return true;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up: setHighlighted(moved(pickable(), highlighted_, -kPage)); return true;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: {
            auto p = pickable();
            setHighlighted(p.empty() ? std::nullopt : std::optional<std::size_t>(p.front()));
            return true;
        }
        case GDK_KEY_End:
        case GDK_KEY_KP_End: {
            auto p = pickable();
            setHighlighted(p.empty() ? std::nullopt : std::optional<std::size_t>(p.back()));
            return true;
        }
        default: break;
    }
    // Type-ahead: only while no search box is shown, first presses only.
    if (showsSearch_) return false;
    auto text = typeAheadText(keyval, modifiers);
    if (!text) return false;
    // Consumed but ignored; otherwise holding "b" would run through the matches at the repeat
    // rate.
    if (repeat) return true;  // a held key feeds nothing
    const double now = clock_->monotonic();
    // Must come before the time is updated, since it measures the pause since the previous letter.
    typeAhead_ = typeAheadBuffer(typeAhead_, typeAheadAt_, now, *text);
    typeAheadAt_ = now;
    std::vector<QXIndexOption> enabled;
    for (const auto& o : visible_)
        if (!o.disabled) enabled.push_back(o);
    // With Berlin, Bern and Bonn and Berlin highlighted, "b" looks from the next option on and
    // finds Bern. Adding "e" looks from Bern itself, which still matches "be"; a second "b"
    // instead moves on to Bonn. Without a match the highlight stays.
    if (auto match = QXMenuRules::typeAheadMatch(enabled, typeAhead_, highlighted_)) setHighlighted(*match);
    return true;
}

// Once released, the key's next press counts as a first one again.
void QXOptionList::release(unsigned keycode) { pressed_.erase(keycode); }

}  // namespace qx
