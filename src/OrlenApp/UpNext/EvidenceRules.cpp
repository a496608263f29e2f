/*
 * Decides which watch seconds are ready to be recorded and which followed show a page's name
 * belongs to, keeping no state between calls. split sets aside the ticks of a second or more, and
 * wholeSeconds rounds such a tick and may still refuse it. matchingShow compares names through
 * beginsAtWordEnd, so both sides must be normalised alike: it normalises the followed names itself
 * and takes the page's name as already normalised.
 */
#include "UpNext/EvidenceRules.hpp"

#include <cmath>

#include "I18n/CharacterClass.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "UpNext/UpNextStore.hpp"

namespace orlen::EvidenceRules {

namespace {

// The largest whole seconds a tick may carry: beyond, a double no longer
// holds every whole number, and no day holds so much watching anyway.
constexpr double largestTick = 9.0e15;

}  // namespace

bool beginsAtWordEnd(std::string_view longer, std::string_view shorter) {
    if (shorter.empty() || longer.size() <= shorter.size() || !longer.starts_with(shorter)) return false;
    std::size_t pos = shorter.size();
    return unicode::isWhiteSpace(unicode::nextCodePoint(longer, pos));
}

std::string key(std::string_view channelKey, std::string_view normalizedName) {
    std::string out(channelKey);
    out += '|';
    out += normalizedName;
    return out;
}

std::string key(const Channel& channel, std::string_view normalizedName) {
    return key(channel.storeChannelID(), normalizedName);
}

bool passedMinute(double total, double seconds) {
    if (!std::isfinite(total) || !std::isfinite(seconds)) return false;
    // A tick of 10 that brings the total to 65 gives 5 < 10 and passes; one that brings it to 75
    // gives 15 and does not.
    return std::fmod(std::floor(total), 60.0) < std::floor(seconds);
}

TickSplit split(const std::vector<PendingTick>& ticks) {
    TickSplit out;
    for (const auto& tick : ticks) {
        if (!std::isfinite(tick.seconds) || tick.seconds <= 0) continue;
        (tick.seconds >= 1 ? out.ready : out.remainders).push_back(tick);
    }
    return out;
}

std::optional<std::int64_t> wholeSeconds(double seconds) {
    const double whole = std::round(seconds);
    // Tested before the cast, because converting a double outside the integer's range is
    // undefined.
    if (!std::isfinite(whole) || whole < 1 || whole > largestTick) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::size_t> matchingShow(const std::vector<FollowedShow>& shows, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(shows.size());
    // The exact pass covers the whole list first, so a later exact name beats an earlier partial
    // one.
    for (std::size_t i = 0; i < shows.size(); ++i) {
        names.push_back(UpNextStore::normalize(shows[i].name));
        if (names.back() == name) return i;
    }
    if (unicode::codePointCount(name) < 4) return std::nullopt;
    for (std::size_t i = 0; i < shows.size(); ++i)
        if (beginsAtWordEnd(names[i], name) || beginsAtWordEnd(name, names[i])) return i;
    return std::nullopt;
}

bool advances(const EpisodeKey& episode, const FollowedShow& show) {
    return episode > EpisodeKey{show.lastSeenSeason.value_or(0), show.lastSeenEpisode.value_or(0)};
}

}  // namespace orlen::EvidenceRules
