#pragma once
// The month calendar's rules apart from its widgets: which month is shown,
// its grid of day cells, the weekday letters, which days may be picked and
// what the keys and buttons do. The host's selection comes in as a plain value;
// picks go out as the start of a day.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QXMenuKit/QXCalendar.hpp"

namespace qx {

struct QXCalendarInput {
    std::optional<QXInstant> selection;
    QXCalendar calendar;
    std::optional<QXInstantRange> range;  // compared by calendar day
    std::optional<QXInstant> now;         // absent: the clock below
};

enum class QXCalendarKey { left, right, up, down, enter, escape };

struct QXDayCell {
    QXInstant date;
    bool selected = false;
    bool today = false;
    bool focused = false;
    bool pickable = true;
};

class QXCalendarModel {
public:
    using Clock = std::function<QXInstant()>;
    // `clock` stands for the present when the input has no `now`.
    QXCalendarModel(QXCalendarInput input, Clock clock);

    // A host builds the calendar again with a new selection; the navigated
    // month and the focus stay.
    void update(QXCalendarInput input) { in_ = std::move(input); }
    const QXCalendarInput& input() const { return in_; }

    static std::string monthTitle(QXInstant at, const QXCalendar& calendar);  // "March 2025"
    static std::string spoken(QXInstant at, const QXCalendar& calendar);      // "Tuesday, March 4, 2025"

    QXInstant shownMonth() const;
    std::vector<std::optional<QXInstant>> days() const;  // blanks only outside the month
    std::array<std::string, 7> weekdayLetters() const;   // from the first weekday on
    bool allowed(QXInstant d) const;
    QXDayCell cell(QXInstant d, bool gridFocused) const;
    std::optional<QXInstant> focusedDay() const { return focused_; }

    // The view has appeared: focus the selected day, else today.
    void shown();
    void step(int days);
    void navigate(int months);
    // "Today": the day to pick, or nothing when it may not be picked (the
    // calendar then shows today's month).
    std::optional<QXInstant> today();
    // What a key asks for: a day to pick, a cancel, or nothing. Every key of
    // the map counts as handled.
    struct KeyResult {
        std::optional<QXInstant> pick;
        bool cancel = false;
    };
    KeyResult key(QXCalendarKey key);

private:
    QXInstant present() const;
    QXInstant monthStart(QXInstant d) const;
    QXCalendarInput in_;
    Clock clock_;
    std::optional<QXInstant> month_;  // set once the user navigates
    std::optional<QXInstant> focused_;
};

}  // namespace qx
