#pragma once
// What the date field shows, says and writes, apart from its widgets: the face
// and spoken texts, the clamp into the range, which closes of the popup commit
// a staged day, the settling of that day and the assistive-technology step.
#include <memory>
#include <optional>
#include <string>

#include "QXMenuKit/QXCalendar.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

namespace qx {

enum class QXDateComponents { date, time, dateTime };

// Shared by a field and its popup: the day picked in a date-and-time popup and
// not yet written, and whether the popup was cancelled.
struct QXDateStage {
    std::optional<QXInstant> day;
    bool escaped = false;
    void clear() {
        day.reset();
        escaped = false;
    }
};

namespace QXDateRules {

// The wall time, with the zone's abbreviation only when that wall time occurs
// twice on the day ("1:30am PDT").
std::string timeLabel(QXInstant d, const QXCalendar& calendar);
// "Mar 4, 2025 · 9:30am"; nullopt for an empty value.
std::optional<std::string> faceText(std::optional<QXInstant> value, QXDateComponents components,
                                    const QXCalendar& calendar);
std::string placeholder(QXDateComponents components);
// "Tuesday, March 4, 2025, 9:30am"; "None" for an empty value.
std::string spokenValue(std::optional<QXInstant> value, QXDateComponents components, const QXCalendar& calendar);
std::string hint(QXDateComponents components);
QXInstant clamp(QXInstant d, std::optional<QXInstantRange> range);
// Whether a close for this reason writes the staged day.
bool commits(QXPopupClose reason, const QXDateStage& stage);
// The value to write when settling (the current time of day carried onto the
// staged day, clamped), or nothing to write; the stage is cleared either way.
std::optional<QXInstant> settle(bool commit, QXDateStage& stage, std::optional<QXInstant> selection,
                                const QXCalendar& calendar, std::optional<QXInstantRange> range);
// The value a date-and-time popup shows: the staged day with the value's time.
std::optional<QXInstant> shownValue(std::optional<QXInstant> value, std::optional<QXInstant> staged,
                                    const QXCalendar& calendar);
// One step from assistive technology (sign +1 or -1): `step` minutes for a
// time, a day otherwise; nothing when the result leaves the range.
std::optional<QXInstant> adjusted(std::optional<QXInstant> selection, int sign, QXDateComponents components,
                                  int step, const QXCalendar& calendar, std::optional<QXInstantRange> range,
                                  QXInstant now);

}  // namespace QXDateRules
}  // namespace qx
