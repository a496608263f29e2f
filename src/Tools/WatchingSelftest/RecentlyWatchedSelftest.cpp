/*
 * Runs the inherited clean() over a table of page titles, each with its channel, and returns one
 * line for every result that differs from the expected text.
 */
#include "WatchingSelftest/RecentlyWatchedSelftest.hpp"

namespace orlen {

std::vector<std::string> RecentlyWatchedSelftest::selftest() {
    std::vector<std::string> failures;
    Channel netflix;
    netflix.id = "netflix";
    netflix.name = "Netflix";
    Channel max;
    max.id = "hbomax";
    max.name = "Max";
    Channel youtube;
    youtube.id = "youtube";
    youtube.name = "YouTube";
    struct Case {
        const char* title;
        const Channel* channel;
        const char* expected;
    };
    const Case cases[] = {
        {"Stranger Things - Netflix", &netflix, "Stranger Things"},
        {"Watch The Crown | Netflix", &netflix, "The Crown"},
        {"Mad Max: Fury Road - Max", &max, ""},
        {"Show \u2014 Season 2 - Prime Video", &youtube, "Show \u2014 Season 2"},
        {"  WATCH  Dark  ", &netflix, "Dark"},
        {"Tubi \u2022 Film \u2022 tubi", &youtube, "Film"},
    };
    for (const Case& c : cases) {
        const std::string got = clean(c.title, *c.channel);
        if (got != c.expected) failures.push_back(std::string("clean(\"") + c.title + "\") is \"" + got + "\", not \"" +
                                                  c.expected + "\"");
    }
    return failures;
}

}  // namespace orlen
