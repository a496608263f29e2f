#pragma once
// Where the channel pages' "watching" reports go in the application: the
// Recently watched history tidies each one, the Up Next store is told of the
// tidied title, then the history records the entry. The composition root
// makes it once the history and the store over it are both made. Main thread.
#include <string>

#include "ChannelModel/WatchReports.hpp"

namespace orlen {

class RecentlyWatched;
class UpNextStore;

class WatchNotes final : public WatchReports {
public:
    WatchNotes(RecentlyWatched& history, UpNextStore& upNext) : history_(history), upNext_(upNext) {}

    // Nothing for a report the history refuses (RecentlyWatched::entry).
    void note(const Channel& channel, const std::string& title, const std::string& url) override;

private:
    RecentlyWatched& history_;
    UpNextStore& upNext_;
};

}  // namespace orlen
