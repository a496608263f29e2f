#pragma once
// The watch poll's reading of a page's "window.__orlenProbe()" answer and the
// "orlen.watchTick" it posts while a video plays.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChannelModel/Channel.hpp"

namespace orlen {

struct WatchProbe {
    static constexpr double seconds = 5.0;  // one poll interval
    static constexpr const char* tickName = "orlen.watchTick";

    // The answer as a JSON object, or nullopt (no text, not JSON, not an object).
    static std::optional<nlohmann::json> read(const std::optional<std::string>& answer);
    // "video" true and "paused" present and false.
    static bool playing(const nlohmann::json& probe);
    // The tick's user info: exactly "channelID", "storeChannelID", "title",
    // "url", "currentTime" and "seconds".
    static nlohmann::json tick(const Channel& channel, const nlohmann::json& probe);
};

}  // namespace orlen
