/*
 * Checks how the rail settles its section order and its nest style, first from values passed in
 * directly and then from a file-backed preference store in a fresh folder. A stored order comes
 * first and the sections it lacks are appended in default order. The nest style comes from the
 * first usable source: the override, the preference, then disclosure.
 */
#include <gtest/gtest.h>

#include "Platform/Defaults.hpp"
#include "Rail/RailSettings.hpp"
#include "Platform/Environment.hpp"
#include "Rail/RailSections.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
using json = nlohmann::json;
using Order = std::vector<std::string>;

TEST(RailSections, StoredOrder) {
    struct Case {
        const char* name;
        std::optional<json> stored;
        Order want;
    } cases[] = {
        {"nothing stored", std::nullopt, {"tv", "music", "recent", "comingsoon", "library", "cloud"}},
        {"empty", json::array(), {"tv", "music", "recent", "comingsoon", "library", "cloud"}},
        {"a stale word", json{"cloud", "banana", "tv"}, {"cloud", "tv", "music", "recent", "comingsoon", "library"}},
        {"repeats stay", json{"music", "music"}, {"music", "music", "tv", "recent", "comingsoon", "library", "cloud"}},
        {"not all strings", json{"cloud", 3}, {"tv", "music", "recent", "comingsoon", "library", "cloud"}},
        {"not an array", json("cloud"), {"tv", "music", "recent", "comingsoon", "library", "cloud"}},
    };
    // An unknown word is dropped and the rest kept, but one element that is no string rejects the
    // whole array: cloud with 3 gives the default order, without cloud in front.
    for (auto& c : cases) EXPECT_EQ(RailSections::sectionOrder(c.stored), c.want) << c.name;

    Defaults prefs("rail", test::freshFolder("sections"), Defaults::Mode::File);
    prefs.set("orlen.rail.sectionOrder", json{"library", "recent"});
    EXPECT_EQ(RailSections::loadSectionOrder(prefs), (Order{"library", "recent", "tv", "music", "comingsoon", "cloud"}));
    EXPECT_EQ(RailSections::title("comingsoon"), std::optional<std::string>("Coming soon"));
    EXPECT_FALSE(RailSections::title("gone"));
}

TEST(NestStyle, VariableThenPreferenceThenDisclosure) {
    using S = NestStyle;
    using Opt = std::optional<std::string>;
    EXPECT_EQ(NestStyles::current(Opt("chips"), Opt("badge")), S::chips);
    // Names are case-sensitive, and an unknown override counts as absent: "Chips" falls through to
    // the preference, not straight to disclosure.
    EXPECT_EQ(NestStyles::current(Opt("Chips"), Opt("badge")), S::badge);
    EXPECT_EQ(NestStyles::current(std::nullopt, Opt("iconsOnly")), S::iconsOnly);
    EXPECT_EQ(NestStyles::current(std::nullopt, Opt("banana")), S::disclosure);
    EXPECT_EQ(NestStyles::current(std::nullopt, std::nullopt), S::disclosure);
    for (auto s : NestStyles::all()) EXPECT_EQ(NestStyles::fromRaw(NestStyles::rawValue(s)), s);

    // The preference as a rail reads it, from its own store.
    Defaults prefs("nest", test::freshFolder("nest-style"), Defaults::Mode::File);
    prefs.set(RailSettings::nestStyle.key(), "hairline");
    EXPECT_EQ(NestStyles::current(std::nullopt, prefs.string(RailSettings::nestStyle.key())), S::hairline);
    EXPECT_EQ(NestStyles::current(Opt("chips"), prefs.string(RailSettings::nestStyle.key())), S::chips);

    // Hairline and badge list children even with the flag off, chips and iconsOnly do not even
    // with it on; disclosure is the one that follows the flag.
    EXPECT_TRUE(NestStyles::listsChildren(S::hairline, false));
    EXPECT_TRUE(NestStyles::listsChildren(S::badge, false));
    EXPECT_FALSE(NestStyles::listsChildren(S::chips, true));
    EXPECT_FALSE(NestStyles::listsChildren(S::iconsOnly, true));
    EXPECT_TRUE(NestStyles::listsChildren(S::disclosure, true));
    EXPECT_FALSE(NestStyles::listsChildren(S::disclosure, false));
}
