/*
 * Turns a flat item list into shelf entries and answers questions about them and about row width.
 * `group` joins each episode to its show and passes that show's episodes through `ordered`, so
 * `artworkURL` and `nextUp` can treat the front episode as the earliest. Nothing is kept between
 * calls. The row arithmetic works on plain numbers and does not depend on the grouping.
 */
#include "MediaShell/ShelfGrouping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "I18n/Normalization.hpp"

namespace orlen {

namespace {
constexpr char unitSeparator = '\x1f';

// Dereferences the series name unchecked, so the caller must first know there is one; `group`
// does.
std::string seriesKey(const UnifiedItem& item) {
    std::string key = item.peer;
    key += unitSeparator;
    key += *item.entry.series;
    return key;
}
}  // namespace

std::string Show::id() const {
    std::string out = peer;
    out += unitSeparator;
    out += name;
    return out;
}

std::size_t Show::seasonCount() const {
    std::set<std::int64_t> seasons;
    for (const auto& e : episodes)
        if (e.entry.season) seasons.insert(*e.entry.season);
    return seasons.size();
}

// A single season goes unmentioned: eight episodes of one season read "8 episodes", spread over
// two they read "2 seasons, 8 episodes".
std::string Show::subtitle() const {
    std::string out;
    if (std::size_t seasons = seasonCount(); seasons >= 2) out = std::to_string(seasons) + " seasons, ";
    std::size_t n = episodeCount();
    out += n == 1 ? "1 episode" : std::to_string(n) + " episodes";
    return out;
}

// Episodes are compared by entry id alone, so a new title or artwork under the same id leaves two
// shows equal.
bool Show::operator==(const Show& other) const {
    if (peer != other.peer || name != other.name || episodes.size() != other.episodes.size()) return false;
    for (std::size_t i = 0; i < episodes.size(); ++i)
        if (episodes[i].entry.id != other.episodes[i].entry.id) return false;
    return true;
}

// The prefixes keep a film and a show from ever sharing an id.
std::string ShelfEntry::id() const {
    if (const auto* item = filmItem()) return "film:" + item->entry.id;
    return "show:" + showValue()->id();
}

// The reference points into this entry and must not outlive it.
const std::string& ShelfEntry::title() const {
    if (const auto* item = filmItem()) return item->entry.title;
    return showValue()->name;
}

std::optional<std::string> ShelfEntry::artworkURL() const {
    if (const auto* item = filmItem()) return item->artworkURL;
    const Show& s = *showValue();
    if (s.episodes.empty()) return std::nullopt;
    return s.episodes.front().artworkURL;
}

std::vector<ShelfEntry> ShelfGrouping::group(const std::vector<UnifiedItem>& items) {
    std::vector<ShelfEntry> out;
    // Positions in `out`, not pointers, because `push_back` may move the entries. They stay right
    // since entries are only appended or replaced in place.
    std::map<std::string, std::size_t> indexOf;
    std::map<std::string, std::vector<UnifiedItem>> collected;
    for (const auto& item : items) {
        if (!item.entry.series || item.entry.series->empty()) {
            out.push_back(ShelfEntry::film(item));
            continue;
        }
        std::string key = seriesKey(item);
        auto& episodes = collected[key];
        episodes.push_back(item);
        if (auto at = indexOf.find(key); at == indexOf.end()) {
            indexOf.emplace(key, out.size());
            out.push_back(ShelfEntry::show(Show{item.peer, *item.entry.series, {item}}));
        } else {
            // Rebuilds the whole show from every episode seen so far. `ordered` sorts a copy, so
            // `collected` keeps the order of arrival and equal episodes keep it too.
            out[at->second] = ShelfEntry::show(Show{item.peer, *item.entry.series, ordered(episodes)});
        }
    }
    return out;
}

std::vector<UnifiedItem> ShelfGrouping::ordered(std::vector<UnifiedItem> items) {
    struct Keyed {
        std::int64_t season, episode;
        std::string title;
        std::size_t at;
    };
    // Small keys are sorted instead of the items, and each title is normalised once rather than at
    // every comparison. `at` remembers which item a key stands for.
    std::vector<Keyed> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& e = items[i].entry;
        keys.push_back({e.season.value_or(-1), e.episode.value_or(-1), unicode::nfc(e.title), i});
    }
    // UTF-8 byte order is code-point order.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.season != b.season) return a.season < b.season;
        if (a.episode != b.episode) return a.episode < b.episode;
        return a.title < b.title;
    });
    std::vector<UnifiedItem> out;
    out.reserve(items.size());
    // Each index occurs exactly once among the keys, so no item is moved from twice.
    for (const auto& k : keys) out.push_back(std::move(items[k.at]));
    return out;
}

// The pointer leads into `show.episodes` and is good only while that vector is unchanged.
const UnifiedItem* ShelfGrouping::nextUp(const Show& show, const std::function<bool(const UnifiedItem&)>& isFinished) {
    if (show.episodes.empty()) return nullptr;
    for (const auto& e : show.episodes)
        if (!isFinished(e)) return &e;
    return &show.episodes.front();
}

// The last tile needs no gap after it, hence one spacing added to the usable width. With width
// 1000, inset 20, tiles of 150 and spacing 10: usable is 960, 970 / 160 is 6.06, so 6 fit.
std::int64_t ShelfMetrics::fits(double width, double tileWidth, double spacing, double inset) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // Written as negations so that NaN widths are caught too.
    if (!(width > 0) || !(tileWidth > 0)) return largest;
    double usable = width - 2 * inset;
    if (std::isnan(usable) || tileWidth > usable) return 1;
    double n = std::trunc((usable + spacing) / (tileWidth + spacing));
    if (!(n >= 1)) return 1;
    // The limit rounds up to 2^63 as a double, so this test must come before the cast, which would
    // be undefined from there on.
    if (n >= static_cast<double>(largest)) return largest;
    return static_cast<std::int64_t>(n);
}

// Before the row has a width, `fits` returns the largest integer, so no count overflows.
bool ShelfMetrics::overflows(std::int64_t count, double width, double tileWidth, double spacing, double inset) {
    return fits(width, tileWidth, spacing, inset) < count;
}

}  // namespace orlen
