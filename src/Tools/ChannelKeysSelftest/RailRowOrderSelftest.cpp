/*
 * Tests three rules for the rows of the rail: flattening sections into one list of row keys,
 * stepping through that list, and keeping the selected row when the list changes. All three are
 * reached through the Rules object, so a caller can replace them and see which checks fail.
 */
#include "ChannelKeysSelftest/RailRowOrderSelftest.hpp"

namespace orlen {

std::vector<std::string> RailRowOrderSelftest::selftest() { return selftest(Rules{}); }

std::vector<std::string> RailRowOrderSelftest::selftest(const Rules& rules) {
    using Rows = std::vector<std::string>;
    std::vector<std::string> failures;
    // Takes any type because flatten yields a list of rows while step and keep yield an optional
    // key. Both need != and a describe overload.
    auto check = [&](const std::string& name, const auto& got, const auto& wanted) {
        if (got != wanted)
            failures.push_back("rail rows " + name + ": got " + describe(got) + ", wanted " + describe(wanted));
    };
    // The flag marks a collapsed section, so library is the one whose rows must not appear.
    const Section music{"music", false, {"ch:suno"}};
    const Section recent{"recent", false, {"recent:0"}};
    const Section tv{"tv", false, {"ch:hbo", "ch:crunchyroll", "add:service"}};
    const Section library{"library", true, {"lib:everyone", "lib:music"}};
    const Section cloud{"cloud", false, {"cloud:dropbox"}};
    const Rows tvRows = tv.rows;

    // The sections arrive with music first, yet tv leads the result because the order list puts it
    // there.
    check("the stored order wins", rules.flatten({"tv", "music", "recent", "library"}, {music, recent, tv, library}),
          Rows{"ch:hbo", "ch:crunchyroll", "add:service", "ch:suno", "recent:0"});
    check("a dragged order", rules.flatten({"tv", "recent", "music"}, {tv, music, recent}),
          Rows{"ch:hbo", "ch:crunchyroll", "add:service", "recent:0", "ch:suno"});
    check("a collapsed section is skipped", rules.flatten({"tv", "library"}, {tv, library}), tvRows);
    // cloud isn't in the order list, so its row comes after those of the listed section instead of
    // being lost.
    check("an unknown section still draws", rules.flatten({"tv"}, {tv, cloud}),
          Rows{"ch:hbo", "ch:crunchyroll", "add:service", "cloud:dropbox"});
    check("a stale section name is ignored", rules.flatten({"gone", "tv"}, {tv}), tvRows);
    check("nothing to walk", rules.flatten({"tv"}, {}), Rows{});

    const Rows abc = {"a", "b", "c"};
    const Key a = "a", b = "b", c = "c";
    check("entering lands on the first row", rules.step(abc, std::nullopt, +1), a);
    check("down", rules.step(abc, a, +1), b);
    check("up", rules.step(abc, b, -1), a);
    check("down at the bottom stays", rules.step(abc, c, +1), c);
    check("up at the top stays", rules.step(abc, a, -1), a);
    // A current row that is no longer in the list counts as none, so the step lands on the first
    // row.
    check("a vanished row restarts", rules.step(abc, std::string("gone"), +1), a);
    check("an empty rail has nowhere to go", rules.step({}, a, +1), Key{});

    // The row's key wins over its old index: c has moved from 2 to 1 and stays selected.
    check("the ring follows its row", rules.keep(c, {"x", "c", "y"}, 2), c);
    // Only when the key is gone does the index count. Index 2 picks z here, and in the one-row
    // list below it is clamped to 0 and picks x.
    check("a gone row lands nearby", rules.keep(c, {"x", "y", "z"}, 2), Key{"z"});
    check("an index past the end clamps", rules.keep(c, {"x"}, 2), Key{"x"});
    return failures;
}

}  // namespace orlen
