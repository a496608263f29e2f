// The relative date of an episode: its five cases and the air time.
#include <gtest/gtest.h>

#include "UpNext/EpisodeWhen.hpp"
#include "UpNext/LocalDays.hpp"
#include "support/EnvScope.hpp"

namespace orlen {
namespace {

// Compares the text EpisodeWhen::when gives for episodes placed a number of local days from a
// fixed noon. The time zone is set before LocalDays is made, so the days and clock times are those
// of Los Angeles.
TEST(EpisodeWhen, TheFiveCasesAndTheTime) {
    test::EnvScope zone("TZ", "America/Los_Angeles");
    LocalDays local;
    // Noon on Sunday 2026-03-15 (after the spring change).
    const double start = *local.startOf(1'773'600'000.0);
    const double now = *local.atHour(start, 12);
    auto on = [&](int offset, std::optional<double> minutes = std::nullopt) {
        ScheduledEpisode e;
        e.season = 1;
        e.number = 1;
        e.day = *local.addDays(start, offset);
        // Minutes count from local midnight: 21 * 60 + 30 gives 9:30pm. Without them the episode
        // has a day but no air time.
        if (minutes) e.instant = e.day + *minutes * 60;
        e.source = "tvmaze";
        return e;
    };
    // The past flag is the caller's word: an episode at 9pm reads "aired today 9pm" although it is
    // noon. The year shows at -400 and 301 days, but not at -300 or 200.
    struct Case {
        ScheduledEpisode episode;
        bool past;
        const char* text;
    } cases[] = {
        {on(-1, 21 * 60), false, "aired yesterday"},
        {on(-1), true, "aired yesterday"},
        {on(0, 21 * 60), true, "aired today 9pm"},
        {on(0, 21 * 60 + 30), false, "today 9:30pm"},
        {on(0), false, "today"},
        {on(1, 9 * 60), false, "tomorrow 9am"},
        {on(-2, 20 * 60), false, "Fri 8pm"},
        {on(-2, 20 * 60), true, "aired Fri"},
        {on(6), false, "Sat"},
        {on(7, 60), false, "Mar 22"},
        {on(-400), true, "aired Feb 8, 2025"},
        {on(200), false, "Oct 1"},
        {on(-300), false, "May 19"},
        {on(301), false, "Jan 10, 2027"},
    };
    for (const auto& c : cases) EXPECT_EQ(EpisodeWhen::when(c.episode, c.past, now, "en_US"), c.text) << c.text;
    // The names follow the user's locale.
    EXPECT_EQ(EpisodeWhen::when(on(200), false, now, "de_DE"), "Okt. 1");
}

}  // namespace
}  // namespace orlen
