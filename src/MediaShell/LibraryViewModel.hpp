#pragma once
// The plain model behind the household library pane: the libraries the mesh
// composed and one status row per known library, and everything the library
// views derive from them (the items of the current mode and search, counts per
// library, the keep-watching row, titles that look unusable, the summary line,
// the family and cloud library lists).
//
// Derived reads are remembered until a write they depend on (update, mode,
// search, watch state, cloud names): a redraw that asks for the items, the
// counts of every library and the summary filters once. Titles and library
// names are folded for search once per update. The results equal the plain
// rules of the static functions below. Main thread only; the lists returned
// by the reads hand out the items without copies and stay valid until the next
// write.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MediaLibrary/PlaybackProgress.hpp"
#include "MediaServe/PeerLibrary.hpp"

namespace orlen {

// Items of the model's unified list, by position: what a read hands out
// without copying the items. Valid until the model's next update.
class ItemList {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = UnifiedItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const UnifiedItem*;
        using reference = const UnifiedItem&;
        iterator() = default;
        iterator(const std::vector<UnifiedItem>* items, const std::uint32_t* at) : items_(items), at_(at) {}
        reference operator*() const { return (*items_)[*at_]; }
        pointer operator->() const { return &(*items_)[*at_]; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            auto was = *this;
            ++at_;
            return was;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

    private:
        const std::vector<UnifiedItem>* items_ = nullptr;
        const std::uint32_t* at_ = nullptr;
    };

    ItemList() = default;
    ItemList(const std::vector<UnifiedItem>* items, std::vector<std::uint32_t> positions)
        : items_(items), positions_(std::move(positions)) {}
    std::size_t size() const { return positions_.size(); }
    bool empty() const { return positions_.empty(); }
    const UnifiedItem& operator[](std::size_t i) const { return (*items_)[positions_[i]]; }
    iterator begin() const { return {items_, positions_.data()}; }
    iterator end() const { return {items_, positions_.data() + positions_.size()}; }
    std::vector<UnifiedItem> copy() const { return {begin(), end()}; }
    // The items for which `keep` holds, in the same order, still without copies.
    template <class Pred>
    ItemList where(Pred&& keep) const {
        std::vector<std::uint32_t> kept;
        for (std::uint32_t at : positions_)
            if (keep((*items_)[at])) kept.push_back(at);
        return {items_, std::move(kept)};
    }

private:
    const std::vector<UnifiedItem>* items_ = nullptr;
    std::vector<std::uint32_t> positions_;
};

class LibraryViewModel {
public:
    enum class Mode { all, music, video };
    static constexpr std::array<Mode, 3> allModes{Mode::all, Mode::music, Mode::video};
    static std::string_view rawValue(Mode mode);
    static std::optional<Mode> modeFromRaw(std::string_view raw);

    struct PeerStatus {
        std::string name;
        bool reachable = false;
        std::int64_t itemCount = 0;  // entries of every kind; 0 when unreachable
        bool operator==(const PeerStatus&) const = default;
    };

    using WatchState = std::map<std::string, PlaybackProgress>;

    // The names of the cloud libraries (the application gives {"Dropbox"}).
    explicit LibraryViewModel(std::set<std::string> cloudPeerNames = {});
    // Its remembered reads point into its own item list.
    LibraryViewModel(const LibraryViewModel&) = delete;
    LibraryViewModel& operator=(const LibraryViewModel&) = delete;

    // The reachable libraries in composition order and the names of the absent
    // ones; rows sorted reachable first, then by name (code points of NFC).
    void update(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable);

    const std::vector<PeerLibrary>& libraries() const { return libraries_; }
    const std::vector<PeerStatus>& peerStatus() const { return peerStatus_; }
    Mode mode() const { return mode_; }
    void setMode(Mode mode) { mode_ = mode; }
    const std::string& search() const { return search_; }
    void setSearch(std::string search) { search_ = std::move(search); }
    const WatchState& watchState() const { return watchState_; }
    void setWatchState(WatchState state);
    const std::set<std::string>& cloudPeerNames() const { return cloudPeerNames_; }
    void setCloudPeerNames(std::set<std::string> names);

    // The unified items of the current mode that match the search.
    const ItemList& visibleItems() const;
    // The visible items whose library is `peer` (canonically equal names match).
    std::int64_t counts(std::string_view peer) const;
    const PlaybackProgress* progress(const UnifiedItem& item) const;
    double resumePoint(const UnifiedItem& item) const;
    // In-progress videos of reachable libraries, most recently updated first,
    // whatever the mode and search.
    const ItemList& keepWatching() const;
    // Visible items whose titles look unusable.
    const ItemList& needsAttention() const;
    // "<n> items · <r> of <k> libraries online"
    std::string summary() const;
    std::vector<PeerStatus> familyPeers() const;
    std::vector<PeerStatus> cloudPeers() const;
    bool isCloud(std::string_view name) const;

    // The plain rules, over values and without memory.
    static std::vector<PeerStatus> statusRows(const std::vector<PeerLibrary>& reachable,
                                              const std::vector<std::string>& unreachable);
    static std::vector<UnifiedItem> visibleItems(const std::vector<PeerLibrary>& libraries, Mode mode,
                                                 std::string_view search);
    // Items whose title and library name (folded for case, marks and width)
    // hold every space-separated word of the folded query; all of them for a
    // query without words.
    static std::vector<UnifiedItem> matching(const std::vector<UnifiedItem>& items, std::string_view query);
    static std::vector<UnifiedItem> keepWatching(const std::vector<PeerLibrary>& libraries, const WatchState& state);
    // Only digits, non-word characters and underscores; "track " in lower
    // case at the start; or fewer than 3 user-perceived characters.
    static bool titleNeedsAttention(std::string_view title);
    static std::string summary(std::size_t visible, const std::vector<PeerStatus>& rows);

    // The folded, trimmed form of a search query or of one side of an item's
    // search text.
    static std::string searchFolded(std::string_view text);
    static std::vector<std::string> searchWords(std::string_view query);

private:
    struct VisibleMemo {
        Mode mode = Mode::all;
        std::string search;
        ItemList items;
        std::map<std::string, std::int64_t> counts;  // by NFC library name
        std::optional<ItemList> attention;
    };

    std::vector<PeerLibrary> libraries_;
    std::vector<PeerStatus> peerStatus_;
    Mode mode_ = Mode::all;
    std::string search_;
    WatchState watchState_;
    std::set<std::string> cloudPeerNames_;  // NFC forms

    // Made by update: the unified items, each one's search text, and the first
    // item of every progress key.
    std::vector<UnifiedItem> unified_;
    std::vector<std::string> searchText_;
    std::vector<std::string> peerKey_;  // NFC library name of each item
    std::map<std::string, std::uint32_t> firstByKey_;

    mutable std::optional<VisibleMemo> visible_;
    mutable std::optional<ItemList> keepWatching_;
};

}  // namespace orlen
