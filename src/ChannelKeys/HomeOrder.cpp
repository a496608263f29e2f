/*
 * Turns a stored list of ids into the order shown on home. An Index over the catalogue comes
 * first, as the other steps use it to translate ids into positions. merge reconciles the stored
 * ids with the catalogue, ordered folds nested channels under their parents and returns positions,
 * and split divides those positions into visible and hidden. The positions mean something only
 * together with the Index that produced them.
 */
#include "ChannelKeys/HomeOrder.hpp"

#include <algorithm>
#include <functional>

namespace orlen {

// The map's keys are views into the id strings of the items, and items_ points at the caller's
// vector. That vector must therefore outlive the Index and stay unchanged while it is in use.
// emplace leaves an existing key alone, which is what makes the first channel of an id win.
HomeOrder::Index::Index(const std::vector<Item>& items) : items_(&items) {
    positions_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) positions_.emplace(items[i].id, static_cast<long>(i));
}

long HomeOrder::Index::find(std::string_view id) const {
    auto it = positions_.find(id);
    return it == positions_.end() ? -1 : it->second;
}

// With a, b, c known and c, x, a, c stored, the result is c, a, b: x is unknown, the second c is
// already taken, and b is appended.
std::vector<std::string> HomeOrder::merge(const std::vector<std::string>& current, const Index& known) {
    const auto& items = known.items();
    std::vector<bool> taken(items.size(), false);
    std::vector<std::string> out;
    out.reserve(items.size());
    for (auto& id : current) {
        long p = known.find(id);
        if (p < 0 || taken[p]) continue;
        taken[p] = true;
        out.push_back(id);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        // Looking the id up again instead of using i maps a duplicate catalogue entry to its first
        // position, so the id is not added twice.
        long p = known.find(items[i].id);
        if (taken[p]) continue;
        taken[p] = true;
        out.push_back(items[i].id);
    }
    return out;
}

bool HomeOrder::isNested(const Item& item, const Index& known, const std::set<std::string>& nested) {
    if (!item.parentID || !nested.count(item.id)) return false;
    long p = known.find(*item.parentID);
    return p < 0 || known.items()[p].music == item.music;
}

std::vector<long> HomeOrder::ordered(const std::vector<std::string>& order, const Index& known,
                                     const std::set<std::string>& nested) {
    const auto& items = known.items();
    const size_t n = items.size();
    std::vector<long> L;
    L.reserve(order.size());
    std::vector<char> inL(n, 0);
    for (auto& id : order) {
        long p = known.find(id);
        if (p < 0 || inL[p]) continue;
        inL[p] = 1;
        L.push_back(p);
    }
    // Skipped channels are placed under their parent (or at the end when the
    // parent is not in the order); children lists keep home order.
    std::vector<char> skipped(n, 0), placed(n, 0);
    // Keyed by the parent's position. The tests below split the rule of isNested into its two
    // cases, unknown parent and same music-ness, so a change to one must be made in the other. A
    // nested channel whose known parent differs in music-ness is not skipped and keeps its own
    // place.
    std::unordered_map<long, std::vector<long>> children;
    for (long c : L) {
        const Item& item = items[c];
        if (!item.parentID || !nested.count(item.id)) continue;
        long parent = known.find(*item.parentID);
        if (parent < 0) {
            skipped[c] = 1;
        } else if (items[parent].music == item.music) {
            skipped[c] = 1;
            children[parent].push_back(c);
        }
    }
    std::vector<long> out;
    out.reserve(L.size());
    // Marks a channel as placed before walking its children, so the recursion ends even when
    // channels are nested in a ring. For the order h, a, b with h nested under a, the result is a,
    // h, b.
    std::function<void(long)> place = [&](long c) {
        placed[c] = 1;
        out.push_back(c);
        auto it = children.find(c);
        if (it == children.end()) return;
        for (long h : it->second)
            if (!placed[h]) place(h);
    };
    for (long c : L)
        if (!skipped[c] && !placed[c]) place(c);
    // Handles the skipped channels whose parent will not be placed. Those whose parent is in the
    // order but still unplaced are left for the last loop. Reading parentID is valid here because
    // only channels that have one are marked as skipped.
    for (long h : L) {
        if (!skipped[h] || placed[h]) continue;
        long parent = known.find(*items[h].parentID);
        if (parent < 0 || !inL[parent]) place(h);
    }
    // What is left can only be a ring of channels nested under each other.
    for (long h : L)
        if (!placed[h]) place(h);
    return out;
}

HomeOrder::Split HomeOrder::split(const std::vector<long>& ordered, const Index& known,
                                  const std::set<std::string>& hiddenIDs, const std::set<std::string>& shownByHand,
                                  bool showAll) {
    Split s;
    s.visible.reserve(ordered.size());
    for (long p : ordered) {
        const Item& item = known.items()[p];
        // The user's own hiding beats both shownByHand and showAll. Both result lists keep the
        // incoming sequence.
        bool shown = !hiddenIDs.count(item.id) && (!item.hiddenByDefault || showAll || shownByHand.count(item.id));
        (shown ? s.visible : s.hidden).push_back(p);
    }
    return s;
}

namespace {
// Both ids are checked before anything is copied, so a failed move yields nullopt and the caller's
// order is never altered.
std::optional<std::vector<std::string>> placed(const std::vector<std::string>& order, const std::string& id,
                                               const std::string& anchor, bool after) {
    auto from = std::find(order.begin(), order.end(), id);
    if (from == order.end()) return std::nullopt;
    if (std::find(order.begin(), order.end(), anchor) == order.end()) return std::nullopt;
    std::vector<std::string> out = order;
    out.erase(out.begin() + (from - order.begin()));
    auto at = std::find(out.begin(), out.end(), anchor);
    if (after) ++at;
    out.insert(at, id);
    return out;
}
}  // namespace

// Moving a before c in a, b, c gives b, a, c.
std::optional<std::vector<std::string>> HomeOrder::placedBefore(const std::vector<std::string>& order,
                                                                const std::string& id, const std::string& target) {
    return placed(order, id, target, false);
}

std::optional<std::vector<std::string>> HomeOrder::placedAfter(const std::vector<std::string>& order,
                                                               const std::string& id, const std::string& anchor) {
    return placed(order, id, anchor, true);
}

}  // namespace orlen
