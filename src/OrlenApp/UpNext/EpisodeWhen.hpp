#pragma once
// The short relative date of an episode in the Up Next views: "aired
// yesterday", "aired today" / "today", "tomorrow", a weekday within six days,
// else the month and day (with the year beyond 300 days), and the air time
// ("9pm", "9:30pm") where it helps. Days and times are the host's current
// zone's, in the Gregorian calendar; the weekday and month names follow
// `locale` (an ICU locale id, the user's).
#include <string>
#include <string_view>

#include "I18n/ZoneCalendar.hpp"
#include "UpNext/ScheduledEpisode.hpp"

namespace orlen {

struct EpisodeWhen {
    // Beyond this many seconds from today the year is written.
    static constexpr double yearAfter = 2.592e7;

    // `past`: the episode is shown as one that aired.
    static std::string when(const ScheduledEpisode& episode, bool past, double now, std::string_view locale);
    // The same in `calendar` (the host's for `locale`), made once for many episodes.
    static std::string when(const ScheduledEpisode& episode, bool past, double now, std::string_view locale,
                            const unicode::ZoneCalendar& calendar);
};

}  // namespace orlen
