#pragma once
// When each channel was opened ("orlen.channel.opens": id to the last 60 open
// times in seconds since 1970, oldest first), and the channels ranked by a
// recency score whose every open weighs e^(-age / 3 days).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Defaults.hpp"

namespace orlen {

struct ChannelUsage {
    // Stored as ChannelModelSettings::channelOpens.
    static constexpr std::size_t kept = 60;
    static constexpr double decaySeconds = 259200;

    using Record = std::vector<std::pair<std::string, std::vector<double>>>;
    // The stored record; a value of another shape reads as empty, an id whose
    // list is not all numbers reads as no opens.
    static Record store(const Defaults& defaults);

    static void record(const std::string& id, double at, Defaults& defaults);

    // Known ids (other than `excluding`) by score, highest first; at most `limit`.
    static std::vector<std::string> topByRecency(const std::optional<std::string>& excluding, int limit, double now,
                                                 const std::function<bool(const std::string&)>& known,
                                                 const Defaults& defaults);
};

}  // namespace orlen
