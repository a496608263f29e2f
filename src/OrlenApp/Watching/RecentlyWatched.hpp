#pragma once
// The Recently watched history: the titles the channel pages last reported
// playing, newest first, mirrored to "recent.json" in the support folder.
//
// The channel page coordinator hands every "watching" message to the
// history the composition root made (through WatchReports::note), which
// tidies the title, tells the Up Next store it was given
// (UpNextStore::noteWatch) and records the entry. Up Next reads its tidying
// and its latest titles back (WatchedTitles). Everything here runs on the
// main thread.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "ChannelModel/WatchReports.hpp"
#include "Platform/Published.hpp"
#include "UpNext/WatchedTitles.hpp"
#include "Watching/RecentItem.hpp"

namespace orlen {

class Clock;
class Defaults;
class UpNextStore;

class RecentlyWatched : public Observable, public WatchReports, public WatchedTitles {
public:
    static constexpr std::size_t kHistoryLimit = 200;  // entries kept after a note
    static constexpr std::size_t kTitleLimit = 300;    // characters of a stored title
    static constexpr std::size_t kURLLimit = 4096;     // characters of a stored address
    static constexpr const char* kCapKey = "orlen.recent.cap";
    static constexpr int kDefaultCap = 5;
    static constexpr const char* kFileName = "recent.json";

    struct Setup {
        std::filesystem::path file{};     // the history file
        bool fixtures = false;            // nine sample entries, never read or written
        std::shared_ptr<Clock> clock{};   // null: the system clock
        Defaults* defaults = nullptr;     // holds the cap; null: the default cap

        // "recent.json" in the `support` folder, the cap in `defaults`, the
        // sample entries when `fixtures` (WatchingVerify::recentFixtures).
        static Setup standard(Defaults& defaults, bool fixtures, const std::filesystem::path& support);
    };

    // Reads the history file (unless in fixture mode); every note is told to `upNext`.
    RecentlyWatched(Setup setup, UpNextStore& upNext);

    // Newest first. After a note at most kHistoryLimit entries; a file read at
    // start is taken as it is. Views read it; the operations below write it.
    Published<std::vector<RecentItem>> history{this};

    bool fixtures() const { return setup_.fixtures; }
    const std::filesystem::path& file() const { return setup_.file; }

    // A page of `channel` plays `title` at `url`: tidies the title; refuses
    // (silently) a tidied title under two characters or an empty address;
    // otherwise tells Up Next, puts the entry first (replacing one with the same
    // id), keeps kHistoryLimit entries and saves. Titles are cut to kTitleLimit
    // characters and addresses to kURLLimit.
    void note(const Channel& channel, const std::string& title, const std::string& url) override;
    // The first "orlen.recent.cap" entries (5 when it is absent or below 1).
    std::vector<RecentItem> items() const;
    // Removes every entry with this id, then saves (also when none matched).
    void remove(const std::string& id);
    // Empties the history, then saves.
    void clear();

    // The show title in a page title: the service's own name and "Watch " go.
    static std::string clean(const std::string& title, const Channel& channel);

    // WatchedTitles: `clean`, and the channel and title of each of `items()`.
    std::string cleanTitle(const std::string& rawTitle, const Channel& channel) const override;
    std::vector<Entry> recentTitles() const override;

    // The nine sample entries of fixture mode, newest first, counted back from `now`.
    static std::vector<RecentItem> fixtureItems(double now);

    // The clean rule's own checks; one line per failure.
    static std::vector<std::string> selftest();

private:
    void load();
    void save();

    Setup setup_;
    UpNextStore& upNext_;
};

}  // namespace orlen
