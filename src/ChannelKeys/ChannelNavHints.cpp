/*
 * Chooses the element a channel page's focus ring starts on and the point where the trackpad
 * pointer rests. firstStop filters the surveyed items into wider and wider target lists through
 * targetsWhere and hands the first list that is not empty to readingOrderFirst, which decides by
 * position alone. trackpadHome falls back on firstStop only when no item carries the current id.
 * Nothing is kept between calls.
 */
#include "ChannelKeys/ChannelNavHints.hpp"

#include <algorithm>
#include <cmath>

#include "I18n/CaseMapping.hpp"

namespace orlen {

using Item = RemoteNavPolicy::Item;
using Target = SpatialNav::Target;

namespace {
// Neither a menu opener nor site furniture.
bool pressableStop(const Item& item) { return item.kind != "menu" && item.kind != "chrome"; }

// Keeps the order of `items`, which readingOrderFirst relies on to settle ties.
std::vector<Target> targetsWhere(const std::vector<Item>& items, auto keep) {
    std::vector<Target> out;
    for (const Item& item : items)
        if (keep(item)) out.push_back(item.target);
    return out;
}

std::optional<ChannelNavHints::Point> centreOf(const Target& t) {
    // Written as a negated "greater than" so that a NaN size is refused along with zero and
    // negative ones.
    if (!(t.w > 0 && t.h > 0)) return std::nullopt;
    return ChannelNavHints::Point{t.x + t.w * 0.5, t.y + t.h * 0.5};
}
}  // namespace

std::optional<Target> ChannelNavHints::readingOrderFirst(const std::vector<Target>& targets) {
    if (targets.empty()) return std::nullopt;
    const Target* top = &targets.front();
    for (const Target& t : targets)
        if (t.y < top->y) top = &t;
    // The band follows the top-most target's own height: 100 high at y 200 gives 50, so a card at
    // y 250 shares the row and one at 251 does not. A 30-high link gets the minimum of 24.
    const double band = std::max(24.0, top->h / 2);
    const Target* first = nullptr;
    for (const Target& t : targets) {
        if (std::abs(t.y - top->y) > band) continue;
        if (!first || t.x < first->x) first = &t;
    }
    // Never null here: the top-most target lies within its own band.
    return *first;
}

std::optional<Target> ChannelNavHints::firstStop(const std::vector<Item>& items) {
    if (items.empty()) return std::nullopt;
    // A primary label wins by its place in the survey, not on the screen.
    for (const Item& item : items)
        if (item.actionable && pressableStop(item) && RemoteNavPolicy::isPrimaryLabel(item.target.label))
            return item.target;
    const auto resume = targetsWhere(items, [](const Item& i) { return i.kind == "content" && isResumeRow(i.row); });
    if (!resume.empty()) return readingOrderFirst(resume);
    const auto content = targetsWhere(items, [](const Item& i) { return i.kind == "content"; });
    if (!content.empty()) return readingOrderFirst(content);
    const auto pressable = targetsWhere(items, [](const Item& i) { return i.actionable && pressableStop(i); });
    if (!pressable.empty()) return readingOrderFirst(pressable);
    // Since `items` is not empty, this last resort always yields a target.
    return readingOrderFirst(targetsWhere(items, [](const Item&) { return true; }));
}

bool ChannelNavHints::isResumeRow(std::string_view row) {
    static constexpr std::string_view phrases[] = {
        "continue watching", "keep watching", "continue",  "up next",  "resume",          "jump back in",
        "pick up where you left off",         "watch next", "my list", "watchlist",       "recently watched"};
    if (row.empty()) return false;
    // The phrases are lower-case and matched anywhere in the heading, so it has to be lower-cased
    // first.
    const std::string lower = unicode::lower(row);
    return std::any_of(std::begin(phrases), std::end(phrases),
                       [&](std::string_view p) { return lower.find(p) != std::string::npos; });
}

std::optional<ChannelNavHints::Point> ChannelNavHints::trackpadHome(const std::vector<Item>& items, int currentID) {
    for (const Item& item : items)
        if (item.target.id == currentID) return centreOf(item.target);
    const auto first = firstStop(items);
    if (!first) return std::nullopt;
    return centreOf(*first);
}

}  // namespace orlen
