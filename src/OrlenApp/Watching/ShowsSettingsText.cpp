/*
 * Turns shows, films, arrivals and key states into the strings and small choices of the Watching
 * pane, keeping no state between calls. Longer lines are built from the shorter helpers: detail()
 * and earlierTooltip() write episodes with episodeRef(), and filmDetail() takes its phrase from
 * arrivalWhen(). For a show result, suggestion() and channels() produce what followChannel() takes
 * to settle on one channel id. Times are doubles in seconds.
 */
#include "Watching/ShowsSettingsText.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ComingSoon/DayKey.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "Platform/ServiceBase.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/EpisodeWhen.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Watching/WatchingSettings.hpp"

namespace orlen {

std::vector<Channel> ShowsSettingsText::channels(const std::vector<Channel>& builtin,
                                                 const std::vector<Channel>& custom) {
    std::vector<Channel> all = builtin;
    all.insert(all.end(), custom.begin(), custom.end());
    // The partition has to be stable, because a plain one may shuffle each group. Built-in A and B
    // (a child of A) with custom C come out as A, C, B. The order also matters to followChannel(),
    // which falls back to the front of the list it is given.
    std::stable_partition(all.begin(), all.end(), [](const Channel& c) { return !c.parentID; });
    return all;
}

std::vector<Channel> ShowsSettingsText::channels(const Defaults& defaults) {
    return channels(ChannelCatalog::builtin(), CustomChannels::all(defaults));
}

std::string ShowsSettingsText::episodeRef(const EpisodeKey& key) {
    return "S" + std::to_string(key.season) + " E" + std::to_string(key.number);
}

std::string ShowsSettingsText::earlierTooltip(const std::vector<EpisodeKey>& earlier) {
    std::string text = "Unseen before the furthest one you have seen: ";
    for (std::size_t i = 0; i < earlier.size(); ++i) text += (i ? ", " : "") + episodeRef(earlier[i]);
    return text;
}

std::string ShowsSettingsText::detail(const FollowedShow& show, const EpisodeProgress& progress, double now,
                                      std::string_view locale) {
    std::vector<std::string> parts;
    if (show.addedHow == "auto") parts.emplace_back("added from what you watched");
    // The progress record is asked first, and only about this show's own episodes. The last-seen
    // pair stored with the show stands in when that finds nothing, and only if both season and
    // episode are set.
    if (auto furthest = progress.furthestSeen(show.episodeKeys()))
        parts.push_back("seen through " + episodeRef(*furthest));
    else if (show.lastSeenSeason && show.lastSeenEpisode)
        parts.push_back("seen through " + episodeRef(EpisodeKey{*show.lastSeenSeason, *show.lastSeenEpisode}));
    // Only the first upcoming episode is named. It takes precedence over the status, so a show
    // marked "Ended" that still has an upcoming episode announces it, and "ended" appears once
    // nothing is left to come.
    const auto upcoming = show.upcomingEpisodes(now);
    if (!upcoming.empty()) {
        const auto& e = upcoming.front();
        std::string part = "new " + e.code() + " " + EpisodeWhen::when(e, false, now, locale);
        if (auto where = e.whereLine(); !where.empty()) part += " " + where;
        parts.push_back(std::move(part));
    } else if (show.status == "Ended" || show.status == "Canceled") {
        parts.emplace_back("ended");
    }
    if (show.scheduleNote) parts.push_back(*show.scheduleNote);
    if (show.scheduleOKAt && now - *show.scheduleOKAt > staleAfter) {
        // The stored seconds become whole nanoseconds before the day is formatted: 1.5 becomes
        // 1,500,000,000.
        const LocalDays local;
        const auto at = unicode::Instant(
            std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(*show.scheduleOKAt * 1e9))));
        parts.push_back("dates as of " + local.calendar().formatSkeleton(at, "MMMd", locale));
    }
    // This part and "dates as of" never appear together, since that one needs scheduleOKAt and
    // this one needs it unset.
    if (!show.refreshedAt && !show.scheduleOKAt) parts.emplace_back("dates not fetched yet");
    // Reached, for instance, by a show refreshed lately with nothing seen, nothing upcoming, no
    // note and no ending.
    if (parts.empty()) return "no dates";
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? " \u00B7 " : "") + parts[i];
    return line;
}

std::string ShowsSettingsText::emptyText(bool autoFollow) {
    if (!autoFollow) return emptyAutoOff;
    // The number comes from autoFollowMinutes, so the sentence follows that constant: at 15 it
    // reads "watch 15 minutes of an episode".
    return std::string(emptyAutoOn) + std::to_string(autoFollowMinutes) + emptyAutoOnEnd;
}

std::string ShowsSettingsText::noMatch(bool films, const std::string& query) {
    return std::string(films ? "TMDB found no film called \u201C" : "TMDB found nothing called \u201C") + query +
           "\u201D.";
}

std::string ShowsSettingsText::trimmed(std::string_view query) {
    // The view shrinks from each end and is copied once at the end. Blanks between words stay,
    // line breaks count as text, and a query of blanks alone gives an empty string.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!query.empty() && blank(query.front())) query.remove_prefix(1);
    while (!query.empty() && blank(query.back())) query.remove_suffix(1);
    return std::string(query);
}

std::optional<std::string> ShowsSettingsText::suggestion(const std::vector<std::int64_t>& providerIDs) {
    const auto& table = UpNextLedgerStore::providerChannels();
    // An id the table lacks is skipped: with ids 5 and 8 where only 8 is listed, the channel of 8
    // is returned.
    for (auto id : providerIDs)
        if (auto it = table.find(id); it != table.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> ShowsSettingsText::followChannel(const std::optional<std::string>& pick,
                                                            const std::optional<std::string>& suggestion,
                                                            const std::vector<Channel>& offered) {
    // An empty string counts as no choice, for the pick and the suggestion alike. Neither is
    // looked up in `offered`, which serves only as the last resort.
    if (pick && !pick->empty()) return pick;
    if (suggestion && !suggestion->empty()) return suggestion;
    if (offered.empty()) return std::nullopt;
    return offered.front().id;
}

std::string ShowsSettingsText::channelName(const std::string& id, const Defaults& defaults) {
    auto channel = ChannelCatalog::channel(id, defaults);
    return channel ? channel->name : id;
}

std::string ShowsSettingsText::titleWithYear(const std::string& name, std::optional<std::int64_t> year) {
    return year ? name + " (" + std::to_string(*year) + ")" : name;
}

std::string ShowsSettingsText::arrivalWhen(const StreamingAvailabilityArrival& arrival, double now,
                                           std::string_view locale) {
    const ArrivalDays days;
    const double date = arrival.date();
    return (days.of(date) < days.of(now) ? "arrived " : "arrives ") + ArrivalsStore::when(date, now, locale);
}

std::string ShowsSettingsText::filmDetail(const QueueFilm& film,
                                          const std::optional<StreamingAvailabilityArrival>& arrival, double now,
                                          std::string_view locale) {
    // The watched flag matters only without an arrival; with one, a watched film still shows the
    // arrival's phrase.
    if (!arrival) return film.watched ? "watched" : "on your list to watch";
    return arrivalWhen(*arrival, now, locale) + " \u00B7 " + arrival->accessLabel();
}

std::string ShowsSettingsText::arrivalAccess(const StreamingAvailabilityArrival& arrival, bool onYourChannels) {
    std::string line = arrival.accessLabel();
    if (!onYourChannels) line += " \u00B7 add " + arrival.serviceName + " to Home to watch it here";
    return line;
}

ShowsSettingsText::KeyState ShowsSettingsText::keyState(std::optional<ProviderKeyState> seeded, KeyState store) {
    if (!seeded) return store;
    // A seeded state replaces the store's values entirely: missing gives neither flag, invalid
    // gives both, and any other state gives installed alone.
    return KeyState{*seeded != ProviderKeyState::missing, *seeded == ProviderKeyState::invalid};
}

ShowsSettingsText::KeyParts ShowsSettingsText::keyParts(KeyState key, bool replacing) {
    // `entry` and `replace` are exact opposites, so the key field and the offer to replace the key
    // never show together. An installed but rejected key gives entry and list without replace.
    return KeyParts{!key.installed || key.rejected || replacing, key.installed,
                    key.installed && !key.rejected && !replacing};
}

std::string ShowsSettingsText::keyPageURL(const Defaults& settings) {
    return ServiceBase::configured(settings, WatchingSettings::streamingAvailabilityKeyPage, defaultKeyPage).origin() +
           "/";
}

std::string ShowsSettingsText::httpForm(const std::string& webcal) {
    constexpr std::string_view scheme = "webcal://";
    // Text shorter than the nine characters of the scheme simply compares as different and comes
    // back unchanged. The match is case-sensitive.
    if (webcal.compare(0, scheme.size(), scheme) != 0) return webcal;
    return "http://" + webcal.substr(scheme.size());
}

}  // namespace orlen
