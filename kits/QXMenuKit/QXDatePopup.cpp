/*
 * Builds a calendar, a time list or both from one input, and reports through that input's commit
 * and cancel handlers. With a date alone, a calendar pick commits at once. With date and time, the
 * pick goes to stage, which records the day, updates the calendar and lets buildTimes replace the
 * list; a time pick then commits. Nothing here closes the popup: that is left to the handlers.
 */
#include "QXMenuKit/QXDatePopup.hpp"

#include <cmath>
#include <stdexcept>

#include "QXMenuKit/QXTime.hpp"

namespace qx {

// Rounds to the nearest nanosecond, so 1.5 seconds becomes 1500000000 and a product just under a
// whole number is not cut down.
QXInstant QXDatePopup::instantOf(double wallSeconds) {
    return QXInstant{std::chrono::nanoseconds{static_cast<std::int64_t>(std::llround(wallSeconds * 1e9))}};
}

QXInstant QXDatePopup::present() const {
    if (in_.now) return *in_.now;
    return instantOf(in_.clock->wall());
}

QXDatePopup::QXDatePopup(QXDatePopupInput input)
    : Glib::ObjectBase("QXDatePopup"), Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), in_(std::move(input)) {
    // Checked even when a fixed `now` is given, because the time list receives the clock as well.
    if (!in_.clock) throw std::invalid_argument("QXDatePopup: no clock was given");
    // Without a caller's stage a private one is made, so stage can write through the pointer
    // unchecked.
    if (!in_.stage) in_.stage = std::make_shared<QXDateStage>();
    auto cancel = [this] {
        if (in_.cancel) in_.cancel();
    };
    auto clockNow = [this] { return present(); };
    using C = QXDateComponents;
    if (in_.components == C::date || in_.components == C::dateTime) {
        const bool both = in_.components == C::dateTime;
        QXCalendarView::Callbacks callbacks;
        callbacks.onPick = [this, both](QXInstant p) {
            if (both)
                stage(p);
            else if (in_.commit)
                in_.commit(QXTime::keepTime(in_.value, p, in_.calendar));
        };
        callbacks.onClear = [this] {
            if (in_.commit) in_.commit(std::nullopt);
        };
        callbacks.onCancel = cancel;
        calendar_ = Gtk::make_managed<QXCalendarView>(
            QXCalendarInput{in_.value, in_.calendar, in_.range, in_.now}, in_.allowsClear, std::move(callbacks),
            !both && !in_.sheet, clockNow);
        if (both && !in_.sheet) calendar_->set_size_request(264, -1);
        append(*calendar_);
    }
    if (in_.components == C::time || in_.components == C::dateTime) {
        if (in_.components == C::dateTime) {
            if (in_.sheet) {
                set_orientation(Gtk::Orientation::VERTICAL);
                set_spacing(8);
            } else {
                auto* divider = Gtk::make_managed<QXDivider>();
                divider->set_margin_start(12);
                divider->set_margin_end(10);
                append(*divider);
            }
        }
        timesSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        timesSlot_->set_valign(Gtk::Align::START);
        append(*timesSlot_);
        buildTimes();
    }
    set_valign(Gtk::Align::START);
    // Beside the time list the calendar takes the keyboard first; the list
    // is a Tab away. (Runs after the children's own focus on map.)
    signal_map().connect([this] {
        if (calendar_) calendar_->grab_focus();
    });
}

// The day is kept twice: the shared stage lets the owner settle it after a close, while the local
// copy drives what the calendar and the list show.
void QXDatePopup::stage(QXInstant day) {
    staged_ = day;
    in_.stage->day = day;
    auto shown = QXDateRules::shownValue(in_.value, staged_, in_.calendar);
    if (calendar_) calendar_->update(QXCalendarInput{shown, in_.calendar, in_.range, in_.now});
    buildTimes();
}

void QXDatePopup::buildTimes() {
    if (!timesSlot_) return;
    const bool both = in_.components == QXDateComponents::dateTime;
    auto shown = both ? QXDateRules::shownValue(in_.value, staged_, in_.calendar) : in_.value;
    // The list keeps its identity (typed text, refusal) while the day stays.
    std::optional<QXInstant> identity = shown ? std::optional(in_.calendar.startOfDay(*shown)) : std::nullopt;
    // Identity is the start of the shown day. With a value on March 4, staging March 6 builds a
    // new list, while picking March 6 again returns here. An empty value has no identity, so the
    // first build is let through only because there is no list yet.
    if (times_ && identity == timesIdentity_) return;
    timesIdentity_ = identity;
    if (times_) timesSlot_->remove(*times_);
    // An empty value still needs a day to list times for, so the present stands in as the second
    // field while the first stays empty.
    QXTimeListInput list{shown, shown ? *shown : present(), in_.calendar, in_.step, in_.lo, in_.hi, in_.range};
    const double maxHeight = both ? (in_.sheet ? 170 : 300) : 264;
    QXTimeListView::Callbacks callbacks;
    callbacks.onPick = [this](QXInstant t) {
        // The list was built from the shown value, staged day included, so the picked instant is
        // passed on without being combined with the day again.
        if (in_.commit) in_.commit(t);
    };
    callbacks.onCancel = [this] {
        if (in_.cancel) in_.cancel();
    };
    times_ = Gtk::make_managed<QXTimeListView>(std::move(list), maxHeight, in_.clock, std::move(callbacks));
    if (!in_.sheet) times_->set_size_request(both ? 150 : 218, -1);
    timesSlot_->append(*times_);
}

}  // namespace qx
