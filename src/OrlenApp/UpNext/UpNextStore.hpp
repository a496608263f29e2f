#pragma once
// The Up Next store as the rest of the application reaches it. Up Next keeps
// watch evidence (show names and days, follow offers). The composition root
// gives its store (UpNextLedgerStore) to whoever notes watches.
//
// The title rules of watch evidence live here too, static and pure: the show
// name in a page title, the normalised form that evidence keys and follow
// offers use, the episode a title names, and the page titles that never name
// a show. Page titles come from the pages themselves: every pattern runs under
// a time limit, and a match that runs out of time gives no answer (no evidence).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ChannelModel/Channel.hpp"
#include "MediaLedger/EpisodeKey.hpp"

namespace orlen {

class UpNextStore {
public:
    virtual ~UpNextStore();

    // Records that `channel`'s page plays the show `cleanTitle` (the page title
    // `rawTitle` as tidied by RecentlyWatched::clean) at `url`. Returns at once;
    // reports no failure to the caller. Main thread.
    virtual void noteWatch(const Channel& channel, const std::string& cleanTitle, const std::string& rawTitle,
                           const std::string& url) = 0;

    // A page title longer than this (in code points) is no evidence: no show's
    // page is titled so, and the patterns are not run over it.
    static constexpr std::size_t titleLimit = 2000;

    // The show name in a page title: the title without an episode marker
    // ("S2E3", "Season 2", " - 2x03", " - Episode 5") and what follows it,
    // trimmed of blanks, colons, dashes, bars, bullets and quotes; the whole
    // title when nothing is left. None when a pattern ran out of time or the
    // title is not UTF-8.
    static std::optional<std::string> showName(std::string_view title);
    // Lower case; every character that is neither a word character nor white
    // space dropped; runs of white space made one space; spaces and tabs
    // trimmed ("Grey's Anatomy" gives "greys anatomy"). Any script.
    static std::string normalize(std::string_view text);
    // The (season, episode) a title names ("S02E05", "Season 2 Episode 5",
    // "2x05"); none when it names none or a pattern ran out of time.
    static std::optional<EpisodeKey> episode(std::string_view title);
    // Normalised page titles that never name a show.
    static constexpr std::array<std::string_view, 25> genericTitles = {
        "",         "home",     "watch",    "browse",      "search",     "movies",    "tv shows",
        "my list",  "my stuff", "continue watching", "for you", "hulu",   "pixar",     "marvel",
        "star wars", "national geographic", "espn", "originals", "new popular", "kids", "live tv",
        "downloads", "profile", "account",  "settings",
    };
    static bool isGeneric(std::string_view normalized);
};

}  // namespace orlen
