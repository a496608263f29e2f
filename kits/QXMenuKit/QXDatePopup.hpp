#pragma once
// The date field's popup: the month calendar, the time list, or both side by
// side with a divider. In the date-and-time layout a picked day is staged (the
// time list moves to it) and written only by a time pick or a committing close.
#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>

#include "Platform/Clock.hpp"
#include "QXMenuKit/QXCalendarView.hpp"
#include "QXMenuKit/QXDateRules.hpp"
#include "QXMenuKit/QXTimeListView.hpp"

namespace qx {

struct QXDatePopupInput {
    QXDateComponents components = QXDateComponents::date;
    std::optional<QXInstant> value{};
    QXCalendar calendar;
    std::optional<QXInstantRange> range{};
    int step = 30;
    bool allowsClear = true;
    bool sheet = false;
    std::shared_ptr<QXDateStage> stage{};
    std::function<void(std::optional<QXInstant>)> commit{};
    std::function<void()> cancel{};
    std::optional<QXInstant> now{};
    int lo = 0, hi = 1439;
    std::shared_ptr<orlen::Clock> clock{};  // required: the present when `now` is none
};

class QXDatePopup : public Gtk::Box {
public:
    explicit QXDatePopup(QXDatePopupInput input);

    QXCalendarView* calendarView() { return calendar_; }
    QXTimeListView* timeList() { return times_; }
    const std::optional<QXInstant>& staged() const { return staged_; }

    static QXInstant instantOf(double wallSeconds);

private:
    QXInstant present() const;
    void stage(QXInstant day);
    void buildTimes();

    QXDatePopupInput in_;
    std::optional<QXInstant> staged_;
    QXCalendarView* calendar_ = nullptr;
    QXTimeListView* times_ = nullptr;
    Gtk::Box* timesSlot_ = nullptr;
    std::optional<QXInstant> timesIdentity_;
};

}  // namespace qx
