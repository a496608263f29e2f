/*
 * Drives a ChannelPresence over fresh preferences and checks the order, nesting, hiding and
 * sign-in state of the home channels. The tests compare what the presence reports with the keys it
 * stores, because both must agree after a change. Preferences and environment are usually prepared
 * before make(), which reads them into a new presence. Changes made behind a living presence need
 * a call to refreshCatalog() for added or removed sites and refresh() for sign-in state, while the
 * hand-shown set is picked up at the next reading.
 */
#include <gtest/gtest.h>

#include "ChannelKeys/HomeOrder.hpp"
#include "ChannelKeysSelftest/HomeOrderSelftest.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelTestSupport.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {
using nlohmann::json;

std::vector<std::string> ids(const std::vector<Channel>& list) {
    std::vector<std::string> out;
    for (auto& c : list) out.push_back(c.id);
    return out;
}

// Takes up to n ids starting at the given one and stops at the end of the list. A missing id gives
// an empty list, so the comparison fails instead of reading past the end.
std::vector<std::string> slice(const std::vector<std::string>& list, const std::string& from, size_t n) {
    auto it = std::find(list.begin(), list.end(), from);
    if (it == list.end()) return {};
    return std::vector<std::string>(it, it + std::min<long>(n, list.end() - it));
}

class ChannelPresenceTest : public ::testing::Test {
protected:
    // A presence works on a reference to these preferences, so they must outlive every presence
    // made from them.
    std::unique_ptr<Defaults> prefs = test::freshDefaults();
    EnvMap env;
    // The environment is read anew on each call, so a test can change env and call make() again to
    // see the effect of a fresh start.
    std::unique_ptr<ChannelPresence> make() {
        return std::make_unique<ChannelPresence>(*prefs, ChannelModelVerify::read(env).presence, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    }
    // The site is written to the preferences alone; a presence that already exists does not list
    // it until refreshCatalog(). The name must form a valid host with .example, since the
    // normalized address is dereferenced unchecked.
    Channel addSite(const std::string& name, const std::optional<std::string>& parent) {
        return CustomChannels::add(name, *CustomChannels::normalize(name + ".example"), 1, parent, *prefs);
    }
};

TEST_F(ChannelPresenceTest, FirstLaunchShowsTheCatalogueWithHubsUnderTheirParents) {
    auto p = make();
    // The 34 channels split into 20 visible and 14 hidden. The nested set also has 14 members but
    // is a different set: marvel is nested and visible.
    ASSERT_EQ(p->order->size(), 34u);
    EXPECT_EQ(p->nested->size(), 14u);
    const std::vector<std::string> visible = {
        "netflix", "disneyplus", "marvel", "starwars", "pixar", "hulu", "hbomax", "paramountplus", "peacock",
        "crunchyroll", "primevideo", "hidive", "appletv", "youtube", "spotify", "applemusic", "amazonmusic",
        "youtubemusic", "suno", "tubi"};
    EXPECT_EQ(ids(p->visible()), visible);
    auto hidden = ids(p->hidden());
    EXPECT_EQ(hidden.size(), 14u);
    for (auto& id : hidden) EXPECT_TRUE(ChannelCatalog::channel(id, *prefs)->hiddenByDefault) << id;
    EXPECT_EQ(p->ordered().size(), 34u);
    // Nothing is saved by the first reading.
    EXPECT_FALSE(prefs->has("orlen.channel.order"));
    EXPECT_FALSE(prefs->has("orlen.channel.nested"));
}

TEST_F(ChannelPresenceTest, StoredOrderMeetsTheCurrentCatalogue) {
    std::vector<std::string> stored;
    for (auto& c : ChannelCatalog::builtin())
        if (c.id != "youtube") stored.push_back(c.id);
    // An id the catalogue no longer has is put in the middle, and the list is then reversed so
    // that the result cannot be mistaken for the default order.
    stored.insert(stored.begin() + 3, "retired-service");
    std::reverse(stored.begin(), stored.end());
    prefs->set("orlen.channel.order", json(stored));
    Channel site = addSite("mine", std::nullopt);
    auto p = make();
    // The stored order is kept, the retired id is dropped, the missing built-in channel goes to
    // the end, and the user's site comes after that.
    std::vector<std::string> want = stored;
    want.erase(std::find(want.begin(), want.end(), "retired-service"));
    want.push_back("youtube");
    want.push_back(site.id);
    EXPECT_EQ(p->order.get(), want);
}

TEST_F(ChannelPresenceTest, HidingAParentKeepsItsHubsInPlace) {
    auto p = make();
    p->hide("disneyplus");
    auto visible = ids(p->visible());
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "disneyplus"), 0);
    // The hubs stay where their parent stood, right after netflix, and do not move to the end of
    // the list.
    EXPECT_EQ(slice(visible, "netflix", 6),
              (std::vector<std::string>{"netflix", "marvel", "starwars", "pixar", "hulu", "hbomax"}));
    EXPECT_EQ(prefs->value("orlen.channel.hidden"), json({"disneyplus"}));
    EXPECT_EQ(ids(p->hidden()).front(), "disneyplus");
}

TEST_F(ChannelPresenceTest, ShowAndHideByHand) {
    auto p = make();
    p->hide("netflix");
    // This channel is hidden by default, so showing it has to be recorded as a choice by hand. It
    // then appears at its own place between suno and tubi, not at the end.
    p->show("udio");
    auto visible = ids(p->visible());
    EXPECT_EQ(slice(visible, "suno", 3), (std::vector<std::string>{"suno", "udio", "tubi"}));
    EXPECT_EQ(prefs->value("orlen.channel.shownByHand"), json({"udio"}));
    p->show("soundcloud");
    // soundcloud was shown after udio yet is stored before it: the saved list is sorted, not in
    // order of use.
    EXPECT_EQ(prefs->value("orlen.channel.shownByHand"), json({"soundcloud", "udio"}));
    p->show("netflix");
    EXPECT_EQ(ids(p->visible()).front(), "netflix");
    // Showing a channel again empties the hidden list but leaves the key in place as an empty
    // array.
    EXPECT_EQ(prefs->value("orlen.channel.hidden"), json::array());
    p->hide("udio");
    visible = ids(p->visible());
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "udio"), 0);
    // Hiding udio takes it out of the hand-shown list. netflix is in that list because it was
    // shown explicitly, although it is not hidden by default.
    EXPECT_EQ(prefs->value("orlen.channel.shownByHand"), json({"netflix", "soundcloud"}));
    // Another writer of the preference is seen at the next reading.
    prefs->set("orlen.channel.shownByHand", json({"deezer"}));
    visible = ids(p->visible());
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "deezer"), 1);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "soundcloud"), 0);
}

TEST_F(ChannelPresenceTest, DragNestsAndUnnests) {
    struct Step {
        const char* moved;
        const char* target;
        bool nestedAfter;
        std::vector<std::string> displayFrom;  // the display order from its first id
    };
    // The steps build on each other, each starting from the order the last one left. A channel
    // dropped on its own parent goes to the front of the hubs, and one dropped on a sibling hub
    // goes before it and nests. One dropped on an unrelated channel, like hulu on tubi, goes
    // before it and leaves its parent.
    const std::vector<Step> steps = {
        {"marvel", "netflix", false, {"marvel", "netflix", "disneyplus", "starwars", "pixar", "natgeo", "hulu"}},
        {"marvel", "disneyplus", true, {"netflix", "disneyplus", "marvel", "starwars", "pixar", "natgeo", "hulu"}},
        {"hulu", "starwars", true, {"disneyplus", "marvel", "hulu", "starwars", "pixar", "natgeo", "hbomax"}},
        {"hulu", "tubi", false, {"britbox", "starz", "hulu", "tubi"}},
        {"hulu", "pixar", true, {"disneyplus", "marvel", "starwars", "hulu", "pixar", "natgeo", "hbomax"}},
        {"amazonmusic", "primevideo", true, {"primevideo", "hidive", "amazonmusic", "appletv"}},
        {"netflix", "netflix", false, {"netflix", "disneyplus"}},
    };
    auto p = make();
    for (auto& s : steps) {
        p->move(s.moved, s.target);
        Channel moved = *ChannelCatalog::channel(s.moved, *prefs);
        EXPECT_EQ(p->nested->count(s.moved) == 1, s.nestedAfter) << s.moved << " onto " << s.target;
        EXPECT_EQ(slice(ids(p->ordered()), s.displayFrom.front(), s.displayFrom.size()), s.displayFrom)
            << s.moved << " onto " << s.target;
        // Every move is saved at once, so the stored order must match the one in memory after each
        // step.
        EXPECT_EQ(prefs->value("orlen.channel.order"), json(p->order.get()));
    }
    // Amazon Music is in the nested set but never nests under a video parent.
    auto amazonmusic = *ChannelCatalog::channel("amazonmusic", *prefs);
    EXPECT_FALSE(p->isNested(amazonmusic));
    auto order = p->order.get();
    // In the raw order Amazon Music directly follows primevideo, while the display puts hidive
    // between them, because hidive is drawn up to its parent.
    EXPECT_EQ(*(std::find(order.begin(), order.end(), "primevideo") + 1), "amazonmusic");
    EXPECT_EQ(slice(ids(p->ordered()), "applemusic", 2), (std::vector<std::string>{"applemusic", "youtubemusic"}));
    // Unknown ids change nothing.
    auto before = p->order.get();
    p->move("nosuch", "netflix");
    p->nest("nosuch");
    // This id is known but has no parent to nest under, so the order stays the same here too.
    p->nest("netflix");
    EXPECT_EQ(p->order.get(), before);
}

TEST_F(ChannelPresenceTest, VerifyShowHubsShowsEveryChannelButTheHiddenOnes) {
    env = {{"ORLEN_VERIFY_SHOWHUBS", "1"}};
    auto p = make();
    // All 34 channels show, including the 14 hidden by default. A channel hidden by hand still
    // stays hidden, which gives 33 below.
    EXPECT_EQ(p->visible().size(), 34u);
    p->hide("tidal");
    EXPECT_EQ(p->visible().size(), 33u);
    EXPECT_EQ(ids(p->hidden()), std::vector<std::string>{"tidal"});
    env = {{"ORLEN_VERIFY_SHOWHUBS", "yes"}};
    EXPECT_EQ(make()->visible().size(), 20u);  // only "1" shows the hubs
}

TEST_F(ChannelPresenceTest, ASiteNestedUnderANestedHubIsPlacedOnce) {
    // The parent is itself nested under disneyplus, so a naive walk could place this site twice or
    // lose it. The other site names a parent that does not exist and has to end up at the top
    // level.
    Channel underHub = addSite("underhub", std::string("marvel"));
    Channel orphan = addSite("orphan", std::string("gone-service"));
    auto p = make();
    ASSERT_TRUE(p->nested->count(underHub.id));
    auto display = ids(p->ordered());
    EXPECT_EQ(display.size(), 36u);
    EXPECT_EQ(slice(display, "disneyplus", 3), (std::vector<std::string>{"disneyplus", "marvel", underHub.id}));
    EXPECT_EQ(display.back(), orphan.id);
    // Visible and hidden must add up to 34 built-in channels plus 2 sites, so no channel is lost
    // or listed twice.
    EXPECT_EQ(p->visible().size() + p->hidden().size(), 36u);
    EXPECT_EQ(slice(ids(p->visible()), "marvel", 2), (std::vector<std::string>{"marvel", underHub.id}));
    p->hide("marvel");
    // Hiding the middle level leaves the site in place, so it now directly follows disneyplus.
    EXPECT_EQ(slice(ids(p->visible()), "disneyplus", 2), (std::vector<std::string>{"disneyplus", underHub.id}));
}

TEST_F(ChannelPresenceTest, RefreshCatalogTakesInAndDropsUserSites) {
    auto p = make();
    Channel site = addSite("later", std::nullopt);
    // The new site is stored already, but the living presence still has the old catalogue until it
    // is refreshed.
    EXPECT_EQ(p->order->size(), 34u);
    p->refreshCatalog();
    EXPECT_EQ(p->order->back(), site.id);
    EXPECT_EQ(ids(p->visible()).back(), site.id);
    // The refreshed order is written back as well, not merely held in memory.
    EXPECT_EQ(prefs->value("orlen.channel.order")->back(), site.id);
    CustomChannels::remove(site.id, *prefs);
    p->refreshCatalog();
    EXPECT_EQ(p->order->size(), 34u);
    EXPECT_EQ(ids(p->visible()).back(), "tubi");
}

TEST_F(ChannelPresenceTest, ChoicesSurviveARestart) {
    {
        auto p = make();
        p->hide("netflix");
        p->show("udio");
        p->move("tubi", "netflix");
        p->move("marvel", "tubi");
    }
    // The folder is copied out before the reset, since the path comes from the object about to be
    // destroyed.
    std::filesystem::path folder = prefs->file().parent_path();
    prefs.reset();
    prefs = std::make_unique<Defaults>("com.marivone.orlen", folder, Defaults::Mode::File);
    auto p = make();
    EXPECT_EQ(p->order->front(), "marvel");
    EXPECT_FALSE(p->nested->count("marvel"));
    // Moving marvel in front of tubi took it out of the nested set, so 13 of 14 remain after the
    // restart.
    EXPECT_EQ(p->nested->size(), 13u);
    auto visible = ids(p->visible());
    // The stored order is marvel, tubi, netflix, disneyplus; the hidden netflix is skipped in the
    // visible list.
    EXPECT_EQ(slice(visible, "marvel", 3), (std::vector<std::string>{"marvel", "tubi", "disneyplus"}));
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "udio"), 1);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "netflix"), 0);
}

TEST_F(ChannelPresenceTest, SignedInFollowsMarksAndRememberedReadings) {
    // Each entry tests one rule. tubi needs no login, marvel follows disneyplus, and hbomax holds
    // a string instead of a boolean; none of them may enter the signed-in set.
    prefs->set("orlen.channel.signedin.remembered", json({{"netflix", true}, {"disneyplus", true}, {"tubi", true},
                                                          {"marvel", true}, {"hbomax", "yes"}}));
    // A mark beats a remembered reading in both directions: disneyplus goes out despite its true
    // reading, and spotify comes in with no reading at all.
    prefs->set("orlen.channel.signedin.override", json({{"disneyplus", false}, {"spotify", true}}));
    auto p = make();
    // Construction leaves the set empty; the stored readings count from the first refresh().
    EXPECT_TRUE(p->signedIn->empty());
    p->refresh();
    EXPECT_EQ(p->signedIn.get(), (std::set<std::string>{"netflix", "spotify"}));
    EXPECT_TRUE(p->isSignedIn(*test::builtinChannel("netflix")));
    EXPECT_FALSE(p->isSignedIn(*test::builtinChannel("marvel")));
    prefs->set("orlen.channel.signedin.override", json::object());
    p->refresh();
    // With the marks gone, the remembered disneyplus reading counts again, and marvel is signed in
    // through it. The set itself lists disneyplus and not marvel.
    EXPECT_TRUE(p->isSignedIn(*test::builtinChannel("marvel")));
    EXPECT_FALSE(p->signedIn->count("marvel"));
    EXPECT_TRUE(p->noLogin("tubi"));
    // A user's site has no sign-in reading to offer and counts as needing no login, whereas an id
    // that is neither a site nor in the catalogue gives false.
    EXPECT_TRUE(p->noLogin("site-12345678"));
    EXPECT_TRUE(p->noLogin("hulu"));
    EXPECT_FALSE(p->noLogin("netflix"));
    EXPECT_FALSE(p->noLogin("nosuch"));
}

TEST(HomeOrderRules, SelfTestPasses) { EXPECT_EQ(HomeOrderSelftest::selftest(), std::vector<std::string>{}); }

}  // namespace
}  // namespace orlen
