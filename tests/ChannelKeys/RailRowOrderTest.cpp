/*
 * Checks how sidebar sections become one flat list of rows, how focus steps through that list, and
 * where it lands when its row disappears. Flattening fixes the order that stepping and keeping
 * then work on. The final test replaces one of these rules at a time and looks for the exact
 * complaint in the self-test's output.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/RailRowOrder.hpp"
#include "ChannelKeysSelftest/RailRowOrderSelftest.hpp"

using namespace orlen;
using Rows = std::vector<std::string>;
using Key = RailRowOrder::Key;

TEST(RailRowOrder, SelftestHolds) { EXPECT_EQ(RailRowOrderSelftest::selftest(), Rows{}); }

TEST(RailRowOrder, FlattenFollowsTheStoredOrder) {
    // A section is its key, its collapsed flag and its rows.
    const RailRowOrder::Section tv{"tv", false, {"ch:a", "ch:b"}}, music{"music", false, {"ch:m"}},
        cloud{"cloud", true, {"cloud:x"}}, later{"tv", false, {"ch:late"}};
    EXPECT_EQ(RailRowOrder::flatten({"music", "tv"}, {tv, music}), (Rows{"ch:m", "ch:a", "ch:b"}));
    // A later section with the same key stands for it.
    EXPECT_EQ(RailRowOrder::flatten({"tv"}, {tv, later}), (Rows{"ch:late"}));
    // Repeated keys draw twice; collapsed sections never draw, named or not.
    EXPECT_EQ(RailRowOrder::flatten({"music", "music"}, {music, cloud}), (Rows{"ch:m", "ch:m"}));
    // A section the stored order does not name is still drawn, so an empty order shows every open
    // section.
    EXPECT_EQ(RailRowOrder::flatten({}, {cloud, music}), (Rows{"ch:m"}));
}

TEST(RailRowOrder, StepAndKeep) {
    const Rows abcd = {"a", "b", "c", "d"};
    // A step is all or nothing. From "c", +2 would reach index 4 of a list ending at 3, so focus
    // stays on "c" and is not clamped to "d". Without a known starting row, the first row is taken
    // whatever the delta.
    struct StepCase {
        Key from;
        int delta;
        Key want;
    } steps[] = {
        {"c", +2, "c"},  // a long jump past the end stays put
        {"b", +2, "d"},
        {"b", -2, "b"},
        {"d", +1, "d"},
        {std::nullopt, -1, "a"},
        {"gone", -1, "a"},
        {"a", 0, "a"},
    };
    for (auto& c : steps)
        EXPECT_EQ(RailRowOrder::step(abcd, c.from, c.delta), c.want) << RailRowOrder::describe(c.from) << c.delta;
    EXPECT_EQ(RailRowOrder::step({}, std::nullopt, 1), Key{});

    // A key that is still present wins over the old index. Only a missing one uses the index,
    // clamped to the list: 9 in two rows becomes the last, -4 the first, and no index also the
    // first. With no rows there is no focus.
    struct KeepCase {
        Key key;
        Rows rows;
        std::optional<int> wasAt;
        Key want;
    } keeps[] = {
        {"b", {"a", "b"}, 0, "b"},
        {std::nullopt, {"a", "b"}, 0, std::nullopt},  // a redraw never creates a focus
        {"gone", {"a", "b", "c"}, 1, "b"},
        {"gone", {"a", "b", "c"}, std::nullopt, "a"},
        {"gone", {"a", "b", "c"}, -4, "a"},
        {"gone", {"a", "b"}, 9, "b"},
        {"a", {}, 0, std::nullopt},
    };
    for (auto& c : keeps)
        EXPECT_EQ(RailRowOrder::keep(c.key, c.rows, c.wasAt), c.want) << RailRowOrder::describe(c.rows);
}

TEST(RailRowOrder, SelftestCatchesBrokenRules) {
    // Compares whole lines, so the values after "got" and "wanted" are checked too.
    auto has = [](const Rows& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Only step is replaced; the other rules keep their defaults, so the complaints come from this
    // change.
    RailRowOrder::Rules wraps;
    wraps.step = [](const Rows& rows, const Key& from, int delta) -> Key {
        if (rows.empty()) return std::nullopt;
        auto it = from ? std::find(rows.begin(), rows.end(), *from) : rows.end();
        if (it == rows.end()) return rows.front();
        // The size is unsigned; the signed copy keeps a step above the first row negative for the
        // remainder below.
        long n = static_cast<long>(rows.size());
        // C++ keeps the sign of a remainder, hence the second addition of n. In three rows, up
        // from the first is -1, then 2, giving "c"; down from the last is 3 % 3 = 0, giving "a".
        return rows[((it - rows.begin() + delta) % n + n) % n];
    };
    auto lines = RailRowOrderSelftest::selftest(wraps);
    EXPECT_TRUE(has(lines, "rail rows down at the bottom stays: got \"a\", wanted \"c\"")) << testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "rail rows up at the top stays: got \"c\", wanted \"a\""));

    RailRowOrder::Rules ignoresCollapse;
    ignoresCollapse.flatten = [](const Rows& order, const std::vector<RailRowOrder::Section>& sections) {
        // The sections arrive const, so a copy is opened and then passed to the real flatten. Rows
        // of the collapsed section therefore show up as extras.
        auto open = sections;
        for (auto& s : open) s.collapsed = false;
        return RailRowOrder::flatten(order, open);
    };
    EXPECT_TRUE(has(RailRowOrderSelftest::selftest(ignoresCollapse),
                    "rail rows a collapsed section is skipped: got [\"ch:hbo\", \"ch:crunchyroll\", \"add:service\", "
                    "\"lib:everyone\", \"lib:music\"], wanted [\"ch:hbo\", \"ch:crunchyroll\", \"add:service\"]"));

    RailRowOrder::Rules dropsFocus;
    // Keeps a focus that is still present but drops a missing one, where the real rule would use
    // the old index.
    dropsFocus.keep = [](const Key& key, const Rows& rows, std::optional<int>) -> Key {
        return key && std::find(rows.begin(), rows.end(), *key) != rows.end() ? key : std::nullopt;
    };
    EXPECT_TRUE(has(RailRowOrderSelftest::selftest(dropsFocus), "rail rows a gone row lands nearby: got nil, wanted \"z\""));
}
