/*
 * Turns the published date and time texts of airings into instants and local days, and answers
 * from them what is coming and what has aired. An airing goes through place, which reads its
 * airstamp or else its date and asks LocalDays for the start of that day; upcoming and lastAired
 * then filter and order the placed results. One LocalDays serves a whole operation, so every
 * airing in it is measured in the same zone. The placed values only point into the show and are
 * copied out at the end. The JSON writers and readers at the bottom mirror each other key by key.
 */
#include "MediaMetadata/TVmazeShow.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <tuple>

#include "Core/Ascii.hpp"
#include "I18n/CalendarDay.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

namespace {

using namespace std::chrono;

// "yyyy-MM-ddTHH:mm:ss" then "Z" or "+hh:mm" / "-hh:mm", strictly. Read in
// one pass over the digits with the day count worked out in integers: a feed
// reads the stamp of every airing it holds.
std::optional<double> internetDateTime(std::string_view s) {
    const std::size_t size = s.size();
    // 20 bytes is the form with "Z", 25 the form with an offset. This test must come first, since
    // all later reads use fixed positions.
    if (size != 20 && size != 25) return std::nullopt;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':') return std::nullopt;
    // A byte less '0' (modulo 256) plus 6 stays below 16 only for a digit.
    unsigned spill = 0;
    // Gives a number even for bytes that are not digits, so no result counts until spill has been
    // tested. '9' gives 9 + 6 = 15 and fits in four bits; ':' gives 16 and '/' wraps to 255 + 6 =
    // 261, and both set a higher bit.
    auto pair = [p, &spill](std::size_t at) {
        const unsigned high = static_cast<unsigned char>(p[at] - '0'), low = static_cast<unsigned char>(p[at + 1] - '0');
        spill |= (high + 6) | (low + 6);
        return high * 10 + low;
    };
    const unsigned y = pair(0) * 100 + pair(2), m = pair(5), d = pair(8);
    const unsigned hour = pair(11), minute = pair(14), second = pair(17);
    // The month is checked before it indexes the table of lengths below. A leap second, written as
    // 60, is refused.
    if ((spill & ~0xFu) || m < 1 || m > 12 || d < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    static constexpr unsigned char lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    if (d > lengths[m - 1] + (m == 2 && leap ? 1u : 0u)) return std::nullopt;
    int offset = 0;
    if (size == 20) {
        if (p[19] != 'Z') return std::nullopt;
    } else {
        // These two pairs are read after the first test of spill, so it is tested again here.
        const unsigned oh = pair(20), om = pair(23);
        if ((p[19] != '+' && p[19] != '-') || p[22] != ':' || (spill & ~0xFu) || oh > 23 || om > 59)
            return std::nullopt;
        // Seconds east of UTC, subtracted at the end: 02:00 at "+02:00" has offset 7200 and is
        // 00:00 UTC.
        offset = (p[19] == '-' ? -1 : 1) * static_cast<int>(oh * 3600 + om * 60);
    }
    // Days since 1970-01-01 of the proleptic Gregorian date, in years that
    // start on March 1 so the leap day comes last (years 0 to 9999 here).
    const unsigned shifted = m <= 2 ? y - 1 + 400 : y + 400;  // one era on: never below 0
    const unsigned era = shifted / 400, yearOfEra = shifted % 400;
    // Counts days from March 1: April 1 has month index 1, so (153 + 2) / 5 = 31.
    const unsigned dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 years, and the last subtraction takes back the era added
    // above. For 1970-01-01 the shifted year is 2369, so era 5, year 369, day of year 306 and day
    // of era 135080: 730485 + 135080 - 719468 - 146097 = 0. The sum is signed because earlier
    // dates fall below zero.
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468 - 146097;
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offset);
}

// The host's calendar days at the moment it is made: one per operation, so a
// whole list is placed in one zone and the zone is looked up once. Or the
// days of a calendar the caller keeps for its own operation.
class LocalDays {
public:
    LocalDays() : own_(unicode::ZoneCalendar::host("en_US_POSIX")), calendar_(*own_) {}
    // Keeps only a reference, so the caller's calendar must outlive this object.
    explicit LocalDays(const unicode::ZoneCalendar& calendar) : calendar_(calendar) {}
    // A copy's calendar_ would still refer to the own_ of the object it was copied from.
    LocalDays(const LocalDays&) = delete;
    LocalDays& operator=(const LocalDays&) = delete;

    std::optional<double> startOf(double at) const {
        if (!placeable(at)) return std::nullopt;
        return seconds(calendar_.startOfDay(instantOf(at)));
    }

    // The first instant of the date (after the gap when the zone skips its
    // midnight).
    std::optional<double> startOf(unicode::CalendarDate date) const {
        sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} /
                     std::chrono::day{static_cast<unsigned>(date.day)}};
        // UTC midnight is close enough for this test: a zone moves the real midnight by less than
        // the two days that placeable leaves free.
        if (!placeable(static_cast<double>(day.time_since_epoch().count()) * 86400.0)) return std::nullopt;
        // Where clocks go back across midnight, 00:00 comes twice, and the earlier one starts the
        // day.
        auto first = calendar_.exact(date.year, date.month, date.day, 0, 0, 0, unicode::RepeatedTime::first);
        if (!first) first = calendar_.lenient(date.year, date.month, date.day, 0, 0, 0);
        if (!first) return std::nullopt;
        return seconds(*first);
    }

    std::optional<double> addDays(double dayStart, std::int64_t days) const {
        // The product with 86400 serves only the range test. The calendar does the real step,
        // since a day with a clock change has 23 or 25 hours. dayStart itself is not tested and is
        // expected to come from startOf.
        if (days > INT_MAX || !placeable(dayStart + static_cast<double>(days) * 86400.0)) return std::nullopt;
        auto later = calendar_.addDays(instantOf(dayStart), static_cast<int>(days));
        if (!later) return std::nullopt;
        return seconds(*later);
    }

private:
    // Two days inside what the calendar's nanosecond instants hold.
    static bool placeable(double at) { return std::isfinite(at) && std::fabs(at) < 9.2e9; }
    // Valid only within placeable: 9.2e9 seconds are 9.2e18 nanoseconds, just below the 64-bit
    // limit of about 9.22e18.
    static unicode::Instant instantOf(double at) {
        return unicode::Instant{duration_cast<nanoseconds>(duration<double>(at))};
    }
    static double seconds(unicode::Instant at) { return duration<double>(at.time_since_epoch()).count(); }

    // Must stay declared before calendar_, which the default constructor binds to it: members are
    // initialised in order of declaration. Empty when the caller supplied the calendar.
    std::optional<unicode::ZoneCalendar> own_;
    const unicode::ZoneCalendar& calendar_;
};

// An airing with its instant and day, worked out once per operation.
struct Placed {
    // Borrowed: the airing must outlive this value.
    const TVmazeAiring* airing;
    std::optional<double> instant;
    std::optional<double> day;
    std::int64_t number() const { return airing->number.value_or(0); }
};

// The instant decides the day even where airDate names another: "2024-05-02T01:00:00Z" falls on
// May 1 in New York and on May 2 in Berlin. If the instant lies outside the calendar's reach the
// day stays none; airDate is not tried instead.
Placed place(const TVmazeAiring& airing, const LocalDays& days) {
    Placed p{&airing, airing.instant(), std::nullopt};
    if (p.instant) {
        p.day = days.startOf(*p.instant);
    } else if (airing.airDate) {
        if (auto date = unicode::parseISODate(*airing.airDate)) p.day = days.startOf(*date);
    }
    return p;
}

// An airing without an instant counts as aired from the start of its day.
bool aired(const Placed& p, double at) {
    if (p.instant) return *p.instant <= at;
    return p.day && *p.day <= at;
}

// The pointers lead into the show and hold only while it is alive and unchanged.
std::vector<const TVmazeAiring*> scheduleOf(const TVmazeShow& show, bool withPrevious) {
    std::vector<const TVmazeAiring*> out;
    if (!show.episodes.empty()) {
        out.reserve(show.episodes.size());
        for (auto& a : show.episodes) out.push_back(&a);
        return out;
    }
    if (withPrevious && show.previous) out.push_back(&*show.previous);
    if (show.next) out.push_back(&*show.next);
    return out;
}

void putOptional(json::Value& out, const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
}

TVmazeAiring::Kind kindMember(const json::Value& object, const std::string& where) {
    std::string raw = reply::requiredString(object, "kind", where);
    auto kind = airingKind(raw);
    if (!kind) throw reply::DecodeError(reply::member(where, "kind") + ": \"" + raw + "\" is neither \"streaming\" nor \"broadcast\"");
    return *kind;
}

TVmazeAiring airingAt(const json::Value& value, const std::string& where) {
    reply::requireObject(value, where);
    TVmazeAiring a;
    // Stricter than the reading of TVmaze's replies: a stored airing without a season is an error
    // and is not skipped.
    a.season = reply::requiredInt(value, "season", where);
    a.number = reply::optionalInt(value, "number", where);
    a.name = reply::requiredString(value, "name", where);
    a.airDate = reply::optionalString(value, "airDate", where);
    a.airstamp = reply::optionalString(value, "airstamp", where);
    a.hasTime = reply::requiredBool(value, "hasTime", where);
    a.kind = kindMember(value, where);
    a.outlet = reply::optionalString(value, "outlet", where);
    a.country = reply::optionalString(value, "country", where);
    return a;
}

}  // namespace

std::string_view rawValue(TVmazeAiring::Kind kind) {
    return kind == TVmazeAiring::Kind::streaming ? "streaming" : "broadcast";
}

std::optional<TVmazeAiring::Kind> airingKind(std::string_view raw) {
    if (raw == "streaming") return TVmazeAiring::Kind::streaming;
    if (raw == "broadcast") return TVmazeAiring::Kind::broadcast;
    return std::nullopt;
}

std::string TVmazeAiring::code() const {
    // Made in one piece: the feed asks it of every airing it lists.
    // Each number takes at most 20 characters.
    char text[48];
    // With a number the text takes at most 1 + 20 + 2 + 20 = 43 characters, as a special 1 + 20 +
    // 8 = 29. The buffer holds both, so the error code of to_chars needs no check.
    char* end = text;
    *end++ = 'S';
    end = std::to_chars(end, end + 20, season).ptr;
    if (number) {
        *end++ = ' ';
        *end++ = 'E';
        end = std::to_chars(end, end + 20, *number).ptr;
        return std::string(text, end);
    }
    constexpr std::string_view special = " Special";
    end = std::copy(special.begin(), special.end(), end);
    return std::string(text, end);
}

std::optional<double> TVmazeAiring::instant() const {
    if (!hasTime || !airstamp) return std::nullopt;
    return internetDateTime(*airstamp);
}

std::optional<double> TVmazeAiring::airDay() const { return place(*this, LocalDays()).day; }

std::optional<double> TVmazeAiring::airDay(const unicode::ZoneCalendar& calendar) const {
    return place(*this, LocalDays(calendar)).day;
}

TVmazeAiring::Placement TVmazeAiring::placement(const unicode::ZoneCalendar& calendar) const {
    const Placed p = place(*this, LocalDays(calendar));
    return {p.instant, p.day};
}

bool TVmazeAiring::hasAired(double at) const {
    // A timed airing is answered here without looking up the host's zone, and even when its day
    // could not be placed.
    if (auto timed = instant()) return *timed <= at;
    return aired(place(*this, LocalDays()), at);
}

json::Value TVmazeAiring::toJSON() const {
    json::Value out = json::Value::object();
    out["season"] = season;
    if (number) out["number"] = *number;
    out["name"] = name;
    putOptional(out, "airDate", airDate);
    putOptional(out, "airstamp", airstamp);
    out["hasTime"] = hasTime;
    // Must be a text that airingKind reads back, or kindMember throws on loading.
    out["kind"] = rawValue(kind);
    putOptional(out, "outlet", outlet);
    putOptional(out, "country", country);
    return out;
}

TVmazeAiring TVmazeAiring::fromJSON(const json::Value& value) { return airingAt(value, "airing"); }

bool TVmazeShow::isEnded() const { return status && *status == "Ended"; }

std::optional<std::string> TVmazeShow::premiereYear() const {
    // Counted in characters as a reader sees them, not in bytes, so the cut never splits one.
    // "2014-05-01" gives "2014".
    if (!premiered || unicode::graphemeCount(*premiered) < 4) return std::nullopt;
    return std::string(unicode::graphemePrefix(*premiered, 4));
}

std::vector<TVmazeAiring> TVmazeShow::upcoming(std::int64_t days, double now) const {
    if (days < 0) return {};
    LocalDays local;
    auto start = local.startOf(now);
    if (!start) return {};
    // This is the start of the last day, not its end. Both it and p.day are day starts, so `days`
    // = 1 keeps today and tomorrow whole.
    auto end = local.addDays(*start, days);
    if (!end) return {};
    std::vector<Placed> kept;
    for (const TVmazeAiring* airing : scheduleOf(*this, false)) {
        Placed p = place(*airing, local);
        if (!p.day || *p.day < *start || *p.day > *end) continue;
        // With `now` at 10000, an airing that began at 6400 stays and one at 6399 goes. An airing
        // without an instant stays listed for its whole day.
        if (p.instant && *p.instant < now - 3600) continue;
        kept.push_back(p);
    }
    // The day leads, not the instant: on one day S1 E5 at 20:00 comes before S2 E1 at 18:00.
    std::stable_sort(kept.begin(), kept.end(), [](const Placed& a, const Placed& b) {
        return std::tuple(*a.day, a.airing->season, a.number()) < std::tuple(*b.day, b.airing->season, b.number());
    });
    std::vector<TVmazeAiring> out;
    out.reserve(kept.size());
    for (auto& p : kept) out.push_back(*p.airing);
    return out;
}

std::optional<TVmazeAiring> TVmazeShow::lastAired(double now) const {
    LocalDays local;
    std::optional<Placed> best;
    // Reads the day unchecked when there is no instant, so only airings that passed the test for a
    // day may come here. An untimed airing competes with the start of its day and so ranks behind
    // one timed later that day.
    auto key = [](const Placed& p) { return std::tuple(p.instant ? *p.instant : *p.day, p.airing->season, p.number()); };
    // `next` is looked at as well, since its time may have come after the show was fetched.
    for (const TVmazeAiring* airing : scheduleOf(*this, true)) {
        Placed p = place(*airing, local);
        if (!p.day || !aired(p, now)) continue;
        if (!best || key(*best) < key(p)) best = p;
    }
    if (!best) return std::nullopt;
    return *best->airing;
}

json::Value TVmazeShow::toJSON() const {
    json::Value out = json::Value::object();
    out["tvmazeID"] = tvmazeID;
    out["name"] = name;
    putOptional(out, "status", status);
    putOptional(out, "premiered", premiered);
    out["kind"] = rawValue(kind);
    putOptional(out, "outlet", outlet);
    putOptional(out, "country", country);
    putOptional(out, "imdb", imdb);
    if (thetvdb) out["thetvdb"] = *thetvdb;
    putOptional(out, "pageURL", pageURL);
    if (next) out["next"] = next->toJSON();
    if (previous) out["previous"] = previous->toJSON();
    json::Value list = json::Value::array();
    for (auto& a : episodes) list.push_back(a.toJSON());
    // Written even when empty, because fromJSON requires the array.
    out["episodes"] = std::move(list);
    return out;
}

TVmazeShow TVmazeShow::fromJSON(const json::Value& value) {
    const std::string at = "show";
    reply::requireObject(value, at);
    TVmazeShow s;
    s.tvmazeID = reply::requiredInt(value, "tvmazeID", at);
    s.name = reply::requiredString(value, "name", at);
    s.status = reply::optionalString(value, "status", at);
    s.premiered = reply::optionalString(value, "premiered", at);
    s.kind = kindMember(value, at);
    s.outlet = reply::optionalString(value, "outlet", at);
    s.country = reply::optionalString(value, "country", at);
    s.imdb = reply::optionalString(value, "imdb", at);
    s.thetvdb = reply::optionalInt(value, "thetvdb", at);
    s.pageURL = reply::optionalString(value, "pageURL", at);
    if (auto* n = reply::optionalObject(value, "next", at)) s.next = airingAt(*n, reply::member(at, "next"));
    if (auto* p = reply::optionalObject(value, "previous", at)) s.previous = airingAt(*p, reply::member(at, "previous"));
    const json::Value& list = reply::requiredArray(value, "episodes", at);
    const std::string listAt = reply::member(at, "episodes");
    s.episodes.reserve(list.size());
    // One malformed episode throws and fails the whole show.
    for (std::size_t i = 0; i < list.size(); ++i) s.episodes.push_back(airingAt(list[i], reply::element(listAt, i)));
    return s;
}

}  // namespace orlen
