/*
 * Shows a context menu as a popup that drills into submenus in place, one level at a time.
 * QXContextMenu::show() hands the presenter a factory for a QXDrillList. There pick() either
 * reports a row to run or pushes its submenu onto stack_, and back() pops it; both clear the
 * filter, call rebuild() and queue a refit of the popup. A row's action does not run at the click:
 * it is parked in a box shared with the close handler, which takes it out and runs it.
 */
#include "QXMenuKit/QXContextMenu.hpp"

#include <algorithm>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXMenuRules.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPlainButton.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "QXMenuKit/QXRunAfterClose.hpp"

namespace qx {

namespace {

// The filter field's frame, and the list's scroll bars without the theme's
// transitions: a scroll bar's style changes as its scroller is realized and
// whenever a level needs scrolling, and a transition running then keeps the
// frame clock ticking for its length, so a key pressed meanwhile waits for the
// next tick instead of being drawn at once.
void installDrillLook(GdkDisplay* display) {
    QXDisplayStyle::install(display, "qx-drill",
                            "text.qx-drill-filter { border: 1px solid alpha(currentColor, 0.3);"
                            " border-radius: 6px; padding: 4px 6px; min-height: 20px; }\n"
                            "scrolledwindow.qx-drill-scroller > scrollbar,"
                            " scrolledwindow.qx-drill-scroller > scrollbar slider { transition: none; }\n");
}

// The back chevron: the kit's glyph at 12 in `muted`.
class BackFace : public Gtk::Widget {
public:
    BackFace() : Glib::ObjectBase("QXDrillBack") { set_can_target(false); }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& min, int& nat, int& mb, int& nb) const override {
        min = nat = 16;
        mb = nb = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        const QXResolved r = QXEnvironment::of(*this).resolved();
        QXPaint::glyph(*s, QXGlyph::chevronLeft, {0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())},
                       12, 2.4, r.t.muted);
    }
};

// The title: 13, semibold, `ink`, one line.
class TitleText : public Gtk::Widget {
public:
    explicit TitleText(std::string text) : Glib::ObjectBase("QXDrillTitle"), text_(std::move(text)) {
        set_hexpand(true);
        set_can_target(false);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
    }
    const std::string& text() const { return text_; }

protected:
    // The least width is 0, so a long title can be squeezed instead of forcing its row wider.
    void measure_vfunc(Gtk::Orientation o, int, int& min, int& nat, int& mb, int& nb) const override {
        mb = nb = -1;
        const QXTextSize t = QXText::measure(QXText::layout(text_, QXFont::system(13, 600)));
        if (o == Gtk::Orientation::HORIZONTAL) {
            min = 0;
            nat = static_cast<int>(std::ceil(t.width));
        } else {
            min = nat = static_cast<int>(std::ceil(t.height));
        }
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        const QXResolved r = QXEnvironment::of(*this).resolved();
        QXPaint::text(*s, text_, QXFont::system(13, 600),
                      {0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())}, r.t.ink);
    }

private:
    std::string text_;
};

}  // namespace

// ----- rules

std::size_t QXDrillList::rowCount(const std::vector<QXMenuSection>& level) {
    std::size_t n = 0;
    for (const auto& s : level) n += s.actions.size();
    return n;
}

// Filters one level, keeping row order and section titles. A row stays when the query occurs
// anywhere in its folded title or shortcut, and a section left without rows is dropped: of
// sections with 3 and 2 rows, where only one row of the first matches, one section with one row
// remains. A query that normalizes to nothing returns the level whole. Rows inside a submenu are
// not searched.
std::vector<QXMenuSection> QXDrillList::shown(const std::vector<QXMenuSection>& level, std::string_view query) {
    const std::string needle = QXMenuText::normalizedQuery(query);
    if (needle.empty()) return level;
    std::vector<QXMenuSection> kept;
    for (const auto& section : level) {
        std::vector<QXMenuAction> rows;
        for (const auto& row : section.actions) {
            if (QXMenuText::folded(row.title).find(needle) != std::string::npos ||
                QXMenuText::folded(row.shortcut.value_or("")).find(needle) != std::string::npos)
                rows.push_back(row);
        }
        if (!rows.empty()) kept.emplace_back(std::move(rows), section.title);
    }
    return kept;
}

// ----- view

QXDrillList::QXDrillList(std::vector<QXMenuSection> root, std::optional<std::string> title, OnRun onRun,
                         OnCancel onCancel, QXPopupPresenter& presenter)
    : Glib::ObjectBase("QXDrillList"),
      root_(std::move(root)),
      title_(std::move(title)),
      onRun_(std::move(onRun)),
      onCancel_(std::move(onCancel)),
      presenter_(presenter) {
    body_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    body_->set_parent(*this);
    // body_ is parented by hand, so it has to be unparented when the toolkit disposes this widget.
    // The null keeps the destructor and the size methods from using it afterwards.
    signal_destroy().connect([this] {
        if (body_) body_->unparent();
        body_ = nullptr;
    });
    // Left goes back a level when the focused control lets it pass.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Left && keyval != GDK_KEY_KP_Left) return false;
            // At the root Left is passed on, as there is no level to go back to.
            if (stack_.empty()) return false;
            back();
            return true;
        },
        false);
    add_controller(keys);
    rebuild(true);
}

// An open submenu is titled by the row that led to it. At the root this may be empty, and
// rebuild() then makes no title row.
std::optional<std::string> QXDrillList::titleLine() const {
    if (!stack_.empty()) return stack_.back().title;
    return title_;
}

// The list's callbacks and queued refits share the flag cleared here, so those that come later do
// nothing. body_ is still set only when the destroy signal has not come first.
QXDrillList::~QXDrillList() {
    *alive_ = false;
    if (body_) body_->unparent();
}

Gtk::SizeRequestMode QXDrillList::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void QXDrillList::measure_vfunc(Gtk::Orientation o, int forSize, int& min, int& nat, int& mb, int& nb) const {
    mb = nb = -1;
    if (o == Gtk::Orientation::HORIZONTAL) {
        // At least 240, ideally 300 (at most 420 is kept in allocation).
        min = static_cast<int>(minWidth);
        nat = static_cast<int>(idealWidth);
        return;
    }
    // The height is taken at the width the body will get: cut to maxWidth as in
    // size_allocate_vfunc, or idealWidth when no width is given (forSize is -1).
    const int width = forSize > 0 ? std::min(forSize, static_cast<int>(maxWidth)) : static_cast<int>(idealWidth);
    int b1 = 0, b2 = 0;
    if (body_) body_->measure(o, width, min, nat, b1, b2);
}

void QXDrillList::size_allocate_vfunc(int width, int height, int) {
    if (body_) body_->size_allocate(Gtk::Allocation(0, 0, std::min(width, static_cast<int>(maxWidth)), height), -1);
}

// Shows level(): the first call makes the scroller and the list, later ones only give the list new
// rows. The order in body_ is title, filter, scroller; on later calls the scroller is already
// there, so the other two are put in at the front instead of appended.
void QXDrillList::rebuild(bool focusList) {
    building_ = true;
    // The title line and the field are made afresh; the scroller and its
    // list stay and take the new level's rows.
    if (titleRow_) body_->remove(*titleRow_);
    if (filter_) body_->remove(*filter_);
    titleRow_ = nullptr;
    back_ = nullptr;
    filter_ = nullptr;

    if (auto text = titleLine()) {
        titleRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        titleRow_->set_margin_top(6);
        titleRow_->set_margin_start(12);
        titleRow_->set_margin_bottom(2);
        titleRow_->set_margin_end(12);
        if (!stack_.empty()) {
            back_ = Gtk::make_managed<Gtk::Button>();
            QXPlainButton::apply(*back_);
            back_->set_child(*Gtk::make_managed<BackFace>());
            back_->set_focus_on_click(false);
            gtk_accessible_update_property(GTK_ACCESSIBLE(back_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Back", -1);
            back_->signal_clicked().connect([this] { back(); });
            titleRow_->append(*back_);
        }
        titleRow_->append(*Gtk::make_managed<TitleText>(*text));
        body_->prepend(*titleRow_);
    }
    // The whole level is counted, not the filtered rows, so the query has no say in whether there
    // is a field.
    if (rowCount(level()) >= filterFrom) {
        filter_ = Gtk::make_managed<Gtk::Text>();
        filter_->set_placeholder_text("Type to filter");
        filter_->add_css_class("qx-drill-filter");
        filter_->set_margin_start(8);
        filter_->set_margin_end(8);
        filter_->set_text(query_);
        filter_->property_text().signal_changed().connect([this] {
            if (!building_ && filter_) setQuery(filter_->get_text());
        });
        // Enter in the field picks the first shown row. The plus turns the lambda into the plain
        // function pointer that G_CALLBACK needs, with the list passed as user data.
        g_signal_connect(filter_->gobj(), "activate",
                         G_CALLBACK(+[](GtkText*, gpointer self) { static_cast<QXDrillList*>(self)->submitFilter(); }),
                         this);
        if (titleRow_)
            body_->insert_child_after(*filter_, *titleRow_);
        else
            body_->insert_child_at_start(*filter_);
    }
    building_ = false;
    // The list outlives the level, so the old highlight and scroll position are reset by hand.
    if (list_) {
        list_->setSections(shown(level(), query_));
        list_->setHighlighted(std::nullopt);
        if (auto adjustment = scroller_->get_vadjustment()) adjustment->set_value(0);
        if (focusList) list_->grab_focus();
        return;
    }
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    // The height follows the list up to listCap, beyond which it scrolls; the width does not
    // scroll.
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_propagate_natural_height(true);
    scroller_->set_max_content_height(static_cast<int>(listCap));
    scroller_->set_has_frame(false);
    scroller_->add_css_class("qx-drill-scroller");
    installDrillLook(get_display() ? get_display()->gobj() : gdk_display_get_default());
    body_->append(*scroller_);

    // The list itself, for the level as the filter shows it.
    list_ = Gtk::make_managed<QXActionList>(
        shown(level(), query_), false,
        [this, alive = alive_](const QXMenuAction& row) {
            if (*alive) pick(row);
        },
        [this, alive = alive_] {
            if (*alive && onCancel_) onCancel_();
        });
    scroller_->set_child(*list_);
    if (focusList) list_->grab_focus();
}

// Takes text typed in the field as well as a query set from code. The early return ends the round
// when the query is already in force. Only the list's rows change, without rebuild(), so the field
// stays in place while the user types.
void QXDrillList::setQuery(const std::string& query) {
    if (query == query_) return;
    query_ = query;
    if (filter_ && std::string(filter_->get_text()) != query) {
        building_ = true;
        filter_->set_text(query);
        building_ = false;
    }
    if (list_) list_->setSections(shown(level(), query_));
    refitSoon();
}

// Reports a plain row or opens a submenu row as the next level. row may come from the list, whose
// sections rebuild() replaces, so it is read before that call and not after.
void QXDrillList::pick(const QXMenuAction& row) {
    if (!row.submenu) {
        if (onRun_) onRun_(row);
        return;
    }
    stack_.push_back({row.title, *row.submenu});
    query_.clear();
    rebuild(true);
    refitSoon();
}

void QXDrillList::back() {
    if (stack_.empty()) return;
    stack_.pop_back();
    query_.clear();
    rebuild(true);
    refitSoon();
}

// Acts on the first row the filter leaves. When that one is disabled nothing happens, even if an
// enabled row follows it.
void QXDrillList::submitFilter() {
    const auto sections = shown(level(), query_);
    if (sections.empty() || sections.front().actions.empty()) return;
    const QXMenuAction first = sections.front().actions.front();
    if (first.disabled) return;
    pick(first);
}

void QXDrillList::refitSoon() {
    // The menu can be gone when the queued call has its turn, so the flag is read before the list
    // or the presenter is touched.
    orlen::MainQueue::post([this, alive = alive_] {
        if (!*alive) return;
        ++refits_;
        presenter_.refit();
    });
}

// ----- context menu

void QXContextMenu::show(std::vector<QXMenuSection> sections, std::optional<std::string> title, Gtk::Window& window,
                         QXPoint point, const QXMenuStyle& style, std::optional<ColorScheme> scheme) {
    const ColorScheme used = scheme.value_or(QXEnvironment::of(window).colorScheme());
    // Shared by the run callback, which parks the action, and the close handler, which takes it. A
    // cancel parks nothing, so nothing runs.
    auto box = std::make_shared<QXRunAfterClose>();
    QXPopupPresenter& presenter = presenter_;
    // The token comes out of present(), which itself takes this factory, so the callbacks hold the
    // token's place and read it only when they close the menu. The captured sections are copied
    // into each list, which leaves the factory fit to be called again.
    auto content = [sections = std::move(sections), title = std::move(title), box, &presenter,
                    last = lastToken_]() -> Gtk::Widget* {
        return Gtk::make_managed<QXDrillList>(
            sections, title,
            [box, &presenter, last](const QXMenuAction& row) {
                box->park(row.action);
                presenter.close(QXPopupClose::dismissed, *last);
            },
            [&presenter, last] { presenter.close(QXPopupClose::dismissed, *last); }, presenter);
    };
    *lastToken_ = presenter.present(
        QXRect{point.x, point.y, 0, 0}, &window, style, used, minWidth,
        [box](QXPopupClose) {
            if (auto action = box->take()) action();
        },
        content);
}

}  // namespace qx
