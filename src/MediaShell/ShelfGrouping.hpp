#pragma once
// What a shelf shows: a film, or the series of one library folded from its
// episodes; the episode order, the episode to play next, and the arithmetic of
// how many tiles fit in a shelf row. Pure values, no state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MediaServe/PeerLibrary.hpp"

namespace orlen {

// One series of one library, its episodes in episode order.
struct Show {
    std::string peer;
    std::string name;
    std::vector<UnifiedItem> episodes;

    // peer, U+001F, name.
    std::string id() const;
    std::size_t episodeCount() const { return episodes.size(); }
    // Distinct season numbers; episodes without one do not count.
    std::size_t seasonCount() const;
    // "1 episode", "8 episodes", "2 seasons, 14 episodes".
    std::string subtitle() const;
    // Same peer and name, and the same entry ids in the same order.
    bool operator==(const Show& other) const;
};

class ShelfEntry {
public:
    static ShelfEntry film(UnifiedItem item) { return ShelfEntry(std::move(item)); }
    static ShelfEntry show(Show show) { return ShelfEntry(std::move(show)); }

    const UnifiedItem* filmItem() const { return std::get_if<UnifiedItem>(&value_); }
    const Show* showValue() const { return std::get_if<Show>(&value_); }

    // "film:" + entry id, or "show:" + the show's id.
    std::string id() const;
    const std::string& title() const;
    // The film's, or the show's first episode's; none for a show without episodes.
    std::optional<std::string> artworkURL() const;

private:
    explicit ShelfEntry(UnifiedItem item) : value_(std::move(item)) {}
    explicit ShelfEntry(Show show) : value_(std::move(show)) {}
    std::variant<UnifiedItem, Show> value_;
};

struct ShelfGrouping {
    // Items with a series name fold into one show per library and name (exact
    // texts), standing where their first episode stood; the rest are films.
    static std::vector<ShelfEntry> group(const std::vector<UnifiedItem>& items);
    // Stable: season, episode (absent counts -1), then title by code points
    // of the NFC form.
    static std::vector<UnifiedItem> ordered(std::vector<UnifiedItem> items);
    // The first episode not finished; the first episode when all are; none
    // for a show without episodes. `isFinished` is asked at most once each.
    static const UnifiedItem* nextUp(const Show& show, const std::function<bool(const UnifiedItem&)>& isFinished);
};

struct ShelfMetrics {
    // Tiles that fit in one row; the largest integer while the row or the
    // tile has no positive width yet, 1 when a tile is wider than the row.
    static std::int64_t fits(double width, double tileWidth, double spacing, double inset);
    // More entries than fit.
    static bool overflows(std::int64_t count, double width, double tileWidth, double spacing, double inset);
};

}  // namespace orlen
