#pragma once
// The calendar every date control takes explicitly: Gregorian, a named time
// zone, a first weekday and a locale for the weekday letters. Instants are
// nanosecond system times.
#include "I18n/ZoneCalendar.hpp"

namespace qx {

using QXCalendar = orlen::unicode::ZoneCalendar;
using QXInstant = orlen::unicode::Instant;

// A closed range of instants, both ends included.
struct QXInstantRange {
    QXInstant lower;
    QXInstant upper;
    bool contains(QXInstant at) const { return lower <= at && at <= upper; }
};

}  // namespace qx
