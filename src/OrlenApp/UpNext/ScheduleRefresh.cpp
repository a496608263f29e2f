/*
 * Refreshes followed shows in three steps: fetch asks TMDB and TVmaze and gathers the answers by
 * TMDB id, apply writes them into the list, and problem turns the counts of both into one line for
 * the viewer. fetch never touches the list, so apply looks each show up again and can be given a
 * list that changed meanwhile. problem needs the failure count apply returned for the same
 * Fetched. isDue reads the instants apply leaves behind.
 */
#include "UpNext/ScheduleRefresh.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TVmaze.hpp"

namespace orlen::ScheduleRefresh {

namespace {

// TMDB's answer to a key it does not take.
bool refusesKey(const TMDB::Err& e) {
    return e.kind() == TMDB::Err::Kind::http && (e.status() == 401 || e.status() == 403);
}

// Runs one TMDB call, counting it and a refusal of the key; none on failure.
template <class Call>
auto tmdbCall(Fetched& out, Call call) -> std::optional<decltype(call())> {
    // Counted before the call runs, so one that throws counts too. problem compares the two
    // counters: 3 calls with 3 refusals read as a missing key, 3 with 2 do not.
    ++out.tmdbCalls;
    try {
        return call();
    } catch (const TMDB::Err& e) {
        if (refusesKey(e)) ++out.tmdbKeyRefusals;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// An empty answer means TVmaze replied but holds no such show. That is unavailable, with `missing`
// as its note, and not a failure, so it stays out of the count apply returns.
Schedule ofShow(const std::optional<TVmazeShow>& show, const char* missing) {
    if (!show) return {Schedule::Kind::unavailable, std::nullopt, missing};
    return {Schedule::Kind::ok, show, {}};
}

// A known TVmaze id is asked for directly and needs no TMDB. Otherwise the way leads through the
// IMDb id that TMDB gives. Each `{}` returned here is a Schedule of kind failed, the default.
Schedule schedule(const Work& item, TMDB* tmdb, TVmaze& tvmaze, Fetched& out) {
    try {
        if (item.tvmazeID) return ofShow(tvmaze.show(*item.tvmazeID, true), goneNote);
        if (!tmdb) return {};
        auto imdb = tmdbCall(out, [&] { return tmdb->imdbID(item.tmdbID); });
        // Two layers of optional: an empty outer one means the TMDB call itself failed, an empty
        // inner one means TMDB answered that the show has no IMDb id. Only the second is
        // unavailable.
        if (!imdb) return {};
        if (!*imdb) return {Schedule::Kind::unavailable, std::nullopt, noIMDbNote};
        return ofShow(tvmaze.lookup(**imdb, true), notListedNote);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<FollowedShow>::iterator listed(std::vector<FollowedShow>& shows, std::int64_t tmdbID) {
    return std::find_if(shows.begin(), shows.end(), [&](const FollowedShow& s) { return s.tmdbID == tmdbID; });
}

}  // namespace

// A client maker that is unset, throws or gives null leaves that client out without ending the
// pass. Without TMDB, shows with a TVmaze id still get their schedule; without TVmaze, each show's
// schedule is failed.
Fetched fetch(const std::vector<Work>& work, const LiveCheck::Clients& clients) {
    Fetched out;
    out.selected = work.size();
    std::unique_ptr<TMDB> tmdb;
    try {
        if (clients.tmdb) tmdb = clients.tmdb();
    } catch (const std::exception&) {
        tmdb.reset();
    }
    out.hadTMDB = tmdb != nullptr;
    std::unique_ptr<TVmaze> tvmaze;
    try {
        if (clients.tvmaze) tvmaze = clients.tvmaze();
    } catch (const std::exception&) {
        tvmaze.reset();
    }
    for (const Work& item : work) {
        if (tmdb)
            if (auto series = tmdbCall(out, [&] { return tmdb->tv(item.tmdbID); }))
                out.series.insert_or_assign(item.tmdbID, std::move(*series));
        out.schedules.insert_or_assign(item.tmdbID, tvmaze ? schedule(item, tmdb.get(), *tvmaze, out) : Schedule{});
    }
    return out;
}

// Series go in before schedules because the TVmaze step fills the status only when it is still
// empty after TMDB's word is in. The two are independent: a show whose TMDB call failed can still
// get new airings.
int apply(std::vector<FollowedShow>& shows, const Fetched& fetched, double now) {
    for (const auto& [id, series] : fetched.series) {
        auto show = listed(shows, id);
        if (show == shows.end()) continue;
        show->name = series.name;
        // A missing poster keeps the old one, while status, next and last are overwritten even
        // with none, so a next episode TMDB no longer lists disappears.
        if (series.posterPath) show->posterPath = series.posterPath;
        show->status = series.status;
        show->next = series.next;
        show->last = series.last;
        show->refreshedAt = now;
    }
    int failures = 0;
    for (const auto& [id, result] : fetched.schedules) {
        auto show = listed(shows, id);
        if (show == shows.end()) continue;
        // Set for every outcome, while scheduleOKAt moves only on success. A show that fails
        // therefore stays old for isDue, which then waits retryAfter between attempts.
        show->scheduleTriedAt = now;
        switch (result.kind) {
        case Schedule::Kind::ok: {
            const TVmazeShow& tv = *result.show;
            show->tvmazeID = tv.tvmazeID;
            show->airings = tv.upcoming(airingDays, now);
            show->lastAiring = tv.lastAired(now);
            show->scheduleOKAt = now;
            show->scheduleNote.reset();
            // An empty list says nothing of the episodes: the old one stays.
            if (!tv.episodes.empty()) show->allEpisodes = tv.episodes;
            if (tv.imdb) show->imdbID = tv.imdb;
            // TVmaze's word only fills a status TMDB left out.
            if (!show->status && tv.isEnded()) show->status = "Ended";
            break;
        }
        // The airings and scheduleOKAt stay as they were; only the note changes.
        case Schedule::Kind::unavailable:
            show->scheduleNote = result.note;
            break;
        case Schedule::Kind::failed:
            ++failures;
            show->scheduleNote = failedNote;
            break;
        }
    }
    return failures;
}

// The cases are tried in order, so a key problem hides any TVmaze failures. With 3 shows selected,
// 3 failures give the unreachable line and 1 gives "1 show could not be refreshed."
std::optional<std::string> problem(const Fetched& fetched, int failures) {
    // A key TMDB refused on every call is as good as no key, and says so.
    const bool keyRefused = fetched.tmdbCalls > 0 && fetched.tmdbKeyRefusals == fetched.tmdbCalls;
    if (!fetched.hadTMDB || keyRefused) return noKeyProblem;
    // Must come before the comparison with `selected`, or a refresh of no shows would match 0 with
    // 0 and report TVmaze as unreachable.
    if (failures == 0) return std::nullopt;
    if (static_cast<std::size_t>(failures) == fetched.selected) return unreachableProblem;
    return std::to_string(failures) + " show" + (failures == 1 ? "" : "s") + " could not be refreshed.";
}

// A missing instant counts as the lowest double, so a show never refreshed is old at once. Either
// source being stale is enough: data exactly 72000 seconds old is not yet stale, 72001 is.
bool isDue(const FollowedShow& show, double now) {
    constexpr double distantPast = std::numeric_limits<double>::lowest();
    const bool old = show.refreshedAt.value_or(distantPast) < now - staleAfter ||
                     show.scheduleOKAt.value_or(distantPast) < now - staleAfter;
    return old && show.scheduleTriedAt.value_or(distantPast) < now - retryAfter;
}

// Built on the first call and shared afterwards. Several providers may lead to one channel, as 8
// and 1796 both do to "netflix", so the table cannot be turned round into one provider per
// channel.
const std::map<std::int64_t, std::string>& providerChannels() {
    static const std::map<std::int64_t, std::string> table{
        {8, "netflix"},         {1796, "netflix"},       {337, "disneyplus"},   {1899, "hbomax"},
        {384, "hbomax"},        {531, "paramountplus"},  {1770, "paramountplus"}, {582, "paramountplus"},
        {633, "paramountplus"}, {386, "peacock"},        {387, "peacock"},      {283, "crunchyroll"},
        {9, "primevideo"},      {119, "primevideo"},     {2100, "primevideo"},  {350, "appletv"},
        {2, "appletv"},         {2243, "appletv"},       {15, "hulu"},          {73, "tubi"},
        {188, "youtube"},       {192, "youtube"},
    };
    return table;
}

}  // namespace orlen::ScheduleRefresh
