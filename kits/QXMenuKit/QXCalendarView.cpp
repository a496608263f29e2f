/*
 * Draws a month calendar as a single GTK widget and turns keys and pointer input into model calls
 * and host callbacks. layout() places everything for a given width; painting, hit testing,
 * measuring and the day elements' allocation read it, so what is drawn and what can be hit agree.
 * Moving about changes model_ first, then refreshes the accessible texts and queues a resize,
 * because another month may need another number of rows. A clicked day that may be picked goes
 * straight to the host, and the selection shows only once the host calls update().
 */
#include "QXMenuKit/QXCalendarView.hpp"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXText.hpp"

namespace qx {

namespace {

// At the fixed width of 276 these leave 262 inside the padding and seven columns of (262 - 6 * 2)
// / 7 = 35.7 each.
constexpr double pad = 7, navSize = 32, letterRow = 23, cellHeight = 36, gap = 2, footerButton = 26;

double textWidth(const std::string& text, const QXFont& font) {
    return QXText::measure(QXText::layout(text, font)).width;
}

}  // namespace

void QXLinkButtonStyle::draw(Gtk::Snapshot& s, const QXRect& frame, const std::string& label, bool pressed) const {
    if (pressed) QXPaint::roundedFill(s, frame, radius, r.t.hover);
    QXPaint::text(s, label, QXFont::system(font, 600), frame, r.t.accentInk, QXTextAlign::center);
}

// Draws the back alone, so the caller paints its glyph or number afterwards. Hovered and pressed
// look the same, and a disabled button gets no fill.
void QXHoverButtonStyle::drawBack(Gtk::Snapshot& s, const QXRect& frame, bool hover, bool pressed) const {
    if (enabled && (hover || pressed)) QXPaint::roundedFill(s, frame, radius, r.t.hover);
}

// What assistive technology sees of a day: a button named by the spoken date,
// selected, disabled when it cannot be picked, with the hint "Today" on
// today. It draws nothing and takes no pointer: the view does both.
class QXCalendarView::DayElement : public Gtk::Widget {
public:
    DayElement() : Glib::ObjectBase("QXCalendarDay") {
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
        set_can_target(false);
        set_focusable(false);
    }
    void describe(const std::string& spoken, const QXDayCell& cell) {
        // Elements are reused for other days, so the description and both states are written each
        // time, also when they are off. The -1 ends the variable argument list.
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, cell.today ? "Today" : "", -1);
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, cell.selected,
                                    GTK_ACCESSIBLE_STATE_DISABLED, !cell.pickable, -1);
    }
};

QXCalendarView::QXCalendarView(QXCalendarInput input, bool showsClear, Callbacks callbacks, bool fixedWidth,
                               QXCalendarModel::Clock clock)
    : Glib::ObjectBase("QXCalendarView"),
      model_(std::move(input), std::move(clock)),
      showsClear_(showsClear),
      callbacks_(std::move(callbacks)),
      fixedWidth_(fixedWidth) {
    set_focusable(true);
    set_focus_on_click(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Calendar", -1);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return press(keyval); }, false);
    add_controller(keys);
    auto clicks = Gtk::GestureClick::create();
    clicks->signal_pressed().connect([this](int, double x, double y) {
        pressed_ = hitAt(x, y);
        queue_draw();
    });
    clicks->signal_released().connect([this](int, double x, double y) {
        Hit hit = hitAt(x, y);
        // A press on one target let go over another does nothing. pressed_ is cleared before
        // activate(), which may call into the host.
        bool same = hit == pressed_;
        pressed_ = {};
        queue_draw();
        if (same) activate(hit);
    });
    add_controller(clicks);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_motion().connect([this](double x, double y) {
        Hit hit = hitAt(x, y);
        if (hit != hover_) {
            hover_ = hit;
            queue_draw();
        }
    });
    motion->signal_leave().connect([this] {
        hover_ = {};
        queue_draw();
    });
    add_controller(motion);
    // Shown: the grid takes the keyboard, focused on the selected day or today.
    signal_map().connect([this] {
        // Mapping again keeps a day already focused; only a view without one asks the model for
        // its starting day. The accessible text follows, as the focus may have moved.
        if (!model_.focusedDay()) model_.shown();
        grab_focus();
        updateAccessible();
    });
    QXEnvironment::redrawOnChange(*this);
    updateAccessible();
}

QXCalendarView::~QXCalendarView() = default;

// Called through letGo_ on disposal or destruction, whichever comes first. The elements were made
// with new, so each is unparented and then deleted here; clearing the vector leaves no stale
// pointers behind.
void QXCalendarView::releaseDays() {
    for (auto* e : dayElements_) {
        e->unparent();
        delete e;
    }
    dayElements_.clear();
}

// Keeps one element per day of the shown month, adding or deleting at the end: going from 31 days
// to 30 deletes one. Elements stand in day order without the blanks, so element i belongs to the
// i-th real day, which size_allocate_vfunc relies on.
void QXCalendarView::syncDayElements() {
    const auto days = model_.days();
    std::size_t n = 0;
    for (const auto& d : days) n += d.has_value();
    while (dayElements_.size() < n) {
        auto* e = new DayElement();
        e->set_parent(*this);
        dayElements_.push_back(e);
    }
    while (dayElements_.size() > n) {
        dayElements_.back()->unparent();
        delete dayElements_.back();
        dayElements_.pop_back();
    }
    // The names change only with the month (a formatter per day is costly).
    const QXInstant month = model_.shownMonth();
    if (spokenMonth_ != month || spokenNames_.size() != n) {
        spokenNames_.clear();
        for (const auto& d : days)
            if (d) spokenNames_.push_back(spoken(*d, model_.input().calendar));
        spokenMonth_ = month;
    }
    std::size_t i = 0;
    for (const auto& d : days)
        if (d) {
            dayElements_[i]->describe(spokenNames_[i], model_.cell(*d, false));
            ++i;
        }
}

// Walks days and elements in step, skipping blanks: with three leading blanks, element 0 goes to
// cell 3. The bound on i covers a model that has more days than there are elements. Cutting to
// whole pixels touches only the elements' places, as paint() uses the exact rectangles.
void QXCalendarView::size_allocate_vfunc(int width, int, int) {
    const Layout l = layout(width);
    const auto days = model_.days();
    std::size_t i = 0;
    for (std::size_t k = 0; k < days.size() && i < dayElements_.size(); ++k) {
        if (!days[k]) continue;
        const QXRect& r = l.cells[k];
        dayElements_[i++]->size_allocate(Gtk::Allocation(static_cast<int>(r.x), static_cast<int>(r.y),
                                                         static_cast<int>(r.width), static_cast<int>(r.height)),
                                         -1);
    }
}

void QXCalendarView::update(QXCalendarInput input) {
    model_.update(std::move(input));
    updateAccessible();
    queue_resize();
}

// Describes the view by its focused day, else by the shown month. The day elements cannot take the
// focus, so this text is what tells of a moved focus.
void QXCalendarView::updateAccessible() {
    syncDayElements();
    std::string description = monthTitle(model_.shownMonth(), model_.input().calendar);
    if (auto f = model_.focusedDay()) description = spoken(*f, model_.input().calendar);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(),
                                   -1);
}

// Keypad arrows and Enter count like the main ones. An unmapped key returns false before the model
// is touched, so it can travel on; a mapped one returns true even when nothing comes of it.
bool QXCalendarView::press(unsigned keyval) {
    std::optional<QXCalendarKey> key;
    switch (keyval) {
    case GDK_KEY_Left: case GDK_KEY_KP_Left: key = QXCalendarKey::left; break;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: key = QXCalendarKey::right; break;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: key = QXCalendarKey::up; break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: key = QXCalendarKey::down; break;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: key = QXCalendarKey::enter; break;
    case GDK_KEY_Escape: key = QXCalendarKey::escape; break;
    default: return false;
    }
    auto result = model_.key(*key);
    updateAccessible();
    queue_resize();
    // The host is called last, with the model, the accessible texts and the resize already seen
    // to.
    if (result.cancel && callbacks_.onCancel) callbacks_.onCancel();
    if (result.pick && callbacks_.onPick) callbacks_.onPick(*result.pick);
    return true;
}

// Works from top to bottom, y being the next free edge. With five rows at normal contrast the grid
// starts at 7 + 32 + 8 + 23 = 70, the divider at 70 + 5 * 36 + 4 * 2 + 8 = 266 and the footer at
// 275, for a height of 308; a sixth row adds 38.
QXCalendarView::Layout QXCalendarView::layout(double width) const {
    Layout l;
    const double w = width - 2 * pad;
    l.previous = {pad, pad, navSize, navSize};
    l.next = {width - pad - navSize, pad, navSize, navSize};
    l.title = {pad + navSize, pad, std::max(0.0, w - 2 * navSize), navSize};
    double y = pad + navSize + 8;
    // Below a width of 96 the columns stop shrinking at 10 and the grid runs past the right
    // padding.
    const double column = std::max(10.0, (w - 6 * gap) / 7);
    for (int i = 0; i < 7; ++i) l.letters.push_back({pad + i * (column + gap), y, column, letterRow});
    y += letterRow;
    const auto days = model_.days();
    // Whole weeks only: days() must fill its rows to seven, or a last partial row would get cells
    // but no height.
    const std::size_t rows = days.size() / 7;
    for (std::size_t i = 0; i < days.size(); ++i)
        l.cells.push_back({pad + static_cast<double>(i % 7) * (column + gap),
                           y + static_cast<double>(i / 7) * (cellHeight + gap), column, cellHeight});
    y += static_cast<double>(rows) * cellHeight + static_cast<double>(rows > 0 ? rows - 1 : 0) * gap + 8;
    const double line = QXDivider::width(QXEnvironment::of(*this).appearance.increasedContrast);
    l.divider = {pad, y, w, line};
    y += line + 8;
    const QXFont link = QXFont::system(QXLinkButtonStyle::font, 600);
    l.today = {pad, y, textWidth("Today", link) + 2 * QXLinkButtonStyle::padX, footerButton};
    double clearWidth = textWidth("Clear", link) + 2 * QXLinkButtonStyle::padX;
    l.clear = showsClear_ ? QXRect{width - pad - clearWidth, y, clearWidth, footerButton} : QXRect{};
    l.height = y + footerButton + pad;
    return l;
}

// The height follows from the number of rows, not from the width, so neither size depends on the
// other.
Gtk::SizeRequestMode QXCalendarView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void QXCalendarView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Without a fixed width the view may shrink to 14 + 70 + 12 = 96, where the columns reach
        // their least width of 10.
        minimum = fixedWidth_ ? static_cast<int>(fixedWidthValue) : static_cast<int>(2 * pad + 7 * 10 + 6 * gap);
        natural = static_cast<int>(fixedWidthValue);
    } else {
        // As many rows as the month needs: the footer follows the grid.
        minimum = natural = static_cast<int>(std::ceil(layout(fixedWidthValue).height));
    }
}

// Right and bottom edges lie outside, so touching rectangles never both claim a point, and the
// gaps between cells hit nothing. Blanks are skipped, while a day that cannot be picked still hits
// and is turned down in activate().
QXCalendarView::Hit QXCalendarView::hitAt(double x, double y) const {
    const Layout l = layout(get_width());
    auto inside = [&](const QXRect& r) { return x >= r.minX() && x < r.maxX() && y >= r.minY() && y < r.maxY(); };
    if (inside(l.previous)) return {Target::previous};
    if (inside(l.next)) return {Target::next};
    if (inside(l.today)) return {Target::today};
    if (showsClear_ && inside(l.clear)) return {Target::clear};
    const auto days = model_.days();
    for (std::size_t i = 0; i < l.cells.size(); ++i)
        if (days[i] && inside(l.cells[i])) return {Target::cell, i};
    return {};
}

void QXCalendarView::click(double x, double y) { activate(hitAt(x, y)); }

// A pick or a clear returns right after the host's callback without touching the view again. The
// other cases break out to the refresh below; "Today" without a pick needs it too, since the model
// may have moved to today's month.
void QXCalendarView::activate(const Hit& hit) {
    switch (hit.target) {
    case Target::previous: model_.navigate(-1); break;
    case Target::next: model_.navigate(1); break;
    case Target::today:
        if (auto t = model_.today(); t && callbacks_.onPick) {
            callbacks_.onPick(*t);
            return;
        }
        break;
    case Target::clear:
        if (callbacks_.onClear) callbacks_.onClear();
        return;
    case Target::cell: {
        auto days = model_.days();
        if (hit.cell < days.size() && days[hit.cell] && model_.allowed(*days[hit.cell]) && callbacks_.onPick) {
            callbacks_.onPick(*days[hit.cell]);
            return;
        }
        break;
    }
    case Target::none: return;
    }
    updateAccessible();
    queue_resize();
}

void QXCalendarView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const QXEnvironment env = QXEnvironment::of(*this);
    paint(*snapshot, layout(get_width()), env.resolved(), 14 * env.appearance.textScale, has_focus());
}

double QXCalendarView::paintStill(Gtk::Snapshot& s, double width, const QXResolved& r, double dayFont) const {
    const Layout l = layout(width);
    paint(s, l, r, dayFont, false);
    return l.height;
}

void QXCalendarView::paint(Gtk::Snapshot& s, const Layout& l, const QXResolved& r, double dayFont,
                           bool gridFocused) const {
    const auto& t = r.t;
    const auto& calendar = model_.input().calendar;

    QXHoverButtonStyle nav{r, 8, true};
    nav.drawBack(s, l.previous, hover_.target == Target::previous, pressed_.target == Target::previous);
    nav.drawBack(s, l.next, hover_.target == Target::next, pressed_.target == Target::next);
    QXPaint::glyph(s, QXGlyph::chevronLeft, l.previous, 18, 2, t.ink);
    QXPaint::glyph(s, QXGlyph::chevronRight, l.next, 18, 2, t.ink);
    QXPaint::text(s, monthTitle(model_.shownMonth(), calendar), QXFont::system(15, 700), l.title, t.ink,
                  QXTextAlign::center);

    const auto letters = model_.weekdayLetters();
    for (std::size_t i = 0; i < 7; ++i)
        QXPaint::text(s, letters[i], QXFont::system(12), l.letters[i], t.muted, QXTextAlign::center);

    const auto days = model_.days();
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (!days[i]) continue;
        const QXDayCell cell = model_.cell(*days[i], gridFocused);
        const QXRect& frame = l.cells[i];
        // The opacity covers the cell's fill, ring and number alike; the pop at the end of the
        // loop body must keep the same condition to balance it.
        if (!cell.pickable) QXPaint::pushOpacity(s, 0.35);
        // One fill per cell: selected wins over focused, and focused over hovered or pressed. A
        // day that cannot be picked gets no hover fill.
        if (cell.selected) {
            QXPaint::roundedFill(s, frame, 9, t.accent);
        } else if (cell.focused) {
            QXPaint::roundedFill(s, frame, 9, t.hover);
        } else if (cell.pickable) {
            QXHoverButtonStyle{r, 9, true}.drawBack(s, frame, hover_ == Hit{Target::cell, i},
                                                    pressed_ == Hit{Target::cell, i});
        }
        if (cell.today && !cell.selected)
            QXPaint::insideStroke(s, frame, 9, r.increasedContrast ? 1.5 : 1,
                                  r.increasedContrast ? t.ink.opacity(0.45) : t.line);
        QXFont font = QXFont::system(dayFont, cell.selected ? 600 : 400);
        font.monospacedDigits = true;
        QXPaint::text(s, std::to_string(calendar.wall(*days[i]).day), font, frame, cell.selected ? t.onAccent : t.ink,
                      QXTextAlign::center);
        if (!cell.pickable) QXPaint::popOpacity(s);
    }

    QXPaint::roundedFill(s, l.divider, 0, QXDivider::color(r));
    QXLinkButtonStyle link{r};
    link.draw(s, l.today, "Today", pressed_.target == Target::today);
    if (showsClear_) link.draw(s, l.clear, "Clear", pressed_.target == Target::clear);
}

QXDivider::QXDivider() : Glib::ObjectBase("QXDivider") {
    set_vexpand(true);
    QXEnvironment::redrawOnChange(*this);
}

// The width is rounded up to whole pixels, so increased contrast asks for 2 and draws 1.5 of them.
// No height is asked for; vexpand takes what the container gives.
void QXDivider::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                              int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL)
        minimum = natural = static_cast<int>(std::ceil(width(QXEnvironment::of(*this).appearance.increasedContrast)));
    else
        minimum = natural = 0;
}

void QXDivider::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const QXResolved r = QXEnvironment::of(*this).resolved();
    QXPaint::roundedFill(*snapshot, {0, 0, width(r.increasedContrast), static_cast<double>(get_height())}, 0,
                         color(r));
}

}  // namespace qx
