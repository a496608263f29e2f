/*
 * Draws the launcher as a search field over a list of rows and handles its keys. A text change
 * goes through rebuild(), which asks shown() for the matching rows, writes them into a pool of row
 * widgets, hides the spare ones, then repaints the selection and scrolls to it. count_ is how much
 * of the pool is in use, and selected_ is an index into that part. Return and clicks meet in
 * run(), which lists the rows again with shown(), so a place on screen and a place in the list
 * mean the same row.
 */
#include "Home/JumpView.hpp"

#include <algorithm>
#include <cstdio>

#include <gdkmm/display.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "Core/Ascii.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {

// The selected row's fill: the shelf's gold.
constexpr RGB selectionColor{0xC8A872};

// The palette's look; always the dark colours.
std::string jumpSheet() {
    const Palette& p = Palette::dark();
    // The last rule is more specific than the title and detail rules, so it recolours both labels
    // of the selected row. The field starts from `all: unset`, which clears the theme's entry look
    // before its own values apply.
    return
        "box.orlen-jump { background-color: " + p.surface.cssHex() +
        "; border-radius: 16px; border: 1px solid rgba(255,255,255,0.10);"
        " box-shadow: 0 12px 40px rgba(0,0,0,0.45); }\n"
        "box.orlen-jump-header { padding: 16px 18px; }\n"
        "entry.orlen-jump-field { all: unset; font-size: 20px; color: " + p.textPrimary.cssHex() +
        "; caret-color: " + p.textPrimary.cssHex() + "; min-height: 28px; }\n"
        "entry.orlen-jump-field > text > placeholder { color: " + p.textSecondary.cssRGBA(0.8) + "; }\n"
        "label.orlen-jump-esc { font-size: 11px; font-weight: 500; color: " + p.textSecondary.cssHex() + "; }\n"
        "separator.orlen-jump-divider { background-color: " + p.textSecondary.cssRGBA(0.25) +
        "; min-height: 1px; }\n"
        "scrolledwindow.orlen-jump-list, scrolledwindow.orlen-jump-list > viewport { background: none; }\n"
        "box.orlen-jump-rows { padding: 8px; }\n"
        "box.orlen-jump-row { padding: 9px 14px; border-radius: 9px; }\n"
        "box.orlen-jump-row.selected { background-color: " + selectionColor.cssHex() + "; }\n"
        "label.orlen-jump-title { font-size: 15px; font-weight: 500; color: " + p.textPrimary.cssHex() + "; }\n"
        "label.orlen-jump-detail { font-size: 12px; color: " + p.textSecondary.cssHex() + "; }\n"
        "box.orlen-jump-row.selected label { color: " + p.background.cssHex() + "; }\n";
}

// The palette's look, once per display.
void installJumpStyle() { qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-jump", &jumpSheet); }

}  // namespace

std::string JumpView::trimmed(const std::string& query) { return std::string(Ascii::trim(query)); }

JumpView::JumpView(std::vector<JumpPalette::Row> all, Actions actions, const std::string& query)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), all_(std::move(all)), actions_(std::move(actions)) {
    installJumpStyle();
    add_css_class("orlen-jump");
    set_size_request(width, height);
    set_overflow(Gtk::Overflow::HIDDEN);
    const Palette& p = Palette::dark();

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header->add_css_class("orlen-jump-header");
    auto* glass = Gtk::make_managed<SymbolView>("magnifyingglass", 18, p.textSecondary);
    header->append(*glass);
    field_.add_css_class("orlen-jump-field");
    field_.set_has_frame(false);
    field_.set_placeholder_text(placeholder);
    field_.set_hexpand(true);
    field_.set_valign(Gtk::Align::CENTER);
    header->append(field_);
    auto* esc = Gtk::make_managed<Gtk::Label>("esc");
    esc->add_css_class("orlen-jump-esc");
    header->append(*esc);
    append(*header);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("orlen-jump-divider");
    append(*divider);

    scroller_.add_css_class("orlen-jump-list");
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_focusable(false);
    rowsBox_.add_css_class("orlen-jump-rows");
    scroller_.set_child(rowsBox_);
    append(scroller_);

    // Set before the change signal is connected, so the first text causes no rebuild of its own;
    // the constructor's last line does it once.
    field_.set_text(query);
    fieldSignals_.push_back(field_.signal_changed().connect([this] {
        selected_ = 0;
        rebuild();
    }));
    fieldSignals_.push_back(field_.signal_activate().connect([this] { run(selected_); }));
    auto keys = Gtk::EventControllerKey::create();
    // Capture lets this view see keys before the field, which would otherwise take the arrows for
    // itself. Returning true stops a key here; the rest, ordinary typing included, go on to the
    // field.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) {
            if (actions_.isJumpChord && actions_.isJumpChord(key, static_cast<unsigned>(modifiers))) {
                if (actions_.dismiss) actions_.dismiss();
                return true;
            }
            switch (key) {
                case GDK_KEY_Down:
                case GDK_KEY_KP_Down: moveSelection(+1); return true;
                case GDK_KEY_Up:
                case GDK_KEY_KP_Up: moveSelection(-1); return true;
                case GDK_KEY_Escape:
                    if (actions_.dismiss) actions_.dismiss();
                    return true;
                default: return false;
            }
        },
        false);
    add_controller(keys);
    rebuild();
}

JumpView::~JumpView() {
    // The field empties itself as it goes, after this view's own parts.
    for (auto& c : fieldSignals_) c.disconnect();
    // Clicks posted but not yet run hold this weakly and now do nothing.
    alive_.reset();
}

// The search row comes last, so it is the first choice only when nothing matches. Typing " news "
// filters by the text as typed, while the row offers and searches "news"; spaces alone add no such
// row.
std::vector<JumpPalette::Row> JumpView::shown() const {
    const std::string text = query();
    auto rows = JumpPalette::filter(all_, text);
    const std::string q = trimmed(text);
    if (!q.empty()) {
        auto search = actions_.searchLibrary;
        rows.push_back({"search", "Search the Library for \u201c" + q + "\u201d", "Library", "magnifyingglass",
                        [search, q] {
                            if (search) search(q);
                        }});
    }
    return rows;
}

bool JumpView::fieldFocused() const {
    // The entry gives the keyboard to a text widget inside it, so its own focus state would not
    // tell; FOCUS_WITHIN covers a widget and what is inside it.
    return (field_.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

bool JumpView::holdsFocus() const {
    return (get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

std::string JumpView::query() const { return field_.get_text(); }

void JumpView::run(int index) {
    auto rows = shown();
    // A posted click may arrive after the list has shrunk, and Return on an empty list asks for
    // row 0 of none; both end here with the palette still open.
    if (index < 0 || index >= static_cast<int>(rows.size())) return;
    auto action = rows[static_cast<size_t>(index)].run;
    if (actions_.used) actions_.used();
    if (actions_.dismiss) actions_.dismiss();
    if (action) action();
}

void JumpView::reset(std::vector<JumpPalette::Row> all, const std::string& query) {
    // The new rows go in first, as changing the field's text rebuilds from all_ at once.
    all_ = std::move(all);
    selected_ = 0;
    scroller_.get_vadjustment()->set_value(0);
    if (field_.get_text().raw() != query)
        field_.set_text(query);  // rebuilds through the field's change
    else
        rebuild();
}

// The selection stops at the ends. With five rows, Down from 4 stays at 4 and Up from 0 stays at
// 0; with none, `last` is 0 rather than -1.
void JumpView::moveSelection(int delta) {
    const int count = static_cast<int>(count_);
    const int last = std::max(count - 1, 0);
    selected_ = delta > 0 ? std::min(selected_ + 1, last) : std::max(selected_ - 1, 0);
    paintSelection();
    scrollToSelection();
}

Gtk::Widget* JumpView::entry(int index) const {
    if (index < 0 || index >= static_cast<int>(count_)) return nullptr;
    return drawn_[static_cast<size_t>(index)].box;
}

// Grows the pool up to `index` and never shrinks it. rebuild() uses the reference at once, before
// another call can grow drawn_ again.
JumpView::Drawn& JumpView::drawnRow(size_t index) {
    while (drawn_.size() <= index) {
        Drawn d;
        d.box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        d.box->add_css_class("orlen-jump-row");
        d.title = Gtk::make_managed<Gtk::Label>();
        d.title->add_css_class("orlen-jump-title");
        d.title->set_ellipsize(Pango::EllipsizeMode::END);
        d.title->set_xalign(0);
        d.title->set_hexpand(true);
        d.box->append(*d.title);
        d.detail = Gtk::make_managed<Gtk::Label>();
        d.detail->add_css_class("orlen-jump-detail");
        d.box->append(*d.detail);
        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([this, index = static_cast<int>(drawn_.size())](int, double, double) {
            // Run after the gesture has finished with the widget it belongs to.
            MainQueue::post([this, index, life = std::weak_ptr<bool>(alive_)] {
                if (!life.expired()) run(index);
            });
        });
        d.box->add_controller(click);
        rowsBox_.append(*d.box);
        drawn_.push_back(d);
    }
    return drawn_[index];
}

void JumpView::fill(Drawn& d, const JumpPalette::Row& row) {
    const std::string name = "jump-" + row.id;
    if (d.box->get_name().raw() != name) d.box->set_name(name);
    if (!d.symbol || d.symbolName != row.symbol) {
        // A symbol is drawn by name: a row showing another one gets a new one.
        const Palette& p = Palette::dark();
        // The colour follows d.selected because paintSelection() skips rows whose state has not
        // changed and would leave a new symbol in the wrong colour.
        auto* symbol = Gtk::make_managed<SymbolView>(row.symbol, 18, d.selected ? p.background : p.textSecondary);
        symbol->set_size_request(22, -1);
        if (d.symbol) {
            d.box->insert_child_after(*symbol, *d.symbol);
            d.box->remove(*d.symbol);
        } else {
            d.box->prepend(*symbol);
        }
        d.symbol = symbol;
        d.symbolName = row.symbol;
    }
    if (d.title->get_label().raw() != row.title) d.title->set_label(row.title);
    if (d.detail->get_label().raw() != row.detail) d.detail->set_label(row.detail);
    if (!d.box->get_visible()) d.box->set_visible(true);
}

void JumpView::rebuild() {
    const auto rows = shown();
    for (size_t i = 0; i < rows.size(); ++i) fill(drawnRow(i), rows[i]);
    for (size_t i = rows.size(); i < drawn_.size(); ++i)
        if (drawn_[i].box->get_visible()) drawn_[i].box->set_visible(false);
    // Set after the rows are filled and before painting, which walks the first count_ rows and
    // needs each to have its symbol.
    count_ = rows.size();
    paintSelection();
    scrollToSelection();
}

void JumpView::paintSelection() {
    const Palette& p = Palette::dark();
    for (size_t i = 0; i < count_; ++i) {
        Drawn& d = drawn_[i];
        const bool on = static_cast<int>(i) == selected_;
        // A row hidden while selected keeps its look until it is shown again. Say row 4 is
        // selected and typing leaves two rows: row 0 is painted now, and row 4 loses its fill once
        // five rows are back and it is compared again.
        if (on == d.selected) continue;
        d.selected = on;
        if (on)
            d.box->add_css_class("selected");
        else
            d.box->remove_css_class("selected");
        d.symbol->setColor(on ? p.background : p.textSecondary);
    }
}

void JumpView::scrollToSelection() {
    if (!entry(selected_)) return;
    scrollNow();
    // Rows made or moved this frame are placed by its layout: look again on
    // the next two frames, when the list's extent is known.
    if (scrollTicks_ == 0)
        add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            scrollNow();
            return --scrollTicks_ > 0;
        });
    // The callback scrolls, counts 2 to 1 and goes on, then scrolls, counts 1 to 0 and ends.
    // Another call in between sets 2 again without adding a second callback.
    scrollTicks_ = 2;
}

void JumpView::scrollNow() {
    if (!entry(selected_)) return;
    // The selected row's extent from the rows' own heights (no layout needed).
    const int width = std::max(rowsBox_.get_width() - 16, 1);
    // The 8 is the padding of the rows box in the sheet. With rows 40 high, row 0 runs from 8 to
    // 48, row 1 from 50 to 90 and row 2 from 92 to 132.
    double top = 8, bottom = 8;
    for (int i = 0; i <= selected_; ++i) {
        int m = 0, n = 0, b1 = 0, b2 = 0;
        drawn_[static_cast<size_t>(i)].box->measure(Gtk::Orientation::VERTICAL, width, m, n, b1, b2);
        if (i > 0) top = bottom + 2;
        bottom = top + n;
    }
    auto adjustment = scroller_.get_vadjustment();
    // The list moves just far enough. With a page of 100 at 0, a row ending at 132 scrolls it to
    // 32; going back to row 0, whose top is 8, scrolls it to 8.
    const double from = adjustment->get_value(), page = adjustment->get_page_size();
    if (page <= 0) return;
    if (top < from)
        adjustment->set_value(top);
    else if (bottom > from + page)
        adjustment->set_value(bottom - page);
}

}  // namespace orlen
