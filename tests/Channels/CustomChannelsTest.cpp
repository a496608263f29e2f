/*
 * Checks how a site typed by the user becomes a channel and how the ad blocking choice is kept for
 * it. Typed text is normalized to an address, add() writes it as a record to the preferences, and
 * all() turns the records back into channels. The tests read the raw stored JSON beside the
 * channels, because entries that cannot be read must still survive each write. Each test that
 * stores something starts from fresh preferences, so none depends on another.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelTestSupport.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {
using nlohmann::json;

TEST(CustomChannels, NormalizeTurnsTypedTextIntoASiteAddress) {
    struct Case {
        const char* typed;
        const char* want;  // nullptr: names no site
    };
    // Outer white space goes and a missing scheme becomes https, while a given one, even ftp,
    // stays. A blank inside the host or a broken escape such as %zz names no site. YouTube channel
    // pages lead to their videos on the www host: m.youtube.com/@SomeHandle gains both the host
    // and /videos, but a watch address is left alone. The host is compared as a whole, so
    // notyoutube.org is not touched.
    const Case cases[] = {
        {"  example.com/shows/1  ", "https://example.com/shows/1"},
        {"\texample.com\n", "https://example.com"},
        {"http://example.com/x", "http://example.com/x"},
        {"ftp://files.example.com/", "ftp://files.example.com/"},
        {"https://", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"exa mple.com", nullptr},
        {"https://example.com/%zz", nullptr},
        {"https://www.youtube.com/@SomeHandle", "https://www.youtube.com/@SomeHandle/videos"},
        {"m.youtube.com/@SomeHandle", "https://www.youtube.com/@SomeHandle/videos"},
        {"https://www.youtube.com/channel/UC12345/featured", "https://www.youtube.com/channel/UC12345/videos"},
        {"https://www.youtube.com/@SomeHandle/streams", "https://www.youtube.com/@SomeHandle/streams/videos"},
        {"https://www.youtube.com/c/Name", "https://www.youtube.com/c/Name/videos"},
        {"https://youtube.com/user/old", "https://www.youtube.com/user/old/videos"},
        {"https://www.youtube.com/watch?v=abc", "https://www.youtube.com/watch?v=abc"},
        {"https://notyoutube.org/@x", "https://notyoutube.org/@x"},
    };
    for (auto& c : cases) {
        auto got = CustomChannels::normalize(c.typed);
        if (c.want) {
            // This has to be an ASSERT: the next line dereferences the result, which a mere EXPECT
            // would let happen without a value.
            ASSERT_TRUE(got) << c.typed;
            EXPECT_EQ(got->text, c.want) << c.typed;
        } else {
            EXPECT_FALSE(got) << c.typed << " gave " << got->text;
        }
    }
}

TEST(CustomChannels, AddWritesFiveKeyRecordsAndReadsThemBack) {
    auto prefs = test::freshDefaults();
    auto url = *CustomChannels::normalize("example.com/tv");
    Channel a = CustomChannels::add("Example", url, 0x2C2C2E, std::nullopt, *prefs);
    // The same address is added a second time on purpose: nothing is merged, and each record gets
    // an id of its own.
    Channel b = CustomChannels::add("Example again", url, 0x000FFF, std::string("disneyplus"), *prefs);
    EXPECT_TRUE(std::regex_match(a.id, std::regex("site-[0-9a-f]{8}"))) << a.id;
    EXPECT_NE(a.id, b.id);

    auto stored = *prefs->value("orlen.channel.custom");
    ASSERT_EQ(stored.size(), 2u);
    // The raw value is compared, so a key added, renamed or dropped in the stored form fails here
    // even if reading it back would still work.
    EXPECT_EQ(stored[0], json({{"id", a.id}, {"name", "Example"}, {"url", "https://example.com/tv"},
                               {"hex", "2c2c2e"}, {"parent", ""}}));
    // The colour is written as a plain number in base 16, without leading zeros: 0x000FFF becomes
    // "fff", which reads back as the same number.
    EXPECT_EQ(stored[1]["hex"], "fff");
    EXPECT_EQ(stored[1]["parent"], "disneyplus");

    EXPECT_EQ(a.note, "Added by you: example.com");
    // Without a parent the site blocks ads by default; with one it takes over the parent's sign-in
    // and does not. The note tells the two apart, by the host in the first case and by the
    // service's name in the second.
    EXPECT_TRUE(a.blocksAdsByDefault);
    EXPECT_FALSE(a.parentID);
    EXPECT_EQ(b.note, "Added by you; uses the Disney+ sign-in.");
    EXPECT_FALSE(b.blocksAdsByDefault);
    EXPECT_EQ(b.parentID, "disneyplus");
    EXPECT_EQ(b.brandHex, 0x000FFFu);
    for (auto& c : {a, b}) {
        EXPECT_TRUE(c.isCustom);
        EXPECT_TRUE(c.fullscreenNeedsHelp);
        EXPECT_EQ(c.category, "video");
        EXPECT_FALSE(c.hiddenByDefault);
        EXPECT_FALSE(c.safariWebApp || c.appStoreID || c.injectedCSS || c.brandIconURL);
    }
    auto all = CustomChannels::all(*prefs);
    ASSERT_EQ(all.size(), 2u);
    // What add() returned has to equal what the preferences yield, so a caller may use the
    // returned channel without reading the list again.
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);

    CustomChannels::remove(a.id, *prefs);
    all = CustomChannels::all(*prefs);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, b.id);
    // Removing an unknown id changes nothing and raises no error.
    CustomChannels::remove("site-nothere", *prefs);
    EXPECT_EQ(CustomChannels::all(*prefs).size(), 1u);
}

TEST(CustomChannels, RecordsReadFieldByField) {
    struct Case {
        json record;
        bool reads;
        std::uint32_t hex;
        // A null note means that the case does not check it.
        const char* note;
    };
    // Starts from a record that reads well and lays the given fields over it, so each case differs
    // from a good one just where it says.
    auto rec = [](json extra) {
        json r = {{"id", "site-0000abcd"}, {"name", "N"}, {"url", "https://s.example/p"}};
        r.update(extra);
        return r;
    };
    // A colour that is text but no usable number falls back to 0x2C2C2E: "1ffffffff" needs 33 bits
    // and "-1" is negative. "FFF" is 0xFFF, not the web shorthand for white. A field of the wrong
    // type, such as the number 5, rejects the whole record, as do a missing or malformed address.
    // An unknown parent is kept and named by its id, and an address without a host appears in the
    // note in full.
    const std::vector<Case> cases = {
        {rec({{"hex", "zz"}}), true, 0x2C2C2E, "Added by you: s.example"},
        {rec({{"hex", ""}}), true, 0x2C2C2E, nullptr},
        {rec(json::object()), true, 0x2C2C2E, nullptr},
        {rec({{"hex", "FFF"}}), true, 0x000FFF, nullptr},
        {rec({{"hex", "+ff"}}), true, 0xFF, nullptr},
        {rec({{"hex", "1ffffffff"}}), true, 0x2C2C2E, nullptr},
        {rec({{"hex", "-1"}}), true, 0x2C2C2E, nullptr},
        {rec({{"parent", "nosuchservice"}}), true, 0x2C2C2E, "Added by you; uses the nosuchservice sign-in."},
        {rec({{"parent", ""}}), true, 0x2C2C2E, "Added by you: s.example"},
        {rec({{"url", "relative/page"}}), true, 0x2C2C2E, "Added by you: relative/page"},
        {rec({{"url", "https://bad host/"}}), false, 0, nullptr},
        {json({{"id", "site-1"}, {"name", "N"}}), false, 0, nullptr},
        {rec({{"hex", 5}}), false, 0, nullptr},
        {json("just text"), false, 0, nullptr},
    };
    for (auto& c : cases) {
        auto got = CustomChannels::channelFrom(c.record);
        ASSERT_EQ(bool(got), c.reads) << c.record.dump();
        // A rejected record has no fields to compare.
        if (!got) continue;
        EXPECT_EQ(got->brandHex, c.hex) << c.record.dump();
        if (c.note) {
            EXPECT_EQ(got->note, c.note) << c.record.dump();
        }
    }
}

TEST(CustomChannels, OneMalformedRecordCostsNothingElse) {
    auto prefs = test::freshDefaults();
    json good = {{"id", "site-11111111"}, {"name", "Good"}, {"url", "https://good.example/"}, {"hex", "ff"},
                 {"parent", ""}};
    json bad = {{"id", "site-22222222"}, {"name", 42}, {"url", "https://bad.example/"}};
    prefs->set("orlen.channel.custom", json::array({good, bad, "junk"}));

    auto all = CustomChannels::all(*prefs);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, "site-11111111");

    auto added = CustomChannels::add("New", *CustomChannels::normalize("new.example"), 0x123456, std::nullopt, *prefs);
    auto stored = *prefs->value("orlen.channel.custom");
    // Three entries were there and one is added. Writing goes by the raw list and not by the
    // channels read from it, or the two unreadable entries would be lost with the first site
    // added.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0], good);
    EXPECT_EQ(stored[1], bad);
    EXPECT_EQ(stored[2], "junk");
    EXPECT_EQ(CustomChannels::all(*prefs).size(), 2u);

    CustomChannels::remove("site-11111111", *prefs);
    stored = *prefs->value("orlen.channel.custom");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], bad);
    // With the good record gone, the others move up in their old order: bad, "junk", and the added
    // one at index 2.
    EXPECT_EQ(stored[2]["id"], added.id);
}

TEST(CustomChannels, AValueThatIsNoListIsKeptAsideBeforeItIsReplaced) {
    auto prefs = test::freshDefaults();
    prefs->set("orlen.channel.custom", json({{"not", "a list"}}));
    EXPECT_TRUE(CustomChannels::all(*prefs).empty());
    // The catcher starts after the read above, so the one line counted belongs to add().
    test::LogCatcher log;
    CustomChannels::add("A", *CustomChannels::normalize("a.example"), 1, std::nullopt, *prefs);
    // The old value moves to a key of its own before the new list takes its place, so nothing
    // stored is lost.
    EXPECT_EQ(prefs->value("orlen.channel.custom.unreadable"), json({{"not", "a list"}}));
    EXPECT_EQ(CustomChannels::all(*prefs).size(), 1u);
    EXPECT_EQ(log.countContaining("not a list"), 1);
}

TEST(ChannelBlocking, ChoiceOverridesTheChannelsDefault) {
    auto prefs = test::freshDefaults();
    Channel netflix = *test::builtinChannel("netflix");
    Channel site = CustomChannels::add("S", *CustomChannels::normalize("s.example"), 1, std::nullopt, *prefs);
    EXPECT_FALSE(ChannelBlocking::isOn(netflix, *prefs));
    EXPECT_TRUE(ChannelBlocking::isOn(site, *prefs));

    ChannelBlocking::set(site, false, *prefs);
    ChannelBlocking::set(netflix, true, *prefs);
    EXPECT_FALSE(ChannelBlocking::isOn(site, *prefs));
    EXPECT_TRUE(ChannelBlocking::isOn(netflix, *prefs));
    // Only explicit choices are stored, by channel id and as booleans, even where a default
    // exists.
    EXPECT_EQ(*prefs->value("orlen.channel.blocking"), json({{"netflix", true}, {site.id, false}}));

    // No value means no choice: the entry is removed, and the site's default, blocking on, applies
    // again.
    ChannelBlocking::set(site, std::nullopt, *prefs);
    EXPECT_TRUE(ChannelBlocking::isOn(site, *prefs));
    EXPECT_FALSE(prefs->value("orlen.channel.blocking")->contains(site.id));

    // An entry of another type is no choice, and survives the next write.
    prefs->set("orlen.channel.blocking", json({{"netflix", "yes"}, {"tubi", true}}));
    // The text "yes" is not a boolean, so Netflix falls back to its default, which is off. The
    // boolean beside it still counts.
    EXPECT_FALSE(ChannelBlocking::isOn(netflix, *prefs));
    EXPECT_TRUE(ChannelBlocking::isOn(*test::builtinChannel("tubi"), *prefs));
    ChannelBlocking::set(site, true, *prefs);
    EXPECT_EQ(prefs->value("orlen.channel.blocking")->at("netflix"), "yes");
}

}  // namespace
}  // namespace orlen
