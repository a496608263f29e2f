/*
 * Keeps, per product slug, a pending mark for a quiet restart and a map of the permissions whose
 * restarts failed. A restart goes through recordPending, and settle later takes the mark away and
 * compares its ids with those still off. Failures then pass through afterFailure into the stored
 * map, from which blocked and nextRetry work out the pauses, and forgive removes ids that read
 * held again. The rules take the map and the time as arguments, and all times are seconds on the
 * caller's clock, so one clock must serve every call.
 */
#include "PermissionKit/RestartSurvival.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "I18n/ZoneCalendar.hpp"
#include "PermissionKit/PermissionKitSettings.hpp"
#include "Platform/Defaults.hpp"

namespace qx {

namespace {

using Settings = PermissionKitSettings;

std::string sortedJoined(std::vector<std::string> ids) {
    // Sorting first is what lets unique drop every repeat, as it only compares neighbours: b, a, b
    // gives "a,b".
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return joinedIDs(ids);
}

}  // namespace

std::string joinedIDs(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

std::string decisionClockTime(double secondsSince1970) {
    using namespace std::chrono;
    auto at = orlen::unicode::Instant(duration_cast<nanoseconds>(duration<double>(secondsSince1970)));
    auto wall = orlen::unicode::ZoneCalendar::host("en_US_POSIX").wall(at);
    // Hours 0 and 12 both read as 12: 0:05 gives "12:05am" and 13:05 gives "1:05pm".
    int hour = wall.hour % 12 == 0 ? 12 : wall.hour % 12;
    std::string text = std::to_string(hour) + ":" + (wall.minute < 10 ? "0" : "") + std::to_string(wall.minute) +
                       (wall.hour < 12 ? "am" : "pm");
    for (auto at = text.find(":00"); at != std::string::npos; at = text.find(":00")) text.erase(at, 3);
    return text;
}

RestartSurvival::RestartSurvival(orlen::Defaults& store, std::string slug) : store_(store), slug_(std::move(slug)) {}

RestartSurvival::Map RestartSurvival::failures() const {
    Map out;
    // The older list has no counts or times, so each id enters as one failure at time 0. Its pause
    // is long over, but the next failure counts as the second and pauses for 300 s.
    if (auto list = Settings::restartDidNotHold.at(slug_).stored(store_))
        for (const auto& id : *list)
            if (id.is_string()) out[id.get<std::string>()] = {1, 0};
    auto map = Settings::restartDidNotHoldAt.at(slug_).stored(store_);
    if (!map) return out;
    // Entries here replace those from the older list. A malformed entry is skipped alone, leaving
    // the rest in force.
    for (const auto& [id, value] : map->items()) {
        if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) continue;
        double count = value[0].get<double>();
        double at = value[1].get<double>();
        if (!std::isfinite(count) || !std::isfinite(at)) continue;
        // Converting a double outside the integer's range is undefined, so it is checked first.
        // The upper test is >= because the largest int64 rounds up to 2^63 as a double, which no
        // longer fits.
        if (count < static_cast<double>(std::numeric_limits<std::int64_t>::min()) ||
            count >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
            continue;
        out[id] = {static_cast<std::int64_t>(count), at};
    }
    return out;
}

void RestartSurvival::store(const Map& map) {
    // The older list must go on each write, or failures would merge it back in and an id just
    // forgiven would return.
    Settings::restartDidNotHold.at(slug_).remove(store_);
    if (map.empty()) {
        Settings::restartDidNotHoldAt.at(slug_).remove(store_);
        return;
    }
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [id, f] : map) out[id] = nlohmann::json::array({f.count, f.at});
    Settings::restartDidNotHoldAt.at(slug_).write(store_, std::move(out));
}

void RestartSurvival::recordPending(const std::vector<std::string>& ids, bool early, double now) {
    Settings::restartPending.at(slug_).write(store_, orlen::Defaults::Value{{"ids", ids}, {"at", now}, {"early", early}});
}

void RestartSurvival::removePending() { Settings::restartPending.at(slug_).remove(store_); }

std::optional<std::string> RestartSurvival::settle(const std::vector<std::string>& stillOutstanding, double now) {
    auto pending = Settings::restartPending.at(slug_).value(store_);
    if (!pending) return std::nullopt;
    // Removed before it is checked, so a mark is settled at most once and a malformed one doesn't
    // linger.
    removePending();
    if (!pending->is_object()) return std::nullopt;
    auto ids = pending->find("ids");
    auto at = pending->find("at");
    if (ids == pending->end() || !ids->is_array() || at == pending->end() || !at->is_number()) return std::nullopt;
    std::vector<std::string> pendingIDs;
    for (const auto& id : *ids) {
        // One id that isn't text voids the whole mark, unlike the did-not-hold map, where only the
        // bad entry is dropped.
        if (!id.is_string()) return std::nullopt;
        pendingIDs.push_back(id.get<std::string>());
    }
    double when = at->get<double>();
    // A mark exactly 600 s old is already too old.
    if (!std::isfinite(when) || now - when >= pendingLifetime) return std::nullopt;
    auto earlyField = pending->find("early");
    // A missing or non-boolean field reads as false, so the restart counts.
    bool early = earlyField != pending->end() && earlyField->is_boolean() && earlyField->get<bool>();
    std::vector<std::string> stillOff;
    for (const auto& id : pendingIDs)
        if (std::find(stillOutstanding.begin(), stillOutstanding.end(), id) != stillOutstanding.end())
            stillOff.push_back(id);
    if (stillOff.empty()) return "wizard: the restart for " + joinedIDs(pendingIDs) + " held";
    if (early)
        return "wizard: the restart for " + sortedJoined(stillOff) +
               " came back off, but it was made while the login was still settling, so it does not count; the next "
               "fresh-copy check that reads it held restarts again";
    // Early restarts have returned above, hence the plain false. The set makes an id listed twice
    // count as one failure.
    auto map = afterFailure(failures(), std::set<std::string>(stillOff.begin(), stillOff.end()), false, now);
    store(map);
    std::optional<std::int64_t> largest;
    for (const auto& id : stillOff)
        if (auto it = map.find(id); it != map.end()) largest = std::max(largest.value_or(it->second.count), it->second.count);
    std::int64_t n = largest.value_or(1);
    // The line gives the latest retry among the ids. A first failure at `now` pauses until now +
    // 120 s, a second in a row until now + 300 s.
    double due = nextRetry(map, stillOff).value_or(now);
    return "wizard: RESTART DID NOT HOLD for " + sortedJoined(stillOff) + ": still off after the relaunch (" +
           std::to_string(n) + " in a row), so automatic restarts for it pause until " + decisionClockTime(due) +
           ", then go on while a fresh copy reads it held";
}

std::optional<std::string> RestartSurvival::forgive(const std::set<std::string>& heldIDs) {
    auto map = failures();
    std::vector<std::string> forgiven;
    // Only ids that had a failure are erased and named; if there are none, nothing is written and
    // no line results.
    for (const auto& id : heldIDs)
        if (map.erase(id)) forgiven.push_back(id);
    if (forgiven.empty()) return std::nullopt;
    store(map);
    return "wizard: " + sortedJoined(forgiven) + " reads held again, so automatic restarts for it are back on";
}

double RestartSurvival::step(std::int64_t count) {
    // Clamped to the table at both ends: 0 and 1 give 120 s, 3 gives 900 s, and 5 or more give
    // 3600 s.
    auto index = std::clamp<std::int64_t>(count, 1, static_cast<std::int64_t>(backoff.size())) - 1;
    return backoff[static_cast<std::size_t>(index)];
}

std::set<std::string> RestartSurvival::blocked(const Map& map, double now) {
    std::set<std::string> out;
    for (const auto& [id, f] : map)
        if (now - f.at < step(f.count)) out.insert(id);
    return out;
}

RestartSurvival::Map RestartSurvival::afterFailure(Map map, const std::set<std::string>& failed, bool early,
                                                   double now) {
    if (early) return map;
    for (const auto& id : failed) {
        auto it = map.find(id);
        // The count stays at the integer's maximum, since adding to it would overflow. Each
        // failure also restarts the pause from `now`.
        std::int64_t count = it == map.end() ? 1 : (it->second.count == std::numeric_limits<std::int64_t>::max()
                                                        ? it->second.count
                                                        : it->second.count + 1);
        map[id] = {count, now};
    }
    return map;
}

// The latest due time is the one at which none of the given ids is paused any more; ids without a
// failure don't matter, and none at all gives no time.
std::optional<double> RestartSurvival::nextRetry(const Map& map, const std::vector<std::string>& ids) {
    std::optional<double> latest;
    for (const auto& id : ids)
        if (auto it = map.find(id); it != map.end()) {
            double due = it->second.at + step(it->second.count);
            if (!latest || due > *latest) latest = due;
        }
    return latest;
}

}  // namespace qx
