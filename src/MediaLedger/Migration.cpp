/*
 * Parses both legacy texts in full before building anything, so malformed watch days stop the
 * conversion even when the shows read well. Shows are grouped by id and give follow and seen
 * operations; the watch map then gives watch operations. The finished operations are validated,
 * put in ledger order through a sorted index and moved into the document. The grouping holds
 * pointers into the parsed shows, so that vector must stay unchanged until the operations are
 * built.
 */
#include "MediaLedger/Migration.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "MediaLedger/JsonCursor.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace {

struct LegacyShow {
    std::int64_t tmdbID = 0;
    std::string name, channelID, addedHow;
    std::optional<std::string> posterPath, lastURL;
    std::optional<std::int64_t> lastSeenSeason, lastSeenEpisode;
    std::int64_t addedAt = 0;                 // Unix seconds
    std::optional<std::int64_t> lastWatchedAt;  // Unix seconds

    // One of the three is enough, so an entry with only a URL still yields a seen operation, while
    // lastWatchedAt alone does not.
    bool hasSeenMark() const { return lastSeenSeason || lastSeenEpisode || lastURL; }
    // A seen mark without a watch date counts as seen when the show was added, so it still has a
    // time to compare and to stamp on its operation.
    std::int64_t seenAt() const { return lastWatchedAt.value_or(addedAt); }
};

// Nearest whole number, halves away from zero; a value beyond 64 bits is refused.
std::int64_t roundChecked(JsonCursor& c, double value, const char* what) {
    double r = std::round(value);
    // The range test is negated so that NaN, which fails every comparison, is refused too. The
    // upper bound is exclusive because 2^63 itself does not fit. The cast below relies on fail not
    // returning, since converting an out-of-range double is undefined.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        c.fail(std::string(what) + " is beyond the 64-bit range");
    return static_cast<std::int64_t>(r);
}

std::int64_t readLegacyDate(JsonCursor& c) {
    // The epoch is added before rounding, so halves are judged on Unix time: 1.5 becomes
    // 978307201.5 and then 978307202.
    return roundChecked(c, c.readDouble() + Migration::kLegacyEpoch, "date");
}

LegacyShow readShow(JsonCursor& c) {
    LegacyShow show;
    // Slots follow `required` below, not the case numbers: addedHow is case 8 but slot 3, addedAt
    // is case 9 but slot 4.
    bool has[5] = {};
    c.beginObject();
    bool first = true;
    std::string_view key;
    // Null ends up the same as an absent key. Assigning in both cases lets a later null clear the
    // value of an earlier, repeated key.
    auto optText = [&](std::optional<std::string>& out) { out = c.takeNull() ? std::nullopt : std::optional(c.readString()); };
    auto optInt = [&](std::optional<std::int64_t>& out) { out = c.takeNull() ? std::nullopt : std::optional(c.readInt()); };
    static constexpr const char* names[] = {"tmdbID", "name", "channelID", "posterPath", "lastSeenSeason",
                                            "lastSeenEpisode", "lastWatchedAt", "lastURL", "addedHow", "addedAt"};
    while (c.nextKey(first, key)) {
        int which = -1;
        // The position in `names` is the case number in the switch, so the two must change
        // together. An unknown key is skipped before anything is pushed, which keeps pushKey and
        // pop paired.
        for (int i = 0; i < 10; ++i)
            if (key == names[i]) { which = i; break; }
        if (which < 0) { c.skipValue(); continue; }
        c.pushKey(names[which]);
        switch (which) {
        case 0: show.tmdbID = c.readInt(); has[0] = true; break;
        case 1: show.name = c.readString(); has[1] = true; break;
        case 2: show.channelID = c.readString(); has[2] = true; break;
        case 3: optText(show.posterPath); break;
        case 4: optInt(show.lastSeenSeason); break;
        case 5: optInt(show.lastSeenEpisode); break;
        case 6:
            if (c.takeNull()) show.lastWatchedAt.reset();
            else show.lastWatchedAt = readLegacyDate(c);
            break;
        case 7: optText(show.lastURL); break;
        case 8: show.addedHow = c.readString(); has[3] = true; break;
        case 9: show.addedAt = readLegacyDate(c); has[4] = true; break;
        }
        c.pop();
    }
    static constexpr const char* required[] = {"tmdbID", "name", "channelID", "addedHow", "addedAt"};
    // Presence decides, not content: an empty name or an id of 0 passes here. The check waits for
    // the end of the object because keys may come in any order.
    for (int i = 0; i < 5; ++i)
        if (!has[i]) c.fail(std::string("missing key \"") + required[i] + "\"");
    return show;
}

std::vector<LegacyShow> readShows(std::string_view bytes) {
    JsonCursor c(bytes);
    std::vector<LegacyShow> shows;
    c.beginArray();
    bool first = true;
    c.pushIndex(0);
    while (c.nextElement(first)) {
        // The show is appended only after readShow returns, so the current size is the index of
        // the element about to be read.
        c.setIndex(static_cast<std::int64_t>(shows.size()));
        shows.push_back(readShow(c));
    }
    c.pop();
    c.finish();
    return shows;
}

// (legacy key, day) -> rounded seconds, or nothing for a value of 0 or less. A
// key repeated in one object counts once, the last one read.
using WatchEntries = std::map<std::pair<std::string, std::string>, std::optional<std::int64_t>>;

// Reads the watch-days object (all four keys must be there and well formed)
// and keeps the per-day seconds that can become watch operations.
WatchEntries readWatchDays(std::string_view bytes) {
    JsonCursor c(bytes);
    WatchEntries entries;
    bool has[4] = {};
    // Walks a list of strings only to check its form; the contents are dropped.
    auto textList = [&] {
        c.beginArray();
        bool first = true;
        while (c.nextElement(first)) c.readStringView();
    };
    c.beginObject();
    bool first = true;
    std::string_view key;
    while (c.nextKey(first, key)) {
        if (key == "days") {
            c.pushKey("days");
            c.beginObject();
            bool f = true;
            std::string_view day;
            while (c.nextKey(f, day)) textList();
            has[0] = true;
        } else if (key == "seconds") {
            c.pushKey("seconds");
            // A repeated "seconds" key replaces the earlier object as a whole instead of merging
            // with it.
            entries.clear();
            c.beginObject();
            bool f = true;
            std::string_view legacyKeyView;
            while (c.nextKey(f, legacyKeyView)) {
                std::string legacyKey(legacyKeyView);
                // Drops the days of an earlier object under the same legacy key. Without this,
                // {"a":{"d1":5},"a":{"d2":7}} would keep d1 beside d2.
                std::erase_if(entries, [&](const auto& entry) { return entry.first.first == legacyKey; });
                c.beginObject();
                bool fd = true;
                std::string_view dayView;
                while (c.nextKey(fd, dayView)) {
                    std::string day(dayView);
                    double value = c.readDouble();
                    std::optional<std::int64_t> seconds;
                    // A value of 0 or less is stored as empty, not skipped, so it can override an
                    // earlier positive value for the same day.
                    if (value > 0) seconds = roundChecked(c, value, "seconds");
                    entries[{legacyKey, std::move(day)}] = seconds;
                }
            }
            has[1] = true;
        } else if (key == "urls") {
            c.pushKey("urls");
            c.beginObject();
            bool f = true;
            std::string_view name;
            while (c.nextKey(f, name)) c.readStringView();
            has[2] = true;
        } else if (key == "dismissed") {
            c.pushKey("dismissed");
            textList();
            has[3] = true;
        } else {
            c.skipValue();
            continue;
        }
        c.pop();
    }
    static constexpr const char* names[] = {"days", "seconds", "urls", "dismissed"};
    for (int i = 0; i < 4; ++i)
        if (!has[i]) c.fail(std::string("missing key \"") + names[i] + "\"");
    c.finish();
    return entries;
}

// Rounds toward negative infinity where plain division truncates toward zero: floorDiv(-1, 12) is
// -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the first of the given month (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, so a leap day falls at the end of its year and January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the shifted year is 1969, giving era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

}  // namespace

std::int64_t Migration::midnightUTC(std::string_view day) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (start <= day.size()) {
        std::size_t dash = day.find('-', start);
        std::string_view piece = day.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        // Empty pieces and pieces that are not digits are passed over, not refused, so
        // "2024--01-05" still gives three numbers.
        if (!piece.empty()) {
            std::string_view digits = piece;
            if (digits[0] == '+') digits.remove_prefix(1);
            std::int64_t value = 0;
            bool whole = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            if (whole) {
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
                if (ec != std::errc()) return 0;  // too large to make a date
                numbers.push_back(value);
            }
        }
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (numbers.size() != 3) return 0;
    // The cap keeps the month, day and second arithmetic below well inside 64 bits. The numbers
    // cannot be negative, since a minus sign is taken as a separator.
    const std::int64_t limit = 1'000'000'000;
    if (numbers[0] > limit || numbers[1] > limit || numbers[2] > limit) return 0;
    // Lenient: months beyond 12 run into later years, days beyond the month's
    // end into later months, 0 back into the one before.
    std::int64_t months = numbers[0] * 12 + (numbers[1] - 1);
    // Month 0 of 2024 gives 24287 months, hence year 2023 and month 12. Year 0 with month 0 gives
    // -1, which is why the division must floor.
    std::int64_t year = floorDiv(months, 12);
    std::int64_t month = months - year * 12 + 1;
    // Counting on from the first of the month lets days overflow: 2023-02-31 is February 1 plus 30
    // days, or March 3.
    std::int64_t days = daysFromCivil(year, month, 1) + (numbers[2] - 1);
    return days * 86400;
}

LedgerDocument Migration::fromLegacy(std::string_view showsJSON, std::optional<std::string_view> watchDaysJSON,
                                     std::string_view deviceId) {
    std::vector<LegacyShow> shows = readShows(showsJSON);
    WatchEntries watch;
    if (watchDaysJSON) watch = readWatchDays(*watchDaysJSON);

    // One entry per TMDB id: the follow of the earliest added entry and the
    // seen mark of the latest seen one (two entries with one id would give two
    // operations with one id, which no ledger accepts).
    std::vector<std::int64_t> idOrder;
    // The map is ordered by id, so idOrder separately keeps the order in which ids first appear in
    // the input.
    std::map<std::int64_t, std::vector<const LegacyShow*>> byID;
    for (const auto& show : shows) {
        auto& group = byID[show.tmdbID];
        if (group.empty()) idOrder.push_back(show.tmdbID);
        group.push_back(&show);
    }

    const std::string dev(deviceId);
    std::vector<LedgerOp> ops;
    for (std::int64_t id : idOrder) {
        const auto& group = byID[id];
        const LegacyShow* added = group.front();
        const LegacyShow* seen = nullptr;
        for (const LegacyShow* show : group) {
            // Ties go different ways: the strict test keeps the first listed entry for the follow,
            // while >= below takes the last listed one for the seen mark. The two may come from
            // different entries.
            if (show->addedAt < added->addedAt) added = show;
            if (show->hasSeenMark() && (!seen || show->seenAt() >= seen->seenAt())) seen = show;
        }
        if (group.size() > 1)
            Log::line("migration: shows.json lists show " + std::to_string(id) + " " + std::to_string(group.size()) +
                      " times; merged into one (earliest added, latest seen)");
        LedgerOpFields follow;
        follow.show = id;
        follow.seed = FollowedShowSeed{added->name, added->channelID, added->posterPath, added->addedHow};
        // Ids are built from the input alone, so converting the same data again gives the same
        // ids.
        ops.push_back(LedgerOp::make("migrate-" + std::to_string(id), dev, added->addedAt, LedgerOpKind::follow,
                                     std::move(follow)));
        if (seen) {
            LedgerOpFields mark;
            mark.show = id;
            mark.s = seen->lastSeenSeason;
            mark.e = seen->lastSeenEpisode;
            mark.url = seen->lastURL;
            ops.push_back(LedgerOp::make("migrate-seen-" + std::to_string(id), dev, seen->seenAt(),
                                         LedgerOpKind::seen, std::move(mark)));
        }
    }
    for (const auto& [where, seconds] : watch) {
        const auto& [legacyKey, day] = where;
        // Splits at the first bar only: "c|a|b" gives channel "c" and key "a|b". Entries with no
        // bar, an empty side or no seconds are dropped silently.
        auto bar = legacyKey.find('|');
        if (!seconds || bar == std::string::npos || bar == 0 || bar + 1 == legacyKey.size()) continue;
        if (!LedgerOp::isDayString(day)) continue;
        LedgerOpFields fields;
        fields.channel = legacyKey.substr(0, bar);
        fields.key = legacyKey.substr(bar + 1);
        fields.seconds = *seconds;
        fields.day = day;
        ops.push_back(LedgerOp::make("migrate-watch-" + legacyKey + "-" + day, dev, midnightUTC(day),
                                     LedgerOpKind::watch, std::move(fields)));
    }
    // Runs before sorting, so one operation that fails its check means no document is returned at
    // all.
    for (const auto& op : ops) op.validate();

    std::vector<LedgerOrderKey> keys;
    keys.reserve(ops.size());
    for (const auto& op : ops) keys.emplace_back(op);
    // Indices are sorted instead of operations, because keys[i] must stay matched with ops[i]
    // while the comparison uses both.
    std::vector<std::size_t> order(ops.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return LedgerOrderKey::before(ops[a], keys[a], ops[b], keys[b]);
    });
    LedgerDocument doc;
    std::int64_t clock = 0;
    for (auto i : order) {
        // The counter is read before the operation is moved from. The clock ends as the highest
        // counter but never below 0, and the device gets an entry even when there are no
        // operations.
        clock = std::max(clock, ops[i].counter());
        doc.ops.push_back(std::move(ops[i]));
    }
    doc.clock[dev] = clock;
    return doc;
}

}  // namespace orlen
