#pragma once
// The schedule refresh apart from the store: what TMDB and TVmaze say of a
// list of followed shows (one blocking pass, shows one after another), how
// those answers go into the current list of shows, the problem line a
// refresh leaves, when a show is due for a refresh, and which channel each
// TMDB watch provider stands for.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "MediaMetadata/TVmazeShow.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/LiveCheck.hpp"

namespace orlen::ScheduleRefresh {

inline constexpr const char* noKeyProblem = "Following new shows needs the TMDB key from Settings \u25B8 Film Matching.";
inline constexpr const char* unreachableProblem = "Orlen could not reach TVmaze; showing the last dates it had.";
inline constexpr const char* failedNote = "could not reach TVmaze; showing the last dates it had";
inline constexpr const char* goneNote = "no longer on TVmaze";
inline constexpr const char* noIMDbNote = "no IMDb id to find its schedule by";
inline constexpr const char* notListedNote = "not on TVmaze";
// A show is due when its TMDB or TVmaze data is older than this...
inline constexpr double staleAfter = 72000;
// ...and its last attempt is older than this.
inline constexpr double retryAfter = 3600;
// The days ahead a show's airings reach.
inline constexpr std::int64_t airingDays = 60;

// One show to ask about.
struct Work {
    std::int64_t tmdbID = 0;
    std::optional<std::int64_t> tvmazeID;
};

// What the TVmaze step found for one show.
struct Schedule {
    enum class Kind { ok, unavailable, failed };
    Kind kind = Kind::failed;
    std::optional<TVmazeShow> show;  // ok
    std::string note;                // unavailable
};

struct Fetched {
    std::map<std::int64_t, TMDBSeries> series;    // shows whose TMDB fetch worked
    std::map<std::int64_t, Schedule> schedules;  // every show asked about
    bool hadTMDB = false;
    // TMDB calls made, and how many of them TMDB refused for the key.
    int tmdbCalls = 0;
    int tmdbKeyRefusals = 0;
    std::size_t selected = 0;
};

// Blocking: TMDB's series and the TVmaze schedule of each show, in order,
// with clients made for this pass. Nothing is retried here.
Fetched fetch(const std::vector<Work>& work, const LiveCheck::Clients& clients);

// Writes what was fetched into `shows` (shows no longer listed are passed
// over); every instant written is `now`. Answers the number of TVmaze
// failures among the shows still listed.
int apply(std::vector<FollowedShow>& shows, const Fetched& fetched, double now);

// The problem line of a refresh with `failures` TVmaze failures.
std::optional<std::string> problem(const Fetched& fetched, int failures);

// Whether the show is due for a refresh at `now` (all comparisons strict).
bool isDue(const FollowedShow& show, double now);

// TMDB watch-provider id to channel id (22 entries).
const std::map<std::int64_t, std::string>& providerChannels();

}  // namespace orlen::ScheduleRefresh
