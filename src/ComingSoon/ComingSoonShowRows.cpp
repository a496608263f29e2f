/*
 * Builds the row of one followed show and puts finished rows in order. `row` takes the numbered
 * episodes as an ascending index, finds the furthest one seen, and works forward from the entry
 * after it for both the next episode and the count of unwatched ones already out. Where an episode
 * is broadcast and on which day it falls come from helpers of ComingSoonFeed defined here as well.
 * `sort` runs on finished rows, since it reads the `nextIsOut` flag and the first upcoming item
 * that `row` puts in them.
 */
#include "ComingSoon/ComingSoonShowRows.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoon/SortStably.hpp"
#include "Core/Ascii.hpp"

namespace orlen {

namespace {

// Numbers are not padded: season 1, episode 5 gives "S1 E5".
std::string codeOf(const EpisodeKey& key) {
    return "S" + std::to_string(key.season) + " E" + std::to_string(key.number);
}

// A text that is present but empty counts as none, so no sentence ends in a bare "on".
bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string ComingSoonFeed::countrySuffix(const std::optional<std::string>& country) {
    // The United States is the unmarked case and is matched exactly; "GB" gives " (GB)", with the
    // leading blank included so that callers can append it directly.
    if (!country || country->empty() || *country == "US") return {};
    return " (" + *country + ")";
}

std::string ComingSoonFeed::whereText(const ComingSoonSnapshot::Show& show, const TVmazeAiring* airing,
                                      const std::optional<std::string>& time) {
    // Each text in one piece: every listed episode has one.
    auto joined = [](std::initializer_list<std::string_view> parts) {
        // The sizes are summed first so that the text is allocated at most once.
        std::size_t size = 0;
        for (std::string_view part : parts) size += part.size();
        std::string text;
        text.reserve(size);
        for (std::string_view part : parts) text.append(part);
        return text;
    };
    if (!airing) return joined({"Streaming on ", show.channelName});
    const bool outlet = hasText(airing->outlet);
    if (airing->kind == TVmazeAiring::Kind::streaming)
        return joined({"Streaming on ", outlet ? std::string_view(*airing->outlet) : std::string_view(show.channelName)});
    // The word and the time are chosen by the same test, so " at " never stands without a time
    // after it.
    const std::string_view at = time ? " at " : "", timeText = time ? std::string_view(*time) : "";
    if (!outlet) return joined({"Broadcast", at, timeText, ", streaming on ", show.channelName});
    const std::string country = countrySuffix(airing->country);
    // An outlet that is the show's own channel, letter case in ASCII aside, is named once instead
    // of again as the place to stream.
    if (Ascii::equalIgnoringCase(*airing->outlet, show.channelName))
        return joined({"Broadcast on ", *airing->outlet, country, at, timeText});
    return joined({"Broadcast on ", *airing->outlet, country, at, timeText, ", streaming on ", show.channelName});
}

std::optional<DayKey> ComingSoonFeed::day(const TVmazeAiring& airing, const unicode::ZoneCalendar& calendar) {
    // The exact moment goes before the written air date because the calendar's zone can move it to
    // another day: 01:00 UTC is still the evening before in New York.
    if (auto instant = airing.instant()) return DayKey::of(*instant, calendar);
    if (airing.airDate) return DayKey::parse(*airing.airDate);
    return std::nullopt;
}

std::optional<DayKey> ComingSoonShowRows::Listed::day(const unicode::ZoneCalendar& calendar) const {
    if (instant) return DayKey::of(*instant, calendar);
    if (date) return DayKey::ofNumber(date);
    return std::nullopt;
}

bool ComingSoonShowRows::Listed::isOut(double now, const DayKey& today) const {
    if (instant) return *instant <= now;
    // Zero means no date and has to be ruled out first, or an undated airing could compare as
    // earlier than today.
    return date && date <= today.number();
}

ComingSoonFeed::ShowRow ComingSoonShowRows::row(const ComingSoonSnapshot::Show& show,
                                                const std::vector<Listed>& airings, const KeyIndex& index,
                                                std::vector<ComingSoonFeed::EpisodeItem> upcoming,
                                                const EpisodeProgress& progress, const Context& context) {
    ComingSoonFeed::ShowRow row;
    row.showID = show.tmdbID;
    row.name = show.name;
    copyShow(show, row);

    // The index runs ascending and each key once. With nothing ticked and no
    // watermark nothing is seen, and the ledger's rules need no key list.
    const bool anySeen = !progress.ticks.empty() || progress.watermark.has_value();
    std::optional<EpisodeKey> seen;
    if (anySeen) {
        std::vector<EpisodeKey> keys;
        keys.reserve(index.size());
        for (const auto& [key, listed] : index) keys.push_back(key);
        seen = progress.furthestSeen(keys);
    }
    if (seen) row.seenThrough = codeOf(*seen);

    // The keys after the furthest seen (which is of season 1 or later), else
    // all of them: the next is the first of season 1 or later among them.
    const auto after = seen ? std::upper_bound(index.begin(), index.end(), *seen,
                                               [](const EpisodeKey& k, const auto& entry) { return k < entry.first; })
                            : index.begin();
    // "Caught up" is kept for a show that has numbered episodes but none of season 1 or later
    // after the furthest seen. With S1 E1 to E3 listed and E2 the furthest seen, the search starts
    // at E3; with E3 seen it starts at the end. An empty index leaves the next-episode fields as
    // they were made.
    if (!index.empty()) {
        const auto nextAt = std::find_if(after, index.end(), [](const auto& entry) { return entry.first.season >= 1; });
        if (nextAt == index.end()) {
            row.nextText = "Caught up";
        } else {
            row.next = nextAt->first;
            const Listed& next = *nextAt->second;
            const std::string lead = "Next: " + codeOf(*row.next) + ", ";
            row.nextIsOut = next.isOut(context.now, *context.today);
            const std::optional<DayKey> day = next.day(*context.calendar);
            // Being out is tested before the day, so an episode of earlier today reads "out now"
            // and not today's date.
            if (row.nextIsOut) row.nextText = lead + "out now";
            else if (day && next.airing->kind == TVmazeAiring::Kind::broadcast && hasText(next.airing->outlet))
                row.nextText = lead + ComingSoonText::shortText(*day) + " on " + *next.airing->outlet +
                               ComingSoonFeed::countrySuffix(next.airing->country);
            else if (day) row.nextText = lead + ComingSoonText::shortText(*day);
            else row.nextText = lead + "not dated yet";
            row.nextTitle = ComingSoonText::realTitle(next.airing->name);
        }
    }

    // Counting starts after the furthest seen, so a gap before it is not counted: with E1 and E3
    // seen, E2 stays out. The test for seen still matters when no furthest one was found, as
    // ticked specials can then lie in the range.
    for (auto at = after; at != index.end(); ++at) {
        if (anySeen && progress.isSeen(at->first)) continue;
        if (at->second->isOut(context.now, *context.today)) ++row.unwatchedOut;
    }
    if (row.unwatchedOut > 0)
        row.unwatchedText = std::to_string(row.unwatchedOut) +
                            (row.unwatchedOut == 1 ? " unwatched episode out" : " unwatched episodes out");

    // The first broadcast airing in listed order speaks for the whole show, hence no time is
    // passed; without one the text falls back to streaming on the show's channel.
    auto broadcast = std::find_if(airings.begin(), airings.end(), [](const Listed& listed) {
        return listed.airing->kind == TVmazeAiring::Kind::broadcast;
    });
    row.whereText = ComingSoonFeed::whereText(show, broadcast == airings.end() ? nullptr : broadcast->airing,
                                              std::nullopt);
    // `sort` takes the front item's day as the show's first, so the items must arrive in ascending
    // order of day.
    row.upcoming = std::move(upcoming);
    row.links = TitleLinks::links(show.name, show.isAnime ? TitleLinks::Kind::anime : TitleLinks::Kind::series,
                                  show.tmdbID, show.imdbID, *context.linkHosts, *context.usableHosts);
    row.scheduleNote = show.scheduleNote;
    return row;
}

void ComingSoonShowRows::sort(std::vector<ComingSoonFeed::ShowRow>& rows, const unicode::Collator& collator) {
    auto firstDay = [](const ComingSoonFeed::ShowRow& row) -> std::string_view {
        return row.upcoming.empty() ? std::string_view("9999") : std::string_view(row.upcoming.front().day.raw);
    };
    // The comparison gets positions in `rows`, not rows. Each test decides only when the two
    // differ, and rows equal in all three keep their order.
    sortStably(rows, [&](std::size_t i, std::size_t j) {
        const ComingSoonFeed::ShowRow &a = rows[i], &b = rows[j];
        if (a.nextIsOut != b.nextIsOut) return a.nextIsOut;
        if (int byDay = firstDay(a).compare(firstDay(b)); byDay != 0) return byDay < 0;
        return collator.less(a.name, b.name);
    });
}

}  // namespace orlen
