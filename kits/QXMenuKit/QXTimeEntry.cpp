#include "QXMenuKit/QXTimeEntry.hpp"

#include <algorithm>

namespace qx::QXTimeEntry {

Verdict commitTyped(std::string_view typed, const QXTimeListInput& in) {
    auto minutes = QXTime::parse(typed);
    if (!minutes) return std::string("Try a time like 9:30pm");
    // The window is the day's, as the list uses it: a bound beyond the day
    // would otherwise print as "12:-45am".
    int lo = std::clamp(in.lo, 0, 1439), hi = std::clamp(in.hi, 0, 1439);
    if (*minutes < lo || *minutes > hi)
        return "Pick a time between " + QXTime::format(lo) + " and " + QXTime::format(hi);
    auto at = QXTime::combine(in.day, *minutes, in.calendar, false);
    if (!at) return QXTime::format(*minutes) + " is skipped that day (the clocks move forward)";
    if (in.range && !in.range->contains(*at))
        return "Pick a time between " + QXTime::describe(in.range->lower, in.calendar) + " and " +
               QXTime::describe(in.range->upper, in.calendar);
    return *at;
}

std::vector<QXMenuOption<QXInstant>> rows(const std::vector<QXTime::Slot>& slots) {
    std::vector<QXMenuOption<QXInstant>> out;
    out.reserve(slots.size());
    for (const auto& s : slots) out.emplace_back(s.label, s.date);
    return out;
}

std::optional<QXInstant> highlighted(const std::vector<QXTime::Slot>& slots, std::optional<QXInstant> selection) {
    if (!selection) return std::nullopt;
    for (const auto& s : slots) {
        auto gap = s.date > *selection ? s.date - *selection : *selection - s.date;
        if (gap < std::chrono::seconds{30}) return s.date;
    }
    return std::nullopt;
}

}  // namespace qx::QXTimeEntry

namespace qx {

const std::vector<QXTime::Slot>& QXSlotCache::slots(const QXTimeListInput& in) {
    Key key{in.calendar.startOfDay(in.day), in.step, in.lo, in.hi, in.range, in.calendar.zoneId()};
    if (!key_ || !(*key_ == key)) {
        slots_ = QXTime::slots(in.day, in.calendar, in.step, in.lo, in.hi, in.range);
        key_ = std::move(key);
    }
    return slots_;
}

}  // namespace qx
