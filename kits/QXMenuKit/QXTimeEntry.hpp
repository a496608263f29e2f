#pragma once
// The rules of the time list: its rows, the highlighted row and the check of a
// typed time, apart from the widgets that show them.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QXMenuKit/QXMenuOption.hpp"
#include "QXMenuKit/QXTime.hpp"

namespace qx {

struct QXTimeListInput {
    std::optional<QXInstant> selection;
    QXInstant day;
    QXCalendar calendar;
    int step = 30;
    int lo = 0;
    int hi = 1439;
    std::optional<QXInstantRange> range;
};

namespace QXTimeEntry {

// The typed text read and checked: the instant to pick, or the refusal shown
// under the box.
using Verdict = std::variant<QXInstant, std::string>;
Verdict commitTyped(std::string_view typed, const QXTimeListInput& in);

std::vector<QXMenuOption<QXInstant>> rows(const std::vector<QXTime::Slot>& slots);
// The slot strictly less than 30 seconds from the selection, if any.
std::optional<QXInstant> highlighted(const std::vector<QXTime::Slot>& slots, std::optional<QXInstant> selection);

}  // namespace QXTimeEntry

// Slots of the last day asked for, kept while day, step, bounds, range and
// zone stay the same.
class QXSlotCache {
public:
    const std::vector<QXTime::Slot>& slots(const QXTimeListInput& in);

private:
    struct Key {
        QXInstant dayStart;
        int step, lo, hi;
        std::optional<QXInstantRange> range;
        std::string zone;
        bool operator==(const Key& o) const {
            bool sameRange = range.has_value() == o.range.has_value() &&
                             (!range || (range->lower == o.range->lower && range->upper == o.range->upper));
            return dayStart == o.dayStart && step == o.step && lo == o.lo && hi == o.hi && sameRange &&
                   zone == o.zone;
        }
    };
    std::optional<Key> key_;
    std::vector<QXTime::Slot> slots_;
};

}  // namespace qx
