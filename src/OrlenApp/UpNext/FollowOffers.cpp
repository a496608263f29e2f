/*
 * Turns seconds watched per key and day into shows to suggest and shows to follow unasked, and
 * settles which TMDB series a title means. eachKey walks this computer's and the household's maps
 * side by side, daysWith counts the days of a key that reach a threshold, and offers and
 * candidates drop dismissed, followed and generic names from what remains. resolve asks both
 * services through the clients, while acceptable only chooses among results it is given. Nothing
 * here writes to the record, so noting an attempt or a dismissal is left to the caller.
 */
#include "UpNext/FollowOffers.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

#include "I18n/CalendarDay.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Utf8.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "UpNext/EvidenceRules.hpp"
#include "UpNext/UpNextStore.hpp"

namespace orlen::FollowOffers {

namespace {

struct SplitKey {
    std::string channel;
    std::string name;
};

// The key's channel and name, both non-empty, split at the first "|".
std::optional<SplitKey> splitKey(const std::string& key) {
    auto bar = key.find('|');
    // A key without a bar, or with nothing before or after it, gives no parts and its callers skip
    // it. "a|b|c" gives channel "a" and name "b|c".
    if (bar == std::string::npos || bar == 0 || bar + 1 == key.size()) return std::nullopt;
    return SplitKey{key.substr(0, bar), key.substr(bar + 1)};
}

std::set<std::string> followedNames(const std::vector<FollowedShow>& shows) {
    std::set<std::string> names;
    for (const auto& show : shows) names.insert(UpNextStore::normalize(show.name));
    return names;
}

using LocalDaySeconds = WatchSeconds::mapped_type;
using HouseholdDaySeconds = HouseholdSeconds::mapped_type;

// The days of one key, this computer's and the household's.
struct KeyDays {
    // Both members refer to maps owned elsewhere, so a KeyDays must not outlive the evidence it
    // was made from.
    const LocalDaySeconds& local;
    const HouseholdDaySeconds& household;
};

// The days from `firstDay` on holding at least `least` seconds, the larger
// of the two sources counting (a merge of the two ordered lists).
std::int64_t daysWith(const KeyDays& days, const std::string& firstDay, double least) {
    std::int64_t n = 0;
    // Day keys are "yyyy-MM-dd", so text order is date order and the search lands on the first day
    // inside the window.
    auto a = days.local.lower_bound(firstDay);
    auto b = days.household.lower_bound(firstDay);
    while (a != days.local.end() || b != days.household.end()) {
        double seconds = 0;
        if (b == days.household.end() || (a != days.local.end() && a->first < b->first)) {
            seconds = (a++)->second;
        } else if (a == days.local.end() || b->first < a->first) {
            seconds = static_cast<double>((b++)->second);
        } else {
            // The larger value is taken, not the sum: 700 seconds here and 1300 in the household
            // make 1300. Both iterators then move on, so a shared day is counted once.
            seconds = std::max(a->second, static_cast<double>(b->second));
            ++a, ++b;
        }
        n += seconds >= least;
    }
    return n;
}

// Calls `visit(key, days)` for every key of either source, in key order.
template <class Visit>
void eachKey(const Evidence& evidence, Visit visit) {
    // Stand in for the source that lacks a key. They are static so that the references in KeyDays
    // point at something that lasts.
    static const LocalDaySeconds noLocal;
    static const HouseholdDaySeconds noHousehold;
    auto a = evidence.seconds.begin();
    auto b = evidence.household.begin();
    while (a != evidence.seconds.end() || b != evidence.household.end()) {
        if (b == evidence.household.end() || (a != evidence.seconds.end() && a->first < b->first)) {
            visit(a->first, KeyDays{a->second, noHousehold});
            ++a;
        } else if (a == evidence.seconds.end() || b->first < a->first) {
            visit(b->first, KeyDays{noLocal, b->second});
            ++b;
        } else {
            visit(a->first, KeyDays{a->second, b->second});
            ++a, ++b;
        }
    }
}

// The title of the latest history entry of the channel that names `name`.
std::optional<std::string> recentTitle(const std::vector<WatchedTitles::Entry>& recent, const SplitKey& key) {
    // The first match is returned, so it is the latest one only while the list runs from newest to
    // oldest.
    for (const auto& entry : recent) {
        if (entry.channelID != key.channel) continue;
        auto shown = UpNextStore::showName(entry.title);
        if (shown && UpNextStore::normalize(*shown) == key.name) return shown;
    }
    return std::nullopt;
}

bool dismissed(const EvidenceRecord& record, const std::string& key) {
    return std::find(record.dismissed.begin(), record.dismissed.end(), key) != record.dismissed.end();
}

// The name and a followed name begin one with the other, at a word's end.
bool sharesWords(const std::string& name, const std::set<std::string>& followed) {
    // Tested in both directions: following "lost" rules out "lost in space", and following "lost
    // in space" rules out "lost".
    return std::any_of(followed.begin(), followed.end(), [&](const std::string& f) {
        return EvidenceRules::beginsAtWordEnd(f, name) || EvidenceRules::beginsAtWordEnd(name, f);
    });
}

// A day of `tried` that reads, and whose start lies at least `retryAfter`
// before `now`; a day that does not read counts as never tried.
bool dueAgain(const std::optional<std::map<std::string, std::string>>& tried, const std::string& key, double now) {
    if (!tried) return true;
    auto day = tried->find(key);
    if (day == tried->end()) return true;
    auto date = unicode::parseISODate(day->second);
    auto start = date ? unicode::startOfLocalDay(*date) : std::nullopt;
    // The wait runs from local midnight of the tried day, not from the hour of the attempt. 604800
    // seconds are seven days of 24 hours, so a try late on the 1st is normally due again as the
    // 8th begins.
    return !start || now - *start >= retryAfter;
}

}  // namespace

std::vector<FollowOffer> offers(const Evidence& evidence, const std::string& firstDay) {
    const auto followed = followedNames(evidence.shows);
    std::vector<FollowOffer> out;
    eachKey(evidence, [&](const std::string& key, const KeyDays& days) {
        const std::int64_t qualifying = daysWith(days, firstDay, offerDaySeconds);
        if (qualifying < offerDays || dismissed(evidence.record, key)) return;
        auto parts = splitKey(key);
        if (!parts || followed.contains(parts->name) || UpNextStore::isGeneric(parts->name)) return;
        // Stricter than candidates, which rules out only an exactly equal followed name.
        if (sharesWords(parts->name, followed)) return;
        auto url = evidence.record.urls.find(key);
        // A missing address does not stop an offer; it goes out with an empty url. candidates, by
        // contrast, needs an address that is a playback page.
        out.push_back(FollowOffer{
            parts->channel,
            recentTitle(evidence.recent, *parts).value_or(capitalised(parts->name)),
            parts->name,
            url == evidence.record.urls.end() ? std::string() : url->second,
            qualifying,
        });
    });
    // Stable, so offers with equal days stay in the key order in which eachKey visited them.
    std::stable_sort(out.begin(), out.end(), [](const FollowOffer& a, const FollowOffer& b) { return a.days > b.days; });
    return out;
}

std::vector<Candidate> candidates(const Evidence& evidence, const std::string& firstDay,
                                  const WatchEvidence::Domains& playbackDomains, double now) {
    const auto followed = followedNames(evidence.shows);
    std::vector<Candidate> out;
    eachKey(evidence, [&](const std::string& key, const KeyDays& days) {
        // A single day of 900 seconds is enough here, where an offer needs two days of 1200.
        if (daysWith(days, firstDay, autoDaySeconds) == 0 || dismissed(evidence.record, key)) return;
        auto parts = splitKey(key);
        if (!parts || UpNextStore::isGeneric(parts->name) || followed.contains(parts->name)) return;
        auto url = evidence.record.urls.find(key);
        if (url == evidence.record.urls.end() ||
            !WatchEvidence::isPlaybackPage(parts->channel, url->second, playbackDomains))
            return;
        if (!dueAgain(evidence.record.autoTried, key, now)) return;
        // Without a history title the normalised name is used as it is, not capitalised as in an
        // offer.
        out.push_back(Candidate{key, parts->channel, recentTitle(evidence.recent, *parts).value_or(parts->name)});
    });
    return out;
}

std::optional<TMDBSeries> acceptable(const std::vector<TMDBSeries>& results, const std::string& title) {
    const std::string wanted = UpNextStore::normalize(title);
    // An exact name is taken whatever its votes and wherever it stands in the list, so it beats a
    // partial match ranked above it.
    auto exact = std::find_if(results.begin(), results.end(),
                              [&](const TMDBSeries& s) { return UpNextStore::normalize(s.name) == wanted; });
    if (exact != results.end()) return *exact;
    // "You" never reaches "Young Sheldon": a prefix ends where a word does.
    auto prefix = std::find_if(results.begin(), results.end(), [&](const TMDBSeries& s) {
        const std::string name = UpNextStore::normalize(s.name);
        return EvidenceRules::beginsAtWordEnd(name, wanted) || EvidenceRules::beginsAtWordEnd(wanted, name);
    });
    // Only the first partial match is weighed: with 4 votes it is refused and later ones are not
    // tried, with 5 it is taken.
    if (prefix == results.end() || prefix->voteCount <= exactUpToVotes) return std::nullopt;
    return *prefix;
}

std::optional<TMDBSeries> resolve(const std::string& title, const LiveCheck::Clients& clients) {
    try {
        auto tmdb = clients.tmdb ? clients.tmdb() : nullptr;
        if (!tmdb) return std::nullopt;
        const auto results = tmdb->searchTV(title, autoResults);
        std::vector<WatchEvidence::Hit> hits;
        for (const auto& s : results) hits.push_back({s.tmdbID, s.name});
        auto id = WatchEvidence::uniqueExactHit(title, hits, static_cast<std::int64_t>(autoResults));
        if (!id) return std::nullopt;
        // The IMDb id links the two services: TVmaze is looked up by the id TMDB gives, and its
        // show must then agree with the title by name.
        auto imdb = tmdb->imdbID(*id);
        if (!imdb) return std::nullopt;
        auto tvmaze = clients.tvmaze ? clients.tvmaze() : nullptr;
        if (!tvmaze) return std::nullopt;
        auto show = tvmaze->lookup(*imdb, false);
        if (!show || !WatchEvidence::namesAgree(title, show->name)) return std::nullopt;
        // By now the services agree on the show, so a failure to fetch its details falls back to
        // the search result instead of giving up the match.
        try {
            return tmdb->tv(*id);
        } catch (const std::exception&) {
            auto hit = std::find_if(results.begin(), results.end(), [&](const TMDBSeries& s) { return s.tmdbID == *id; });
            if (hit == results.end()) return std::nullopt;
            return *hit;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string capitalised(std::string_view name) {
    std::string out;
    bool wordStart = true;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t at = pos;
        const char32_t c = unicode::nextCodePoint(name, pos);
        const std::string_view piece = name.substr(at, pos - at);
        // Only a plain space starts a new word, so "x-ray" becomes "X-ray". A digit also uses up
        // the word's start, which leaves "3rd" unchanged.
        if (c == U' ') {
            wordStart = true;
            out += piece;
        } else if (c < 0x80) {
            // ASCII needs no case tables.
            char ascii = static_cast<char>(c);
            if (wordStart && ascii >= 'a' && ascii <= 'z') ascii = static_cast<char>(ascii - 'a' + 'A');
            if (!wordStart && ascii >= 'A' && ascii <= 'Z') ascii = static_cast<char>(ascii - 'A' + 'a');
            out += ascii;
            wordStart = false;
        } else {
            out += wordStart ? unicode::upper(piece) : unicode::lower(piece);
            wordStart = false;
        }
    }
    return out;
}

}  // namespace orlen::FollowOffers
