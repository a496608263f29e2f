/*
 * Checks the rules for keeping channel pages warm, one inherited function after another: which
 * channels plan picks, how many pages capacity allows, then how stored settings and idle time
 * become a level, and the summary text. A failed check adds a message to the returned list, and
 * the later checks still run.
 */
#include "ChannelsSelftest/WarmPlanSelftest.hpp"

#include <map>

namespace orlen {

std::vector<std::string> WarmPlanSelftest::selftest() {
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back("warm plan: " + what);
    };
    std::map<std::string, std::string> parents = {{"marvel", "disneyplus"}, {"pixar", "disneyplus"}, {"hulu", "disneyplus"}};
    // A channel without a parent is its own store. The lambda reads parents by reference, so the
    // map has to outlive it.
    StoreOf storeOf = [&](const std::string& id) {
        auto it = parents.find(id);
        return it == parents.end() ? id : it->second;
    };
    using V = std::vector<std::string>;
    // marvel, pixar and hulu resolve to the active disneyplus and drop out; the other two keep
    // their order.
    check(plan({"marvel", "netflix", "pixar", "hulu", "hbomax"}, "disneyplus", {}, storeOf) == V{"netflix", "hbomax"},
          "disneyplus active");
    check(plan({"marvel", "netflix", "pixar"}, "netflix", {"disneyplus"}, storeOf).empty(), "disneyplus present");
    // Both hubs resolve to disneyplus, so only the first in the list is kept.
    check(plan({"marvel", "pixar"}, "netflix", {}, storeOf) == V{"marvel"}, "one hub per sign-in");

    struct Cap {
        WarmLevel level;
        WarmConditions c;
        int want;
    };
    // The memory rows in numbers: 1000 / 2 / 125 gives 4 pages; with 4 pages off screen, (1000 + 4
    // * 125) / 2 / 125 gives 6; 240 gives 0. Memory only lowers the count: 20000 would hold 80,
    // yet balanced stays at 2. If either figure is missing, or the page size is 0, that limit does
    // not apply. The designated initialisers must follow the order in which WarmConditions
    // declares its fields.
    const Cap caps[] = {
        {WarmLevel::light, {}, 1},
        {WarmLevel::light, {.thermal = ThermalState::fair}, 0},
        {WarmLevel::light, {.lowPower = true}, 0},
        {WarmLevel::balanced, {.physicalGiB = 32}, 3},
        {WarmLevel::balanced, {.physicalGiB = 16}, 2},
        {WarmLevel::balanced, {.physicalGiB = 31.99}, 2},
        {WarmLevel::balanced, {.thermal = ThermalState::fair}, 2},
        {WarmLevel::balanced, {.thermal = ThermalState::serious}, 0},
        {WarmLevel::balanced, {.lowPower = true, .physicalGiB = 64}, 0},
        {WarmLevel::media, {.visibleChannels = 0}, 1},
        {WarmLevel::media, {.visibleChannels = 12}, 12},
        {WarmLevel::media, {.thermal = ThermalState::serious, .visibleChannels = 5}, 5},
        {WarmLevel::media, {.thermal = ThermalState::critical, .visibleChannels = 5}, 0},
        {WarmLevel::media, {.lowPower = true, .visibleChannels = 5}, 0},
        // Memory: half of what is available and what the kept pages hold, in pages.
        {WarmLevel::media, {.visibleChannels = 12, .availableMB = 1000, .perPageMB = 125}, 4},
        {WarmLevel::media, {.visibleChannels = 12, .availableMB = 1000, .perPageMB = 125, .pagesOffScreen = 4}, 6},
        {WarmLevel::balanced, {.availableMB = 20000, .perPageMB = 125}, 2},
        {WarmLevel::balanced, {.availableMB = 240, .perPageMB = 125}, 0},
        {WarmLevel::light, {.thermal = ThermalState::fair, .availableMB = 20000, .perPageMB = 125}, 0},
        {WarmLevel::balanced, {.availableMB = 240}, 2},
        {WarmLevel::balanced, {.perPageMB = 125}, 2},
        {WarmLevel::balanced, {.availableMB = 240, .perPageMB = 0}, 2},
    };
    for (const auto& c : caps)
        check(capacity(c.level, c.c) == c.want, "capacity " + raw(c.level) + " want " + std::to_string(c.want));

    // 7 and 60 are not moved to the nearest accepted value; they read 5, like a missing one.
    for (auto [stored, want] : std::vector<std::pair<std::optional<std::int64_t>, int>>{
             {0, 5}, {5, 5}, {7, 5}, {60, 5}, {-1, 5}, {std::nullopt, 5}, {1, 1}, {15, 15}, {30, 30}})
        check(idleMinutes(stored) == want, "idle minutes");
    check(storedLevel(std::string("media")) == WarmLevel::media && storedLevel(std::string("x")) == WarmLevel::balanced &&
              storedLevel(std::nullopt) == WarmLevel::balanced,
          "stored level");
    // A stored JSON false turns adapting off; a missing value or a text counts as on.
    check(adapts(std::nullopt) && adapts(nlohmann::json("no")) && !adapts(nlohmann::json(false)), "adapts");
    check(adaptedLevel(true, false, 1e6, 5) == WarmLevel::media, "front is media");
    check(adaptedLevel(false, true, 1e6, 5) == WarmLevel::balanced, "watching is balanced");
    // Idle time is in seconds and the limit in minutes: 5 * 60 = 300, so 600 is past it and the
    // 299 below is not.
    check(adaptedLevel(false, false, 600, 5) == WarmLevel::light, "idle ten minutes is light");
    check(adaptedLevel(false, false, 299, 5) == WarmLevel::balanced, "idle under five minutes is balanced");
    check(summary({{"youtube", false}, {"netflix", true}}) == "netflix(warm),youtube", "summary order");
    check(summary({}).empty(), "empty summary");
    return failures;
}

}  // namespace orlen
