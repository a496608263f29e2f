#pragma once
// The Recently watched history: the titles the channel pages last reported
// playing, newest first, mirrored to "recent.json" in the support folder.
//
// The channel page coordinator hands every "watching" message to the
// root's WatchNotes, which has the history tidy the title, tells the Up Next
// store (UpNextStore::noteWatch) and has the history record the entry. Up
// Next reads the history's tidying and its latest titles back
// (WatchedTitles): the root makes the history first, and the store over it.
// Everything here runs on the main thread.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include <optional>
#include "Platform/Published.hpp"
#include "UpNext/WatchedTitles.hpp"
#include "Watching/RecentItem.hpp"

namespace orlen {

class Clock;
class Defaults;
class RecentlyWatched : public Observable, public WatchedTitles {
public:
    static constexpr std::size_t kHistoryLimit = 200;  // entries kept after a note
    static constexpr std::size_t kTitleLimit = 300;    // characters of a stored title
    static constexpr std::size_t kURLLimit = 4096;     // characters of a stored address
    static constexpr const char* kFileName = "recent.json";

    struct Setup {
        std::filesystem::path file{};     // the history file
        bool fixtures = false;            // nine sample entries, never read or written
        Defaults* defaults = nullptr;     // holds the cap; null: the default cap

        // "recent.json" in the `support` folder, the cap in `defaults`, the
        // sample entries when `fixtures` (WatchingVerify::recentFixtures).
        static Setup standard(Defaults& defaults, bool fixtures, const std::filesystem::path& support);
    };

    // Reads the history file (unless in fixture mode); entries are stamped by `clock`.
    RecentlyWatched(std::shared_ptr<Clock> clock, Setup setup);

    // Newest first. After a note at most kHistoryLimit entries; a file read at
    // start is taken as it is. Views read it; the operations below write it.
    Published<std::vector<RecentItem>> history{this};

    bool fixtures() const { return setup_.fixtures; }
    const std::filesystem::path& file() const { return setup_.file; }

    // The entry of a page of `channel` playing `title` at `url`: the title
    // tidied and cut to kTitleLimit characters, the address cut to kURLLimit,
    // stamped now. None (a refusal) for a tidied title under two characters
    // or an empty address.
    std::optional<RecentItem> entry(const Channel& channel, const std::string& title, const std::string& url) const;
    // Puts `item` first (replacing one with the same id), keeps
    // kHistoryLimit entries and saves.
    void record(RecentItem item);
    // `record` of `entry` when there is one. Up Next is not told: a page's
    // reports reach both through WatchNotes.
    void note(const Channel& channel, const std::string& title, const std::string& url);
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

private:
    void load();
    void save();

    std::shared_ptr<Clock> clock_;
    Setup setup_;
};

}  // namespace orlen
