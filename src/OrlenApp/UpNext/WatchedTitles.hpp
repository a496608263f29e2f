#pragma once
// What Up Next reads of the Recently watched history, which sits above it:
// the history's tidying of a page title and its latest titles. The history
// implements it; the composition root hands it to the store. Main thread.
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"

namespace orlen {

class WatchedTitles {
public:
    // One title of the history: the channel whose page showed it, and the
    // title as tidied.
    struct Entry {
        std::string channelID;
        std::string title;
        bool operator==(const Entry&) const = default;
    };

    virtual ~WatchedTitles() = default;
    // A page title of `channel` without the service's name and "Watch ".
    virtual std::string cleanTitle(const std::string& rawTitle, const Channel& channel) const = 0;
    // The history's shown entries, most recent first.
    virtual std::vector<Entry> recentTitles() const = 0;
};

}  // namespace orlen
