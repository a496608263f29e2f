/*
 * Turns a value into the texts a date field shows and speaks, and decides what a close or a step
 * writes. The functions keep no state of their own; only settle changes an argument, the stage.
 * Both settle and shownValue carry the time of day with the same call, so the popup previews what
 * a commit would write, before clamping.
 */
#include "QXMenuKit/QXDateRules.hpp"

#include "QXMenuKit/QXCalendarModel.hpp"
#include "QXMenuKit/QXTime.hpp"

namespace qx::QXDateRules {

// Works in minutes of the day, so 1:30 gives 90. That minute is resolved to its first and its last
// occurrence on the day; only when the clock is set back do the two differ, and then the zone is
// added to tell them apart.
std::string timeLabel(QXInstant d, const QXCalendar& calendar) {
    auto w = calendar.wall(d);
    int m = w.hour * 60 + w.minute;
    auto first = QXTime::combine(d, m, calendar, false);
    auto last = QXTime::combine(d, m, calendar, true);
    std::string label = QXTime::format(m);
    if (!first || !last || *first == *last) return label;
    std::string zone = calendar.abbreviation(d);
    return zone.empty() ? label : label + " " + zone;
}

std::optional<std::string> faceText(std::optional<QXInstant> value, QXDateComponents components,
                                    const QXCalendar& calendar) {
    if (!value) return std::nullopt;
    switch (components) {
    case QXDateComponents::date: return QXTime::formatDate(*value, calendar, "en_US");
    case QXDateComponents::time: return timeLabel(*value, calendar);
    case QXDateComponents::dateTime:
        return QXTime::formatDate(*value, calendar, "en_US") + " \u00B7 " + timeLabel(*value, calendar);
    }
    return std::nullopt;
}

std::string placeholder(QXDateComponents components) {
    switch (components) {
    case QXDateComponents::date: return "Pick a date";
    case QXDateComponents::time: return "Pick a time";
    case QXDateComponents::dateTime: return "Pick a date and time";
    }
    return {};
}

std::string spokenValue(std::optional<QXInstant> value, QXDateComponents components, const QXCalendar& calendar) {
    if (!value) return "None";
    switch (components) {
    case QXDateComponents::date: return QXCalendarModel::spoken(*value, calendar);
    case QXDateComponents::time: return timeLabel(*value, calendar);
    case QXDateComponents::dateTime:
        return QXCalendarModel::spoken(*value, calendar) + ", " + timeLabel(*value, calendar);
    }
    return {};
}

std::string hint(QXDateComponents components) {
    return components == QXDateComponents::time ? "Shows the times" : "Shows the calendar";
}

// The upper bound is applied last. With a range from 10 to 20, 5 becomes 10 and 25 becomes 20.
QXInstant clamp(QXInstant d, std::optional<QXInstantRange> range) {
    if (!range) return d;
    QXInstant c = range->lower >= d ? range->lower : d;
    return range->upper < c ? range->upper : c;
}

bool commits(QXPopupClose reason, const QXDateStage& stage) {
    switch (reason) {
    case QXPopupClose::outside:
    case QXPopupClose::ownField:
    case QXPopupClose::replaced: return true;
    case QXPopupClose::parentClosed: return false;
    // A dismissed close follows both an accepted value and Escape, so only the escaped mark tells
    // them apart.
    case QXPopupClose::dismissed: return !stage.escaped;
    }
    return false;
}

std::optional<QXInstant> settle(bool commit, QXDateStage& stage, std::optional<QXInstant> selection,
                                const QXCalendar& calendar, std::optional<QXInstantRange> range) {
    std::optional<QXInstant> write;
    // With a selection of March 4 at 9:30 and March 6 staged, this gives March 6 at 9:30, then
    // clamps it. The clamp follows the merge because the carried time can itself fall outside the
    // range.
    if (commit && stage.day) write = clamp(QXTime::keepTime(selection, *stage.day, calendar), range);
    stage.clear();
    return write;
}

std::optional<QXInstant> shownValue(std::optional<QXInstant> value, std::optional<QXInstant> staged,
                                    const QXCalendar& calendar) {
    if (staged) return QXTime::keepTime(value, *staged, calendar);
    return value;
}

std::optional<QXInstant> adjusted(std::optional<QXInstant> selection, int sign, QXDateComponents components,
                                  int step, const QXCalendar& calendar, std::optional<QXInstantRange> range,
                                  QXInstant now) {
    // An empty selection steps from midnight today: one step up with a step of 30 gives 0:30 for a
    // time, and tomorrow at midnight for a date.
    QXInstant base = selection ? *selection : calendar.startOfDay(now);
    std::optional<QXInstant> result;
    if (components == QXDateComponents::time)
        result = base + std::chrono::minutes{static_cast<long long>(sign) * step};
    else
        result = calendar.addDays(base, sign);
    if (!result) return std::nullopt;
    if (range && !range->contains(*result)) return std::nullopt;
    return result;
}

}  // namespace qx::QXDateRules
