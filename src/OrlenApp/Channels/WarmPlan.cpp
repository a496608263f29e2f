/*
 * Turns stored settings and machine conditions into a number of pages to keep and a list of ids to
 * load. Stored values that are absent or unknown fall back to a default, so the later steps work
 * on known ones. The capacity is the smaller of the level's number and the memory limit; plan
 * applies no such limit to its list. Nothing is kept between calls.
 */
#include "Channels/WarmPlan.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace orlen {

const std::vector<int>& WarmPlan::idleChoices() {
    static const std::vector<int> list = {1, 5, 15, 30};
    return list;
}

const std::vector<WarmLevel>& WarmPlan::levels() {
    static const std::vector<WarmLevel> list = {WarmLevel::light, WarmLevel::balanced, WarmLevel::media};
    return list;
}

std::string WarmPlan::raw(WarmLevel level) {
    switch (level) {
        case WarmLevel::light: return "light";
        case WarmLevel::media: return "media";
        case WarmLevel::balanced: break;
    }
    return "balanced";
}

WarmLevel WarmPlan::storedLevel(const std::optional<std::string>& stored) {
    if (stored == "light") return WarmLevel::light;
    if (stored == "media") return WarmLevel::media;
    return WarmLevel::balanced;
}

bool WarmPlan::adapts(const std::optional<nlohmann::json>& stored) {
    return !stored || !stored->is_boolean() || stored->get<bool>();
}

// The 64-bit value is narrowed only after it has matched a small choice, so a huge stored number
// cannot wrap into a valid one.
int WarmPlan::idleMinutes(const std::optional<std::int64_t>& stored) {
    if (stored && (*stored == 1 || *stored == 15 || *stored == 30)) return static_cast<int>(*stored);
    return 5;
}

WarmLevel WarmPlan::adaptedLevel(bool appActive, bool watching, double idleSeconds, int idleMinutes) {
    if (appActive) return WarmLevel::media;
    if (watching) return WarmLevel::balanced;
    // The limit itself counts as idle: with 5 minutes, 299 seconds gives balanced and 300 gives
    // light.
    return idleSeconds < idleMinutes * 60.0 ? WarmLevel::balanced : WarmLevel::light;
}

int WarmPlan::capacity(WarmLevel level, const WarmConditions& c) {
    int cap = levelCapacity(level, c);
    if (auto memory = memoryCapacity(c)) cap = std::min(cap, *memory);
    return cap;
}

std::optional<int> WarmPlan::memoryCapacity(const WarmConditions& c) {
    // The negated comparisons also turn away NaN, which a plain "<= 0" test would let through to
    // the division.
    if (!c.availableMB || !c.perPageMB || !(*c.perPageMB > 0) || !(*c.availableMB >= 0)) return std::nullopt;
    // Memory held by the pages off screen is added back, so loading a page does not by itself
    // shrink the limit. With 1000 MB available, 400 MB a page and 2 pages off screen, the budget
    // is (1000 + 800) * 0.5 = 900 MB, which holds 2 pages.
    double budget = (*c.availableMB + *c.perPageMB * std::max(0, c.pagesOffScreen)) * memoryShare;
    return static_cast<int>(std::floor(budget / *c.perPageMB));
}

int WarmPlan::levelCapacity(WarmLevel level, const WarmConditions& c) {
    switch (level) {
        case WarmLevel::light:
            if (c.lowPower) return 0;
            return c.thermal == ThermalState::nominal ? 1 : 0;
        case WarmLevel::balanced:
            if (c.lowPower || c.thermal == ThermalState::serious || c.thermal == ThermalState::critical) return 0;
            return c.physicalGiB >= 32.0 ? 3 : 2;
        case WarmLevel::media:
            if (c.lowPower || c.thermal == ThermalState::critical) return 0;
            // At least one page, even when no channel is shown on home.
            return std::max(1, c.visibleChannels);
    }
    return 0;
}

std::vector<std::string> WarmPlan::plan(const std::vector<std::string>& wanted,
                                        const std::optional<std::string>& activeID,
                                        const std::vector<std::string>& present, const StoreOf& storeOf) {
    std::set<std::string> used;
    if (activeID) used.insert(storeOf(*activeID));
    for (const auto& id : present) used.insert(storeOf(id));
    std::vector<std::string> result;
    for (const auto& id : wanted) {
        if (std::find(present.begin(), present.end(), id) != present.end()) continue;
        // A failed insert means the sign-in is taken. A successful one claims it at once, which
        // also drops a later duplicate of the same id.
        if (!used.insert(storeOf(id)).second) continue;
        result.push_back(id);
    }
    return result;
}

std::string WarmPlan::summary(std::vector<std::pair<std::string, bool>> entries) {
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& [id, warm] : entries) {
        if (!out.empty()) out += ",";
        out += id;
        if (warm) out += "(warm)";
    }
    return out;
}

}  // namespace orlen
