#pragma once
// A channel page's watch poll ("orlen.watchTick") as Up Next reads it: the
// channel it counts for (a hub page's store channel when it is known, else
// the page's own), the page title, its address and the seconds watched. Any
// other shape is no tick.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ChannelModel/Channel.hpp"

namespace orlen {

struct WatchTick {
    Channel channel;
    std::string title;
    std::string url;
    double seconds = 0;

    using ChannelOf = std::function<std::optional<Channel>(const std::string& id)>;
    static std::optional<WatchTick> read(const nlohmann::json& userInfo, const ChannelOf& channelOf);
};

}  // namespace orlen
