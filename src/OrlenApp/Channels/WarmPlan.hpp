#pragma once
// The rules of the channel view pool: the warm level in force, how many pages
// may live besides the one on screen, which likely channels to load hidden
// (never two that share one sign-in), and the pool's one-line summary. Pure.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlen {

enum class WarmLevel { light, balanced, media };

// How hot or short of memory the machine is. The system's memory-pressure
// warnings (low or critical) count as serious.
enum class ThermalState { nominal, fair, serious, critical };

struct WarmConditions {
    bool lowPower = false;
    ThermalState thermal = ThermalState::nominal;
    double physicalGiB = 16;  // physical memory / 2^30
    int visibleChannels = 0;  // channels shown on home
    // Memory the system could still give (MB), and what one channel page's
    // web process holds (its proportional set, MB) as measured on the pages
    // running now; either absent when unknown.
    std::optional<double> availableMB = std::nullopt;
    std::optional<double> perPageMB = std::nullopt;
    int pagesOffScreen = 0;  // pages the pool keeps besides the one on screen
};

struct WarmPlan {
    static const std::vector<int>& idleChoices();  // 1, 5, 15, 30 minutes
    static const std::vector<WarmLevel>& levels();  // light, balanced, media

    static std::string raw(WarmLevel level);
    // "light" and "media" as they read, anything else balanced.
    static WarmLevel storedLevel(const std::optional<std::string>& stored);
    // A missing value or one that is no Boolean reads as true.
    static bool adapts(const std::optional<nlohmann::json>& stored);
    // 1, 15 and 30 as they stand, anything else 5.
    static int idleMinutes(const std::optional<std::int64_t>& stored);

    // In front: media; else watching: balanced; else balanced while idle for
    // less than the idle time, then light.
    static WarmLevel adaptedLevel(bool appActive, bool watching, double idleSeconds, int idleMinutes);

    // Pages that may live besides the one on screen: the level's number,
    // lowered to what memory holds when both memory figures are known.
    static int capacity(WarmLevel level, const WarmConditions& conditions);
    // The level's number alone.
    static int levelCapacity(WarmLevel level, const WarmConditions& conditions);
    // Pages off screen that memory holds: they take at most `memoryShare` of
    // what the system could give them (what is available now and what the
    // pages kept off screen already hold); absent when a figure is unknown.
    static std::optional<int> memoryCapacity(const WarmConditions& conditions);
    static constexpr double memoryShare = 0.5;

    // The store channel id of a channel id (the id itself for one the
    // catalogue does not know).
    using StoreOf = std::function<std::string(const std::string& id)>;
    // The ids of `wanted` to load, in order: none already present, none whose
    // sign-in is in use by the active page, a present page or an earlier pick.
    static std::vector<std::string> plan(const std::vector<std::string>& wanted,
                                         const std::optional<std::string>& activeID,
                                         const std::vector<std::string>& present, const StoreOf& storeOf);

    // Ids in ascending order, "(warm)" after a page warmed hidden, joined by ",".
    static std::string summary(std::vector<std::pair<std::string, bool>> entries);
};

}  // namespace orlen
