#pragma once
// A suggestion to follow a show the household has been watching on a
// channel: the channel, the title as the page showed it, its evidence key
// (the normalised title), the page to open, and on how many days it was
// watched.
#include <cstdint>
#include <string>

namespace orlen {

struct FollowOffer {
    std::string channelID;
    std::string title;
    std::string key;
    std::string url;
    std::int64_t days = 0;

    // The watch evidence key: channel, "|", normalised title.
    std::string id() const { return channelID + "|" + key; }
    bool operator==(const FollowOffer&) const = default;
};

}  // namespace orlen
