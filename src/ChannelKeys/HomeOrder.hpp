#pragma once
// The home order of the channels: how a stored order meets the current
// catalogue, where nested channels stand (folded under their parent), and
// which channels are visible on home.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orlen {

struct HomeOrder {
    // What the order rules need to know of one channel.
    struct Item {
        std::string id;
        std::optional<std::string> parentID;
        bool music = false;
        bool hiddenByDefault = false;
    };

    // The known channels (built-ins first, then the user's sites) and a lookup
    // by id where the first channel of an id wins. Keeps a pointer to `items`.
    class Index {
    public:
        explicit Index(const std::vector<Item>& items);
        // Position in the items of the first channel with this id, or -1.
        long find(std::string_view id) const;
        const std::vector<Item>& items() const { return *items_; }

    private:
        const std::vector<Item>* items_;
        std::unordered_map<std::string_view, long> positions_;
    };

    // The stored ids that are still known, in their sequence (each once), then
    // every known id missing from them, in catalogue order.
    static std::vector<std::string> merge(const std::vector<std::string>& current, const Index& known);

    // A channel with a parent, in `nested`, whose parent is unknown or has the
    // same music-ness.
    static bool isNested(const Item& item, const Index& known, const std::set<std::string>& nested);

    // The display order as positions in the known items: the home order with
    // each nested channel lifted out and put right after its parent (among its
    // nested siblings in home order, and below a nested parent in turn);
    // nested channels whose parent is not in the order come last. Every
    // channel of the order appears exactly once.
    static std::vector<long> ordered(const std::vector<std::string>& order, const Index& known,
                                     const std::set<std::string>& nested);

    struct Split {
        std::vector<long> visible;
        std::vector<long> hidden;
    };
    // Visible: not hidden by the user and either not hidden by default, shown
    // by hand, or shown because every hub is shown (`showAll`).
    static Split split(const std::vector<long>& ordered, const Index& known, const std::set<std::string>& hiddenIDs,
                       const std::set<std::string>& shownByHand, bool showAll);

    // `id` moved right before `target`; nullopt when either is not in the order.
    static std::optional<std::vector<std::string>> placedBefore(const std::vector<std::string>& order,
                                                                const std::string& id, const std::string& target);
    // `id` moved right after `anchor`; nullopt when either is not in the order.
    static std::optional<std::vector<std::string>> placedAfter(const std::vector<std::string>& order,
                                                               const std::string& id, const std::string& anchor);
};

}  // namespace orlen
