#pragma once
// The Up Next store as the rest of the application reaches it. Up Next keeps
// watch evidence (show names and days, follow offers). The composition root
// gives its store (UpNextLedgerStore) to whoever notes watches.
#include <string>

#include "ChannelModel/Channel.hpp"

namespace orlen {

class UpNextStore {
public:
    virtual ~UpNextStore();

    // Records that `channel`'s page plays the show `cleanTitle` (the page title
    // `rawTitle` as tidied by RecentlyWatched::clean) at `url`. Returns at once;
    // reports no failure to the caller. Main thread.
    virtual void noteWatch(const Channel& channel, const std::string& cleanTitle, const std::string& rawTitle,
                           const std::string& url) = 0;
};

}  // namespace orlen
