// The tile menu, built at each opening from the stores: its items per channel,
// the sign-in marks (and an odd stored mark kept), the blocking switch with
// the pool's pages, deleting a site, the desktop web app, and the menu as a
// secondary click opens it.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Home/TileMenu.hpp"
#include "HomeGridSupport.hpp"
#include "MainWindow/MainWindowGui/LocalPages.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/BuiltinChannel.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::HomeFixture;
using Kind = TileMenu::Item::Kind;

namespace {

std::vector<std::string> labels(const std::vector<TileMenu::Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.kind == Kind::separator ? "-" : i.label);
    return out;
}

Channel builtin(const std::string& id) { return *test::builtinChannel(id); }

class TileMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::initToolkit(); }
};

TEST_F(TileMenuTest, ItemsFollowTheChannelAndItsMarks) {
    HomeFixture f;
    TileMenu& menu = f.home->tileMenu();
    // A service that needs no account starts at "Remove from home".
    EXPECT_EQ(labels(menu.items(builtin("tubi"), false)),
              (std::vector<std::string>{"Remove from home", "-", "Block ads and trackers"}));
    // Signed out without a mark: "Mark as signed in" and no way back to detection.
    Channel netflix = builtin("netflix");
    EXPECT_EQ(labels(menu.items(netflix, false)),
              (std::vector<std::string>{"Mark as signed in", "Remove from home", "-", "Block ads and trackers"}));
    menu.run("mark", netflix, false);
    EXPECT_EQ(f.prefs->value("orlen.channel.signedin.override").value(), nlohmann::json({{"netflix", true}}));
    EXPECT_TRUE(f.presence->isSignedIn(netflix));
    f.settle();
    EXPECT_TRUE(f.home->cell("netflix")->tile().signedIn());  // the tile redraws signed in
    EXPECT_EQ(labels(menu.items(netflix, true)),
              (std::vector<std::string>{"Mark as not signed in", "Detect sign-in automatically", "Remove from home", "-",
                                        "Block ads and trackers"}));
    menu.run("mark", netflix, true);
    EXPECT_EQ(f.prefs->value("orlen.channel.signedin.override").value(), nlohmann::json({{"netflix", false}}));

    // Built-ins never offer delete; a site of the user's does, in the failure colour.
    for (const auto& c : ChannelCatalog::builtin())
        for (const auto& item : menu.items(c, false)) EXPECT_NE(item.action, "delete") << c.id;
    Channel site = CustomChannels::add("Mine", *CustomChannels::normalize("example.com"), 0x2C2C2E, std::nullopt,
                                       *f.prefs);
    auto items = menu.items(site, false);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().label, "Delete this site");
    EXPECT_TRUE(items.back().destructive);
    // The model carries that colour in the label's markup.
    auto model = TileMenu::model(items, Palette::light());
    GMenuModel* c = G_MENU_MODEL(model->gobj());
    GMenuModel* last = g_menu_model_get_item_link(c, g_menu_model_get_n_items(c) - 1, G_MENU_LINK_SECTION);
    ASSERT_TRUE(last);
    gchar* label = nullptr;
    g_menu_model_get_item_attribute(last, g_menu_model_get_n_items(last) - 1, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    ASSERT_TRUE(label);
    EXPECT_NE(std::string(label).find(Palette::light().failureText.cssHex()), std::string::npos) << label;
    g_free(label);
    g_object_unref(last);
    // Deleting takes it off home and out of the stored sites.
    f.presence->refreshCatalog();
    f.settle();
    ASSERT_TRUE(f.home->cell(site.id));
    menu.run("delete", site, false);
    f.settle();
    EXPECT_FALSE(f.home->cell(site.id));
    EXPECT_TRUE(CustomChannels::all(*f.prefs).empty());
    // "Remove from home" hides the channel.
    menu.run("remove", netflix, false);
    f.settle();
    EXPECT_FALSE(f.home->cell("netflix"));
    EXPECT_TRUE(f.presence->hiddenIDs->count("netflix"));
}

TEST_F(TileMenuTest, MarksChangeOnlyTheirOwnEntryAndKeepOddOnes) {
    // "Detect sign-in automatically" removes only its channel's entry.
    HomeFixture f({}, 940, 700, [](Defaults& d) {
        d.set("orlen.channel.signedin.override",
              nlohmann::json({{"netflix", true}, {"hulu", false}, {"peacock", "yes"}, {"appletv", 3}}));
    });
    TileMenu& menu = f.home->tileMenu();
    Channel netflix = builtin("netflix");
    menu.run("detect", netflix, true);
    EXPECT_EQ(f.prefs->value("orlen.channel.signedin.override").value(),
              nlohmann::json({{"hulu", false}, {"peacock", "yes"}, {"appletv", 3}}));
    // A mark keeps the values that are not Booleans as they were.
    menu.run("mark", builtin("disneyplus"), false);
    EXPECT_EQ(f.prefs->value("orlen.channel.signedin.override").value(),
              nlohmann::json({{"hulu", false}, {"peacock", "yes"}, {"appletv", 3}, {"disneyplus", true}}));
    // An odd entry is no mark: Peacock offers no way back to detection.
    EXPECT_EQ(labels(menu.items(builtin("peacock"), false)).at(1), "Remove from home");

    // A stored value that is no dictionary at all is set aside before a mark replaces it.
    f.prefs->set("orlen.channel.signedin.override", nlohmann::json("broken"));
    menu.run("mark", netflix, false);
    EXPECT_EQ(f.prefs->value("orlen.channel.signedin.override").value(), nlohmann::json({{"netflix", true}}));
    EXPECT_EQ(f.prefs->value("orlen.channel.signedin.override.unreadable").value(), nlohmann::json("broken"));
}

TEST_F(TileMenuTest, BlockingStoresAnExplicitChoiceAndDropsOnlyThatPooledPage) {
    // The application's pool with two real pages in it.
    auto root = test::freshFolder("menu-pages");
    test::LocalPages local(root, 1);
    ChannelState state({}, *local.defaults);
    ChannelPresence presence(*local.defaults, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    TileMenu menu(presence, *local.defaults, local.pages.get());

    Channel site = CustomChannels::add("Mine", *CustomChannels::normalize("example.com"), 0x2C2C2E, std::nullopt,
                                       *local.defaults);
    ASSERT_TRUE(site.blocksAdsByDefault);
    local.pool->entry(site, state);
    local.pool->entry(local.channels[0], state);
    ASSERT_EQ(local.pool->entries.size(), 2u);
    auto items = menu.items(site, false);
    auto toggle = std::find_if(items.begin(), items.end(), [](auto& i) { return i.kind == Kind::toggle; });
    ASSERT_NE(toggle, items.end());
    EXPECT_TRUE(toggle->on);
    // Through the action the menu's switch activates.
    auto actions = menu.actions(site, false);
    actions->activate_action("blocking");
    EXPECT_EQ(local.defaults->value("orlen.channel.blocking").value(), nlohmann::json({{site.id, false}}));
    EXPECT_EQ(local.pool->entries.count(site.id), 0u);
    EXPECT_EQ(local.pool->entries.count(local.channels[0].id), 1u);
    // Back on: the entry stays explicit, even at the default.
    menu.run("blocking", site, false, true);
    EXPECT_EQ(local.defaults->value("orlen.channel.blocking").value(), nlohmann::json({{site.id, true}}));
    // A channel without a pooled page only stores its choice.
    menu.run("blocking", builtin("hulu"), false, true);
    EXPECT_EQ(local.pool->entries.size(), 1u);
}

TEST_F(TileMenuTest, TheWebAppStartsWithoutTakingTheWindow) {
    auto data = test::freshFolder("webapp-data");
    test::ScopedVariable xdg("XDG_DATA_HOME", data.string());
    HomeFixture f;
    Channel netflix = builtin("netflix");
    ASSERT_TRUE(netflix.safariWebApp);
    // No entry installed: no item.
    for (const auto& item : f.home->tileMenu().items(netflix, false)) EXPECT_NE(item.action, "webapp");

    std::filesystem::create_directories(data / "applications");
    const auto mark = data / "started";
    {
        std::ofstream entry(data / "applications" / "netflix-webapp.desktop");
        entry << "[Desktop Entry]\nType=Application\nName=" << *netflix.safariWebApp << "\nExec=touch "
              << mark.string() << "\n";
    }
    auto items = f.home->tileMenu().items(netflix, false);
    ASSERT_EQ(items.back().label, "Open the web app");
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.window->is_active(); }, test::waitCeiling));
    f.home->tileMenu().run("webapp", netflix, false);
    EXPECT_TRUE(MainQueue::runUntil([&] { return std::filesystem::exists(mark); }, test::waitCeiling));
    EXPECT_TRUE(f.window->is_active());
    // Removed since the menu was built: nothing starts.
    std::filesystem::remove(mark);
    std::filesystem::remove(data / "applications" / "netflix-webapp.desktop");
    f.home->tileMenu().run("webapp", netflix, false);
    test::drainMainLoop();
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(TileMenuTest, ASecondaryClickOpensTheMenuBesideTheTile) {
    HomeFixture f;
    auto v = f.visible();
    ASSERT_TRUE(f.home->openMenu(v[1].id));
    ASSERT_TRUE(f.home->menu());
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.home->menu()->get_mapped(); }, test::waitCeiling));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.home->menu()->gobj())));
    // The menu as drawn, for a person to look at.
    auto pixels = test::keepPicture(*f.home->menu(), "tile-menu");
    EXPECT_GT(pixels.width, 100);
    // A second opening replaces the first.
    ASSERT_TRUE(f.home->openMenu(v[0].id));
    EXPECT_FALSE(f.home->openMenu("no-such-channel"));
}

}  // namespace
