/*
 * Pins the built-in channel list, the lookups over it, and the per-channel store identifiers. The
 * catalogue tests read one shared list through ChannelCatalog::builtin(), while tests that need
 * stored settings work on fresh preferences, so user records made in one do not reach the list.
 * Expected ids, totals and texts are written out by hand, which means a deliberate catalogue
 * change has to be repeated here. The web app test writes real desktop entries under the data home
 * and depends on the order in which it adds and removes them. The store test follows a channel to
 * its store owner, then to a preference key, then to a UUID that must survive reopening the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <unordered_set>

#include "ChannelKeys/ServiceHosts.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelStorePartition.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "ChannelTestSupport.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

// The order is part of the contract as well as the content, because each row is compared with the
// id at the same index. Adding a channel means changing the size, the id table and the totals at
// the end together.
TEST(ChannelCatalog, HoldsTheThirtyFourServicesInOrderWithTheirTotals) {
    const auto& list = ChannelCatalog::builtin();
    // This has to stop the test on a mismatch, since the loop runs over the list but also indexes
    // ids, which holds exactly 34 entries; a longer list would read past its end.
    ASSERT_EQ(list.size(), 34u);
    const std::vector<std::string> ids = {
        "netflix", "disneyplus", "hbomax", "paramountplus", "peacock", "crunchyroll", "primevideo", "appletv",
        "youtube", "hidive", "anione", "marvel", "starwars", "pixar", "natgeo", "hulu", "spotify", "applemusic",
        "amazonmusic", "youtubemusic", "suno", "udio", "soundcloud", "tidal", "pandora", "deezer", "showtime",
        "nickelodeon", "peacock-nbcsports", "hbo-adultswim", "appletv-mls", "britbox", "starz", "tubi"};
    std::map<std::string, int> categories;
    int withParent = 0, hidden = 0, help = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Channel& c = list[i];
        EXPECT_EQ(c.id, ids[i]);
        ++categories[c.category];
        withParent += c.parentID.has_value();
        hidden += c.hiddenByDefault;
        help += c.fullscreenNeedsHelp;
        EXPECT_FALSE(c.blocksAdsByDefault) << c.id;
        EXPECT_FALSE(c.isCustom) << c.id;
        EXPECT_EQ(c.startURL.rfind("https://", 0), 0u) << c.id;
        EXPECT_FALSE(c.note.empty()) << c.id;
        // The colour must fit in 24 bits: shifting right by 24 leaves zero for anything up to
        // 0xFFFFFF, and something else once a bit is set in the top byte.
        EXPECT_EQ(c.brandHex >> 24, 0u) << c.id;
        auto start = UrlParts::parse(c.startURL);
        // The host is dereferenced in the hub check further down, so a start page that does not
        // parse has to end the test here.
        ASSERT_TRUE(start && start->host && !start->host->empty()) << c.startURL;
        if (c.parentID) {
            auto parent = test::builtinChannel(*c.parentID);
            ASSERT_TRUE(parent) << c.id;
            // A hub opens on its parent's own web host.
            if (c.category == "hub") {
                EXPECT_EQ(*UrlParts::parse(parent->startURL)->host, *start->host) << c.id;
            }
        }
    }
    // The three counts add up to 12 + 10 + 12 = 34, the whole list, so a channel with a new or
    // misspelt category shows up as one of these totals being short.
    EXPECT_EQ(categories["video"], 12);
    EXPECT_EQ(categories["music"], 10);
    EXPECT_EQ(categories["hub"], 12);
    // With 12 hubs and 14 channels that have a parent, at least two channels with a parent belong
    // to another category; having a parent and being a hub are separate facts.
    EXPECT_EQ(withParent, 14);
    EXPECT_EQ(hidden, 14);
    EXPECT_EQ(help, 14);
}

TEST(ChannelCatalog, SingleRowsCarryTheirOwnFields) {
    auto prime = *test::builtinChannel("primevideo");
    ASSERT_TRUE(prime.injectedCSS);
    EXPECT_NE(prime.injectedCSS->find("#navbar-backup-backup { display: none !important; }"), std::string::npos);
    EXPECT_NE(prime.injectedCSS->find(".av-page-desktop { padding-top: 0 !important; }"), std::string::npos);
    int withCSS = 0, withIcon = 0;
    for (auto& c : ChannelCatalog::builtin()) {
        withCSS += c.injectedCSS.has_value();
        withIcon += c.brandIconURL.has_value();
    }
    // Together with the assertion on primevideo above, a total of one proves that no other channel
    // carries CSS. The two icon addresses checked next account for the icon total in the same way.
    EXPECT_EQ(withCSS, 1);
    EXPECT_EQ(withIcon, 2);
    EXPECT_EQ(*test::builtinChannel("marvel")->brandIconURL,
              "https://www.marvel.com/assets/favicon/apple-touch-icon-180.png");
    EXPECT_EQ(*test::builtinChannel("nickelodeon")->brandIconURL, "https://www.nick.com/apple-touch-icon.png");
    // The bytes C2 A0 are the UTF-8 form of a no-break space. The escape ends at the M because M
    // is no hex digit; a following letter from A to F would be swallowed into it.
    EXPECT_EQ(*test::builtinChannel("hbomax")->safariWebApp, "HBO\xC2\xA0Max");
    EXPECT_EQ(test::builtinChannel("hidive")->startURL, "https://www.amazon.com/gp/video/storefront?benefitId=hidiveus");
    EXPECT_EQ(test::builtinChannel("netflix")->appStoreID, 363590051);
    EXPECT_FALSE(test::builtinChannel("anione")->appStoreID);
    EXPECT_EQ(test::builtinChannel("hulu")->note.rfind(
                  "The Hulu hub on Disney+; uses the Disney+ sign-in. Visible by default with Pixar and Star Wars", 0),
              0u);
    // The long note is pinned by its opening words and its last two characters, so the wording
    // between them can change without touching this test.
    EXPECT_EQ(test::builtinChannel("hulu")->note.substr(test::builtinChannel("hulu")->note.size() - 2), ").");
}

// Services whose films are protected say what a user will see here, in one
// note; no note promises a picture size this engine never showed.
TEST(ChannelCatalog, ProtectedServicesShareOneNoteAndNoNotePromisesQuality) {
    for (const char* id : {"netflix", "disneyplus", "hbomax", "peacock", "crunchyroll", "primevideo", "appletv"})
        EXPECT_EQ(test::builtinChannel(id)->note, ChannelCatalog::protectedNote) << id;
    EXPECT_NE(std::string(ChannelCatalog::protectedNote).find("Open in Browser"), std::string::npos);
    // The search is case-sensitive and by substring. The space before HD matters: it catches the
    // separate word but leaves a longer word such as UHD alone.
    for (auto& c : ChannelCatalog::builtin())
        for (const char* claim : {"Measured", "3840", "1080p", "4K path", " HD", "this build"})
            EXPECT_EQ(c.note.find(claim), std::string::npos) << c.id << ": " << claim;
}

TEST(ChannelCatalog, LookupIsExactAndBuiltInsWinOverUserRecords) {
    auto prefs = test::freshDefaults();
    // The first record takes the id of a built-in channel and the second an id of its own, so one
    // preference value exercises both the clash and the ordinary user record.
    prefs->set("orlen.channel.custom", nlohmann::json::array({
                                        {{"id", "netflix"}, {"name", "Fake"}, {"url", "https://fake.example/"}},
                                        {{"id", "site-0000beef"}, {"name", "Mine"}, {"url", "https://mine.example/"}},
                                    }));
    EXPECT_EQ(ChannelCatalog::channel("netflix", *prefs)->name, "Netflix");
    // Ids are compared with their case: netflix is found and Netflix is not, even though the
    // latter is that channel's display name.
    EXPECT_FALSE(ChannelCatalog::channel("Netflix", *prefs));
    EXPECT_FALSE(ChannelCatalog::channel("", *prefs));
    EXPECT_EQ(ChannelCatalog::channel("site-0000beef", *prefs)->name, "Mine");
}

TEST(ChannelCatalog, EqualityAndHashCoverEveryField) {
    Channel a = *test::builtinChannel("netflix");
    Channel b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Channel>{}(a), std::hash<Channel>{}(b));
    b.note += " changed";
    EXPECT_NE(a, b);
    // The range is built from two separate calls, which works only because builtin() returns a
    // reference to one list. Colliding hashes would not shrink the set, since equality decides; 34
    // entries mean that no two channels compare equal.
    std::unordered_set<Channel> set(ChannelCatalog::builtin().begin(), ChannelCatalog::builtin().end());
    EXPECT_EQ(set.size(), 34u);
}

// A catalogue made on other hosts (a test's loopback servers) moves the start
// pages of those services, a hub's with its service, and nothing else.
TEST(ChannelCatalog, AHostTablePointsStartPagesElsewhere) {
    // Starting from the default table and overwriting two entries leaves the other services with
    // their usual hosts, which the loop at the end relies on.
    auto hosts = ChannelCatalog::defaultHosts();
    hosts["netflix"] = "http://127.0.0.1:8123";
    hosts["disneyplus"] = "http://[::1]:9000";
    auto list = ChannelCatalog::make(hosts);
    auto find = [&](const std::string& id) {
        for (auto& c : list)
            if (c.id == id) return c;
        // An unknown id gives a default Channel, so a missing service fails the comparison of its
        // address instead of crashing the test.
        return Channel();
    };
    // The table holds only scheme, host and port without a trailing slash; the path /browse comes
    // from the catalogue and is appended unchanged.
    EXPECT_EQ(find("netflix").startURL, "http://127.0.0.1:8123/browse");
    // The table was not changed for marvel itself. Its page moves because it is built on the
    // disneyplus entry, and the brackets of the IPv6 address have to survive the joining.
    EXPECT_EQ(find("marvel").startURL, "http://[::1]:9000/brand/marvel");
    EXPECT_EQ(find("youtube").startURL, "https://www.youtube.com/");
    ASSERT_EQ(list.size(), ChannelCatalog::builtin().size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].id, ChannelCatalog::builtin()[i].id);
        // The last condition compares optionals, so a channel without a parent counts as different
        // from disneyplus and is checked too. Left out are the two moved services and the children
        // of disneyplus, while children of other services must stay put.
        if (list[i].id != "netflix" && list[i].id != "disneyplus" && list[i].parentID != std::optional<std::string>("disneyplus")) {
            EXPECT_EQ(list[i].startURL, ChannelCatalog::builtin()[i].startURL) << list[i].id;
        }
    }
}

// The playback sweep's rules name services by host without seeing the
// catalogue: their hosts are the catalogue's start hosts.
TEST(ChannelCatalog, SweepRuleHostsAreTheStartHosts) {
    const std::pair<const char*, const char*> named[] = {{"paramountplus", ServiceHosts::paramountPlus},
                                                         {"primevideo", ServiceHosts::primeVideo},
                                                         {"netflix", ServiceHosts::netflix},
                                                         {"disneyplus", ServiceHosts::disneyPlus},
                                                         {"hbomax", ServiceHosts::hboMax},
                                                         {"peacock", ServiceHosts::peacock},
                                                         {"appletv", ServiceHosts::appleTV}};
    for (auto [id, host] : named) {
        // Keeping a pointer after the loop is fine because it refers to an element of the shared
        // built-in list, not to a copy made by the loop.
        const Channel* channel = nullptr;
        for (const Channel& c : ChannelCatalog::builtin())
            if (c.id == id) channel = &c;
        ASSERT_TRUE(channel) << id;
        auto start = UrlParts::parse(channel->startURL);
        ASSERT_TRUE(start && start->host) << channel->startURL;
        EXPECT_EQ(*start->host, host) << id;
    }
}

TEST(ChannelCatalog, WebAppIsTheDesktopEntryOfThatName) {
    fs::path apps = Environment::dataHome() / "applications";
    fs::create_directories(apps);
    auto entry = [&](const std::string& file, const std::string& name) {
        // AtomicFile::write gives a value that tests false on success, hence ASSERT_FALSE. The
        // lambda must return void for ASSERT to compile, and a failure leaves only the lambda, not
        // the whole test.
        ASSERT_FALSE(AtomicFile::write(apps / file, "[Desktop Entry]\nType=Application\nName=" + name +
                                                        "\nExec=/bin/true\n"));
    };
    auto netflix = *test::builtinChannel("netflix");
    auto hbo = *test::builtinChannel("hbomax");
    EXPECT_FALSE(netflix.safariWebAppURL());
    // The file name deliberately differs from the channel's name, so a match can only come from
    // the Name line inside the entry.
    entry("a-netflix.desktop", "Netflix");
    entry("hbo-plain.desktop", "HBO Max");
    ASSERT_TRUE(netflix.safariWebAppURL());
    EXPECT_EQ(*netflix.safariWebAppURL(), apps / "a-netflix.desktop");
    EXPECT_FALSE(hbo.safariWebAppURL()) << "an ordinary space must not match the no-break space";
    entry("hbo.desktop", "HBO\xC2\xA0Max");
    EXPECT_EQ(*hbo.safariWebAppURL(), apps / "hbo.desktop");
    EXPECT_FALSE(test::builtinChannel("primevideo")->safariWebAppURL());
    // Opening really starts the entry's Exec command; /bin/true exits at once and shows nothing.
    EXPECT_TRUE(netflix.openSafariWebApp());
    EXPECT_FALSE(test::builtinChannel("primevideo")->openSafariWebApp());
    // Removing the file shows that the entry is looked up afresh on each call: the same Channel
    // object that opened a moment ago now finds nothing.
    fs::remove(apps / "a-netflix.desktop");
    EXPECT_FALSE(netflix.openSafariWebApp());
    EXPECT_FALSE(netflix.safariWebAppURL());
}

// A hub has to resolve to its parent's identifier, otherwise the sign-in made on the parent would
// not be there on the hub. The verify flag selects a second, separate family of identifiers with
// the same sharing rule.
TEST(ChannelStores, HubsShareTheirParentsStoreAndTheVerifyJarHasItsOwn) {
    auto prefs = test::freshDefaults();
    // The environment is passed in as a map, so the outcome does not depend on variables set where
    // the tests run.
    const EnvMap normal = {};
    auto id = [&](const std::string& channel, const EnvMap& env) {
        return ChannelStorePartition::identifier(test::builtinChannel(channel)->storeChannelID(),
                                                 ChannelModelVerify::read(env).verifyStores, *prefs);
    };
    // Identifiers are collected in sets, so a size of one means that all the channels put in gave
    // the same value.
    std::set<std::string> disney, amazon;
    for (auto c : {"marvel", "starwars", "pixar", "natgeo", "hulu", "disneyplus"}) disney.insert(id(c, normal));
    for (auto c : {"amazonmusic", "hidive", "primevideo"}) amazon.insert(id(c, normal));
    EXPECT_EQ(disney.size(), 1u);
    EXPECT_EQ(amazon.size(), 1u);
    EXPECT_NE(*disney.begin(), *amazon.begin());
    EXPECT_NE(id("spotify", normal), id("youtube", normal));
    EXPECT_EQ(id("youtubemusic", normal), id("youtube", normal));

    const EnvMap verify = {{"ORLEN_VERIFY_CAPTURE", "1"}};
    // This variable also starts with ORLEN_VERIFY_ but must not switch stores, as the unprefixed
    // key and the unchanged identifier below show.
    const EnvMap knob = {{"ORLEN_VERIFY_SHOWHUBS", "1"}};
    EXPECT_EQ(ChannelStorePartition::key("disneyplus", ChannelModelVerify::read(verify).verifyStores),
              "orlen.channel.store.verify.disneyplus");
    EXPECT_EQ(ChannelStorePartition::key("disneyplus", ChannelModelVerify::read(knob).verifyStores),
              "orlen.channel.store.disneyplus");
    EXPECT_NE(id("disneyplus", verify), id("disneyplus", normal));
    EXPECT_EQ(id("marvel", verify), id("disneyplus", verify));
    EXPECT_EQ(id("disneyplus", knob), id("disneyplus", normal));

    // Kept across launches: a second preferences object over the same file.
    std::string netflix = id("netflix", normal);
    // A UUID in text form has 32 hex digits and 4 hyphens, which makes 36 characters.
    EXPECT_EQ(netflix.size(), 36u);
    EXPECT_TRUE(ChannelStorePartition::parseUUID(netflix));
    EXPECT_EQ(netflix, ChannelStorePartition::parseUUID(netflix));  // stored upper-case
    fs::path file = prefs->file();
    // The path is taken first because prefs is gone after this. Destroying the first object before
    // opening the second means the identifier can only come back from the file.
    prefs.reset();
    Defaults again("com.marivone.orlen", file.parent_path(), Defaults::Mode::File);
    EXPECT_EQ(ChannelStorePartition::identifier("netflix", false, again), netflix);

    // A stored value that is no UUID is replaced.
    again.set("orlen.channel.store.tubi", "not-a-uuid");
    std::string tubi = ChannelStorePartition::identifier("tubi", false, again);
    EXPECT_TRUE(ChannelStorePartition::parseUUID(tubi));
    // The replacement is also written back; if it were only returned, the next call would produce
    // a different store.
    EXPECT_EQ(again.string("orlen.channel.store.tubi"), tubi);
    // A lower-case stored UUID still names the same store.
    again.set("orlen.channel.store.suno", "0a1b2c3d-0000-4000-8000-00000000abcd");
    EXPECT_EQ(ChannelStorePartition::identifier("suno", false, again), "0A1B2C3D-0000-4000-8000-00000000ABCD");
}

}  // namespace
}  // namespace orlen
