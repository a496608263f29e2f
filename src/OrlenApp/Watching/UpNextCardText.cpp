/*
 * Turns a followed show, a clock reading and a locale into a card's strings and its click address,
 * touching no widget. The status line, the broadcast note and the tooltip pick their episode in
 * the same order, the unseen aired one before the first coming one, so the texts of one card agree
 * when given the same `now`. Each call reads the local zone afresh and keeps nothing between
 * calls. The click address is chosen apart from the episode, by comparing hosts.
 */
#include "Watching/UpNextCardText.hpp"

#include <chrono>
#include <cmath>

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Ascii.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "UpNext/EpisodeWhen.hpp"
#include "UpNext/LocalDays.hpp"
#include "Watching/UpNextCalendar.hpp"

namespace orlen {

namespace {

constexpr const char* dot = " \u00B7 ";

// The episode a card speaks of, and whether it is the unseen aired one.
struct Spoken {
    // Empty when the show has neither an unseen aired episode nor a coming one; `aired` then stays
    // false.
    std::optional<ScheduledEpisode> episode;
    bool aired = false;
};

// When the show reports an unseen episode but the lookup yields none, the choice falls through to
// the coming ones.
Spoken spoken(const FollowedShow& show, double now, const LocalDays& local) {
    if (show.hasUnwatchedAired(now, local))
        if (auto e = show.latestAired(now, local)) return {std::move(e), true};
    auto coming = show.upcomingEpisodes(now, local);
    if (!coming.empty()) return {coming.front(), false};
    return {};
}

// Lower case, since host names ignore case. An address without a host gives none, never an empty
// string.
std::optional<std::string> hostOf(std::string_view url) {
    auto parts = UrlParts::parse(url);
    if (!parts || !parts->host || parts->host->empty()) return std::nullopt;
    return Ascii::lower(*parts->host);
}

}  // namespace

std::string UpNextCardText::statusLine(const FollowedShow& show, double now, std::string_view locale) {
    const LocalDays local;
    if (show.hasUnwatchedAired(now, local))
        if (auto e = show.latestAired(now, local)) return e->code() + dot + EpisodeWhen::when(*e, true, now, locale);
    // The whole list is needed here, not just its first entry, to gather the episodes that share a
    // day.
    auto coming = show.upcomingEpisodes(now, local);
    if (!coming.empty()) {
        const ScheduledEpisode& first = coming.front();
        // Days are compared by their local start, so `first` always matches itself and `sameDay`
        // is never empty.
        const auto day = local.startOf(first.day);
        std::vector<ScheduledEpisode> sameDay;
        for (const auto& e : coming)
            if (local.startOf(e.day) == day) sameDay.push_back(e);
        return UpNextCalendar::codes(sameDay) + dot + EpisodeWhen::when(first, false, now, locale);
    }
    if (show.status == "Ended" || show.status == "Canceled") return "Ended";
    auto latest = show.latestAired(now, local);
    if (!latest) return "No dates yet";
    // One side must be a std::string, as two character pointers cannot be added.
    return "Caught up" + std::string(dot) + latest->code();
}

std::string UpNextCardText::broadcastNote(const FollowedShow& show, double now) {
    const LocalDays local;
    auto e = spoken(show, now, local).episode;
    if (!e || !e->isBroadcast || !e->outlet || e->outlet->empty()) return {};
    std::string note = dot + *e->outlet;
    if (e->country) note += " (" + *e->country + ")";
    return note;
}

std::string UpNextCardText::helpText(const FollowedShow& show, const std::optional<Channel>& channel, double now,
                                     std::string_view locale) {
    const LocalDays local;
    std::string text = show.name;
    if (channel) text += " on " + channel->name;
    auto said = spoken(show, now, local);
    if (said.episode) {
        const auto& e = *said.episode;
        text += said.aired ? ". " : ". Next: ";
        text += e.code() + " " + EpisodeWhen::when(e, said.aired, now, locale);
        if (auto where = e.whereLine(); !where.empty()) text += " " + where;
    }
    if (show.addedHow == "auto") text += ". Added from what you watched";
    // Strictly older: at 172800 seconds no date is added, at 172801 it is. A show with no
    // confirmed schedule gets none either.
    if (show.scheduleOKAt && now - *show.scheduleOKAt > staleAfter) {
        // Seconds become whole nanoseconds: 1.5 gives 1500000000.
        const auto at = unicode::Instant(std::chrono::nanoseconds(
            static_cast<std::int64_t>(std::llround(*show.scheduleOKAt * 1e9))));
        text += ". Dates as of " + local.calendar().formatSkeleton(at, "MMMd", locale);
    }
    return text + ". Click to open it on its channel.";
}

std::string UpNextCardText::accessibilityLabel(const FollowedShow& show, double now, std::string_view locale) {
    return show.name + ", " + statusLine(show, now, locale) + broadcastNote(show, now);
}

bool UpNextCardText::onSite(std::string_view url, std::string_view host) {
    auto parts = UrlParts::parse(url);
    if (!parts || !parts->scheme || !parts->hasAuthority || !parts->host || parts->host->empty() || host.empty())
        return false;
    const std::string scheme = Ascii::lower(*parts->scheme);
    if (scheme != "https" && scheme != "http") return false;
    const std::string at = Ascii::lower(*parts->host);
    const std::string site = Ascii::lower(std::string(host));
    if (at == site) return true;
    // The character before the suffix must be a dot. For the site "site", "m.site" has '.' at
    // index 6 - 4 - 1 = 1 and passes, while "mysite" has 'y' there and fails. The size test comes
    // first, so the index cannot wrap below zero.
    return at.size() > site.size() && at.ends_with(site) && at[at.size() - site.size() - 1] == '.';
}

std::string UpNextCardText::clickTarget(const FollowedShow& show, const Channel& channel,
                                        const std::optional<Channel>& parent, const ChannelSearch::Sites& sites) {
    if (show.lastURL) {
        auto own = hostOf(parent ? parent->startURL : channel.startURL);
        // A hub's start page may sit on its own host: its parent's site counts too.
        auto hub = hostOf(channel.startURL);
        if ((own && onSite(*show.lastURL, *own)) || (hub && onSite(*show.lastURL, *hub))) return *show.lastURL;
    }
    // Also the way for a show with no last page.
    return ChannelSearch::searchURL(channel, show.name, sites);
}

}  // namespace orlen
