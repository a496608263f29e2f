/*
 * Runs one small tree of channels through the home screen's ordering, merging, splitting and
 * moving rules. The tree includes the awkward shapes: a parent that does not exist and two items
 * that are each other's parent. Results are joined into comma-separated ids, so a failure line
 * shows the whole order.
 */
#include "ChannelKeysSelftest/HomeOrderSelftest.hpp"

namespace orlen {

std::vector<std::string> HomeOrderSelftest::selftest() {
    std::vector<std::string> failures;
    // d: video, d1 and d2 hubs of d, m: music under d, s: site under hub d1,
    // x: nested under an unknown parent, r1/r2 nested under each other.
    std::vector<Item> items = {
        {"d", std::nullopt, false, false},   {"d1", "d", false, false},  {"m", "d", true, false},
        {"e", std::nullopt, false, true},    {"d2", "d", false, false},  {"s", "d1", false, false},
        {"x", "gone", false, false},         {"r1", "r2", false, false}, {"r2", "r1", false, false},
    };
    Index index(items);
    // The rules return positions in items, not ids, so items must keep its order once the index is
    // built.
    auto ids = [&](const std::vector<long>& ps) {
        std::string out;
        for (long p : ps) out += (out.empty() ? "" : ",") + items[p].id;
        return out;
    };
    std::set<std::string> nested = {"d1", "d2", "m", "s", "x", "r1", "r2"};
    std::vector<std::string> order = {"r1", "x", "e", "d2", "m", "d", "s", "d1", "r2"};
    // The top-level items e, m and d keep their saved order; m counts as top-level because music
    // does not nest under a video parent. The children of d follow it as d2, d1, with s right
    // after its own parent d1. Then come x, whose parent is unknown, and the r1/r2 loop, so
    // nothing is lost.
    std::string got = ids(ordered(order, index, nested));
    if (got != "e,m,d,d2,d1,s,x,r1,r2")
        failures.push_back("nested placement gave " + got);
    // The unknown "gone" is dropped and the second d ignored. Channels absent from the saved list
    // are appended in the order of items.
    auto merged = merge({"gone", "d", "d", "e"}, index);
    std::string m;
    for (auto& id : merged) m += (m.empty() ? "" : ",") + id;
    if (m != "d,e,d1,m,d2,s,x,r1,r2") failures.push_back("merge gave " + m);
    // With an empty nested set the saved order stays as it is. Here d is hidden by name and e by
    // its own last flag, and both halves keep that order.
    auto s = split(ordered(order, index, {}), index, {"d"}, {}, false);
    if (ids(s.visible) != "r1,x,d2,m,s,d1,r2" || ids(s.hidden) != "e,d")
        failures.push_back("split gave " + ids(s.visible) + " / " + ids(s.hidden));
    if (split(ordered(order, index, {}), index, {}, {}, true).hidden.size() != 0)
        failures.push_back("showing every hub still hid one");
    if (isNested(items[2], index, nested)) failures.push_back("a music channel nested under a video parent");
    if (!isNested(items[6], index, nested)) failures.push_back("a channel of an unknown parent did not nest");
    // The second argument is the item to move and the third its target. Moving to a target that is
    // not in the list gives no value.
    auto before = placedBefore({"a", "b", "c"}, "c", "a");
    auto after = placedAfter({"a", "b", "c"}, "a", "c");
    if (!before || *before != std::vector<std::string>{"c", "a", "b"}) failures.push_back("placedBefore misplaced");
    if (!after || *after != std::vector<std::string>{"b", "c", "a"}) failures.push_back("placedAfter misplaced");
    if (placedBefore({"a"}, "a", "z")) failures.push_back("placedBefore moved next to a missing target");
    return failures;
}

}  // namespace orlen
