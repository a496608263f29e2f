#pragma once
// Time-of-day arithmetic: minutes after local midnight (0 is 12am, 1439 is
// 11:59pm) read from typed text, shown as short 12-hour labels, joined with a
// day into an instant and listed as the selectable times of one day. Stateless;
// any thread. Every daylight-saving decision follows the calendar's zone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXMenuKit/QXCalendar.hpp"

namespace qx::QXTime {

struct Slot {
    QXInstant date;
    int minutes = 0;
    std::string label;
    bool operator==(const Slot&) const = default;
};

// "9:30 P.M." gives 1290, "noon" 720; nullopt when the text is not a time.
std::optional<int> parse(std::string_view text);
// "12am", "9:30pm", "11:59pm"; whole days wrap.
std::string format(int minutes);
// The best pattern for "MMMdyyyy" in `locale` ("Mar 4, 2025" in en_US).
std::string formatDate(QXInstant at, const QXCalendar& calendar, std::string_view locale);
// "Mar 4, 2025 9:30am": the en_US date, a space, the time (seconds ignored).
std::string describe(QXInstant at, const QXCalendar& calendar);
// The instant on the day of `day` whose wall clock reads `minutes` at second
// 0: nullopt when the day skips that time or minutes lie outside the day; a
// repeated time gives its first occurrence, or its last with `preferLater`.
std::optional<QXInstant> combine(QXInstant day, int minutes, const QXCalendar& calendar, bool preferLater);
// `source`'s time of day (seconds and fractions too) moved onto the day of
// `onDay`; no source gives that day's start.
QXInstant keepTime(std::optional<QXInstant> source, QXInstant onDay, const QXCalendar& calendar);
// The times of the day `step` minutes apart (aligned to multiples of step from
// midnight) between lo and hi, both occurrences of a repeated time, inside
// `within` when given, in real-time order.
std::vector<Slot> slots(QXInstant day, const QXCalendar& calendar, int step, int lo, int hi,
                        std::optional<QXInstantRange> within = std::nullopt);

}  // namespace qx::QXTime
