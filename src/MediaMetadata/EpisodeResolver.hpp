#pragma once
// Decides which TMDB show a parsed series name stands for, and whether the
// file really is that show's episode. It refuses rather than guesses: common
// one-word names, names that only resemble a show's and seasons read from a
// folder must earn the match through votes, a found episode and the file's
// television context or episode title.
//
// Stateless; what a run learns lives in the `Cache` its caller passes to
// every call of that run (one thread, one run).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MediaLibrary/SeriesParser.hpp"
#include "MediaMetadata/TMDB.hpp"

namespace orlen {

struct EpisodeResolver {
    // The LIKE pattern of the resolver's refusal notes.
    static constexpr const char* refusalNotePattern = "Searched TMDB for the show %";

    struct Outcome {
        SeriesInfo info;
        std::optional<TMDB::Series> show;
        // TMDB's name of the episode, when it was found and is not empty.
        std::optional<std::string> episodeName;

        // None without a show; else the episode's name, the file's episode
        // title, or "<show> S<season> E<episode>".
        std::optional<std::string> title() const;
    };

    struct Pick {
        TMDB::Series show;
        bool needsEpisode = false;  // the episode must be in TMDB's season list
        bool needsContext = false;  // the file must look like television, or its title match
        bool operator==(const Pick&) const = default;
    };

    // What one run has learnt: picks (a missing pick too) by show key, and
    // season lists (an empty one for a season TMDB lacks) by season key; and
    // the TV search answers by searched name, since names with and without a
    // year (two show keys) search the same text.
    struct Cache {
        std::unordered_map<std::string, std::optional<Pick>> shows;
        std::unordered_map<std::string, std::vector<TMDB::Episode>> seasons;
        std::unordered_map<std::string, std::vector<TMDB::Series>> searches;
    };

    // Throws the TMDB::Err of a failed TV search or season listing (a 404
    // or unreadable season is an empty one, not an error).
    static Outcome resolve(const SeriesInfo& info, std::string_view path, TMDB& tmdb, Cache& cache);
    // The show of a TV search's results (in TMDB's order) the series name stands for.
    static std::optional<Pick> bestShow(std::string_view series, const std::vector<TMDB::Series>& shows);
    // Whether the file's surroundings read as television.
    static bool looksLikeTV(std::string_view path, const SeriesInfo& info);

    // The normalised words of a name: dots and underscores as spaces, case
    // and diacritics folded, punctuation dropped, a leading article dropped
    // when more words follow.
    static std::vector<std::string> words(std::string_view name);
    // A trailing 19xx or 20xx year (bracketed or after separators) split off.
    static std::pair<std::string, std::optional<std::string>> split(std::string_view series);
    // "Searched TMDB for the show “<name>” and found no confident match."
    static std::string refusalNote(std::string_view series);

    // "the" and the other words that do not count in a containment match.
    static bool isStopWord(std::string_view word);
    // The key of a series name in `Cache::shows`.
    static std::string showKey(std::string_view series);
};

}  // namespace orlen
