#include "Watching/WatchNotes.hpp"

#include "UpNext/UpNextStore.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen {

void WatchNotes::note(const Channel& channel, const std::string& title, const std::string& url) {
    auto item = history_.entry(channel, title, url);
    if (!item) return;
    // Up Next reads the history's latest titles as they were before this one.
    upNext_.noteWatch(channel, item->title, title, url);
    history_.record(std::move(*item));
}

}  // namespace orlen
