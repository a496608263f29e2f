/*
 * Computes what a month grid shows and how keys and buttons move through it. The month on show is
 * the one navigated to, else the selection's, else the present one, and the cells are worked out
 * from it on each call. Focus is kept apart from the month, and a picked day is handed back to the
 * caller, not stored as the selection.
 */
#include "QXMenuKit/QXCalendarModel.hpp"

namespace qx {

QXCalendarModel::QXCalendarModel(QXCalendarInput input, Clock clock) : in_(std::move(input)), clock_(std::move(clock)) {}

std::string QXCalendarModel::monthTitle(QXInstant at, const QXCalendar& calendar) {
    return calendar.formatSkeleton(at, "MMMMyyyy", "en_US");
}

std::string QXCalendarModel::spoken(QXInstant at, const QXCalendar& calendar) {
    return calendar.formatFullDate(at, "en_US");
}

QXInstant QXCalendarModel::present() const {
    if (in_.now) return *in_.now;
    return clock_ ? clock_() : std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

QXInstant QXCalendarModel::monthStart(QXInstant d) const { return in_.calendar.monthStart(d).value_or(d); }

QXInstant QXCalendarModel::shownMonth() const {
    if (month_) return *month_;
    if (in_.selection) return monthStart(*in_.selection);
    return monthStart(in_.calendar.startOfDay(present()));
}

std::vector<std::optional<QXInstant>> QXCalendarModel::days() const {
    const auto& c = in_.calendar;
    QXInstant m = shownMonth();
    int w = c.wall(m).weekday;
    // Blanks before day one; adding 7 keeps the remainder from going negative. With a first
    // weekday of 2 and a month starting on weekday 1, (1 - 2 + 7) % 7 gives 6 blanks; 30 days make
    // 36 cells, padded to 42.
    std::vector<std::optional<QXInstant>> out(static_cast<std::size_t>((w - c.firstWeekday() + 7) % 7));
    int n = c.daysInMonth(m);
    if (n <= 0) n = 30;
    for (int i = 0; i < n; ++i) out.push_back(i == 0 ? std::optional<QXInstant>(m) : c.addDays(m, i));
    while (out.size() % 7 != 0) out.emplace_back();
    return out;
}

std::array<std::string, 7> QXCalendarModel::weekdayLetters() const {
    auto letters = in_.calendar.narrowWeekdays();
    std::array<std::string, 7> out;
    // firstWeekday() counts from 1 and the array from 0: a first weekday of 2 reads indexes 1 to
    // 6, then 0.
    for (int i = 0; i < 7; ++i) out[static_cast<std::size_t>(i)] = letters[static_cast<std::size_t>((in_.calendar.firstWeekday() - 1 + i) % 7)];
    return out;
}

bool QXCalendarModel::allowed(QXInstant d) const {
    if (!in_.range) return true;
    const auto& c = in_.calendar;
    // Whole days are compared, so a lower bound at 15:00 still admits that day's morning.
    QXInstant day = c.startOfDay(d);
    return c.startOfDay(in_.range->lower) <= day && day <= c.startOfDay(in_.range->upper);
}

QXDayCell QXCalendarModel::cell(QXInstant d, bool gridFocused) const {
    const auto& c = in_.calendar;
    QXDayCell out{d};
    out.selected = in_.selection && c.sameDay(*in_.selection, d);
    out.today = c.sameDay(d, present());
    out.focused = gridFocused && focused_ && c.sameDay(*focused_, d);
    out.pickable = allowed(d);
    return out;
}

void QXCalendarModel::shown() {
    focused_ = in_.calendar.startOfDay(in_.selection ? *in_.selection : present());
}

void QXCalendarModel::step(int delta) {
    const auto& c = in_.calendar;
    QXInstant base = focused_ ? *focused_ : c.startOfDay(in_.selection ? *in_.selection : present());
    auto next = c.addDays(base, delta);
    // A failed date step leaves both focus and month as they were.
    if (!next) return;
    focused_ = next;
    if (!c.sameMonth(*next, shownMonth())) month_ = monthStart(*next);
}

// Focus stays behind: with 10 March focused and May on show, the next right arrow focuses 11 March
// and brings March back.
void QXCalendarModel::navigate(int months) {
    if (auto moved = in_.calendar.addMonths(shownMonth(), months)) month_ = *moved;
}

std::optional<QXInstant> QXCalendarModel::today() {
    QXInstant t = in_.calendar.startOfDay(present());
    // An allowed day is returned with the month unchanged; otherwise the grid only turns to its
    // month.
    if (allowed(t)) return t;
    month_ = monthStart(t);
    return std::nullopt;
}

QXCalendarModel::KeyResult QXCalendarModel::key(QXCalendarKey key) {
    switch (key) {
    case QXCalendarKey::left: step(-1); break;
    case QXCalendarKey::right: step(1); break;
    case QXCalendarKey::up: step(-7); break;
    case QXCalendarKey::down: step(7); break;
    case QXCalendarKey::enter:
        // Arrows can focus a day outside the range, so the check is made here; a refused day gives
        // the same empty result as an arrow key.
        if (focused_ && allowed(*focused_)) return {focused_, false};
        break;
    case QXCalendarKey::escape: return {std::nullopt, true};
    }
    return {};
}

}  // namespace qx
