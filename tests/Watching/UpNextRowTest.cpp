// The Up Next row over the real store in fixtures mode, drawn under Xvfb:
// what it shows by widget name, its settings requests, and its menus.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <sstream>

#include "../UpNext/UpNextFixture.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Platform/Appearance.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/SettingsRequest.hpp"
#include "UpNext/ChannelSearch.hpp"
#include "UpNextShows.hpp"
#include "Watching/UpNextRow.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/HttpClient.hpp"
#include "Watching/UpNextCard.hpp"
#include "WatchingSnapshot/UpNextSnapshot.hpp"
#include "support/FakeService.hpp"
#include "support/MockBus.hpp"
#include "support/PatternPNG.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"

// Drives the row through a store whose shows and offers are mostly set by hand, then reads the
// widget tree back by name. Setting a store list also announces the change on the main loop, so a
// row rebuilt by hand is built once more when the loop runs, and a test that waits has to look its
// widgets up again. What leaves the row ends up in the opened count, the settings request or the
// channel state's pendingURL.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

// Searches depth first, testing a widget before its children, and returns the first match or null.
// The answer holds for the tree as it stands: a rebuild may replace the widgets, so a pointer from
// before one must not be used after it.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
    if (std::string(root.get_name()) == name) return &root;
    for (auto* c = root.get_first_child(); c; c = c->get_next_sibling())
        if (auto* found = named(*c, name)) return found;
    return nullptr;
}

// Member order carries the lifetimes. Members are destroyed from the bottom up, so the window goes
// before the store, and the store before the state, settings and bus declared above it. artwork is
// built from http and has to stay below it.
class UpNextRowTest : public upnexttest::UpNextFixture {
protected:
    test::MockBus bus;
    HttpClient http;
    ArtworkLoader artwork{http};
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    int opened = 0;
    // The callback counts requests to open the settings. opened is declared above it and so is
    // already zero when the callback is made.
    SettingsRequest settings{[this] { ++opened; }};
    ChannelState state{std::nullopt, defaults};
    std::unique_ptr<UpNextLedgerStore> store;
    Gtk::Window window;
    // A managed widget belongs to its parent once the window takes it, so the fixture holds a
    // plain pointer and does not delete it. It is null until a test builds the row.
    UpNextRow* row = nullptr;

    // The row is handed *store, so the store is made first. Call this once a test at most: a
    // second call would replace the store while the earlier row is still in the window. With
    // fixtures on, the shows arrive later through the loop and the caller must wait for them; with
    // false the test supplies its own lists.
    void make(bool fixtures = true) {
        UpNextRun verify;
        verify.fixtures = fixtures;
        store = makeStore(verify);
        row = Gtk::make_managed<UpNextRow>(
            UpNextRow::Services{state, *store, settings, SettingsContext{appearance, defaults, popups}, defaults,
                                "en_US", [this] { return time->wall(); }, bus.address(), artwork},
            Palette::light());
        window.set_child(*row);
        window.set_default_size(1280, 500);
        window.present();
    }
    // Taking the row out first lets it go while the store, bus and artwork it was given are still
    // alive, since the fixture's members are destroyed only after this returns.
    void TearDown() override {
        window.unset_child();
        window.destroy();
    }
};

TEST_F(UpNextRowTest, FixturesDrawHeaderCardsOffersAndCredit) {
    make();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !store->shows.get().empty(); }, orlen::test::loopWaitCeiling));
    // The wait ends as soon as the store has shows, which may be before the row has handled the
    // announcement, so the row is rebuilt here to be sure the tree is current.
    row->rebuild();
    EXPECT_TRUE(row->get_visible());
    ASSERT_NE(named(*row, "upnext-header"), nullptr);
    EXPECT_NE(named(*row, "upnext-follow"), nullptr);
    auto* strip = named(*row, "upnext-strip");
    ASSERT_NE(strip, nullptr);
    // Cards in Up Next order, then the offer.
    std::vector<std::string> order;
    for (auto* c = strip->get_first_child(); c; c = c->get_next_sibling()) order.push_back(c->get_name());
    std::vector<std::string> expected;
    for (const auto& s : store->ordered()) expected.push_back("upnext-card-" + std::to_string(s.tmdbID));
    for (const auto& o : store->offers.get()) expected.push_back("upnext-offer-" + o.id());
    EXPECT_EQ(order, expected);
    // Compared as two booleans, so a credit that is missing when due fails just as one shown
    // without cause does.
    EXPECT_EQ(named(*row, "upnext-credit") != nullptr, store->usesTVmaze());
    auto* problem = named(*row, "upnext-problem");
    EXPECT_EQ(problem, nullptr);

    // Refreshing with a problem: the spinner only.
    store->problem = std::string("TVmaze returned HTTP 503");
    store->refreshing = true;
    row->rebuild();
    EXPECT_NE(named(*row, "upnext-spinner"), nullptr);
    EXPECT_EQ(named(*row, "upnext-problem"), nullptr);
    // The problem text was left in place during the refresh; ending the refresh is all it takes
    // for the next rebuild to show it.
    store->refreshing = false;
    row->rebuild();
    EXPECT_NE(named(*row, "upnext-problem"), nullptr);

    // "Follow a show": the Watching pane, no search.
    row->followShow();
    // The count is read with no wait, so followShow has to reach the settings request before it
    // returns.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(settings.requestedTab(), std::optional<std::string>("shows"));
    EXPECT_FALSE(settings.prefillSearch());
}

TEST_F(UpNextRowTest, NothingWhenNothingFollowedOrOffered) {
    make(false);
    // Both lists are emptied by hand, so the result does not depend on what the store began with.
    store->shows = std::vector<FollowedShow>{};
    store->offers = std::vector<FollowOffer>{};
    row->rebuild();
    EXPECT_FALSE(row->get_visible());
    // Hiding the row is not enough: its children must be gone too, or an old card could still be
    // found by name.
    EXPECT_EQ(row->get_first_child(), nullptr);
    // Offers only: header and strip, no credit.
    store->offers = std::vector<FollowOffer>{FollowOffer{"netflix", "Some Show", "some show", "https://www.netflix.com/watch/1", 3}};
    row->rebuild();
    EXPECT_TRUE(row->get_visible());
    EXPECT_NE(named(*row, "upnext-header"), nullptr);
    // An offer's id joins its channel and its third field with a bar, here netflix and some show,
    // and the widget name adds a prefix to that. The offer's last field, 3, is the day count read
    // below.
    EXPECT_NE(named(*row, "upnext-offer-netflix|some show"), nullptr);
    EXPECT_EQ(named(*row, "upnext-credit"), nullptr);
    // The cast gives null both for a missing widget and for one that is not a label, so one
    // assertion covers both.
    auto* days = dynamic_cast<Gtk::Label*>(named(*row, "upnext-offer-days"));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(std::string(days->get_text()), "Seen on 3 days");
}

TEST_F(UpNextRowTest, ClickOpensSearchForUnsafeLastPageAndNothingForUnknownChannel) {
    make(false);
    FollowedShow show;
    show.tmdbID = 3;
    show.name = "Law & Order";
    show.channelID = "netflix";
    show.lastURL = "javascript:alert(1)";
    // A click puts the address in state.pendingURL, where it can be read at once. The expected
    // value comes from ChannelSearch itself, so the ampersand in the name is encoded alike on both
    // sides.
    row->click(show);
    EXPECT_EQ(state.pendingURL.get(), std::optional<std::string>(ChannelSearch::searchURL(
                                          *ChannelCatalog::channel("netflix", defaults), show.name,
                                          ChannelSearch::configuredSites(defaults))));
    // Cleared so that the address from the first click cannot pass for a result of the second.
    state.pendingURL = std::nullopt;
    show.channelID = "no-such-channel";
    row->click(show);
    EXPECT_FALSE(state.pendingURL.get());
}

TEST_F(UpNextRowTest, WatchedOnListsTheShowsHubChannelOnly) {
    const Channel* hub = nullptr;
    int hubs = 0;
    for (const auto& c : ChannelCatalog::builtin())
        if (c.parentID) {
            ++hubs;
            if (!hub) hub = &c;
        }
    ASSERT_NE(hub, nullptr);
    // With a single hub in the catalog, finding one hub in the list would prove nothing about the
    // others being left out.
    ASSERT_GT(hubs, 1);
    FollowedShow show;
    show.channelID = hub->id;
    int listedHubs = 0;
    bool listed = false;
    // Two facts are gathered because neither is enough alone: a count of one hub could be the
    // wrong hub, and finding the right one would not show that the others are absent.
    for (const auto& c : UpNextRow::watchedOnChannels(show, defaults)) {
        if (c.parentID) ++listedHubs;
        listed = listed || c.id == hub->id;
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(listedHubs, 1);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

TEST_F(UpNextRowTest, FailedAcceptAsksForTheSearchOnceAndDismissRemovesTheCard) {
    make(false);
    const FollowOffer offer{"netflix", "Some Show", "some show", "https://www.netflix.com/watch/1", 3};
    store->offers = std::vector<FollowOffer>{offer};
    row->rebuild();
    // No TMDB client: the look-up fails.
    row->accept(offer);
    // The failure is reported through the loop, so the count has to be waited for.
    ASSERT_TRUE(MainQueue::runUntil([&] { return opened > 0; }, orlen::test::loopWaitCeiling));
    EXPECT_EQ(opened, 1);
    // A failed look-up leads to the shows tab with the offer's title as the search text, unlike
    // followShow, which leaves the search empty.
    EXPECT_EQ(settings.takeRequestedTab(), std::optional<std::string>("shows"));
    EXPECT_EQ(settings.takePrefillSearch(), std::optional<std::string>("Some Show"));
    // No rebuild is called here: the card can only go if the row follows the store's own
    // announcement.
    store->dismissOffer(offer);
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*row, "upnext-offer-" + offer.id()) == nullptr; },
        orlen::test::loopWaitCeiling));
    // Waiting for the card to go ran the loop further, so a second settings request from the same
    // failure would show up here as 2.
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// A row made after the store changed already shows the change: the
// announcement that follows does not build it again; a later change does.
TEST_F(UpNextRowTest, BuildsOnceForAChangeMadeBeforeIt) {
    store = makeStore(UpNextRun{});
    // Runs off whatever making the store has posted, so the announcement of the shows set below is
    // the one still waiting when the row is built.
    ASSERT_TRUE(test::drainPosted());
    FollowedShow show;
    show.tmdbID = 7;
    show.name = "Made before";
    show.channelID = "netflix";
    store->shows = std::vector<FollowedShow>{show};
    // Built by hand because make would replace the store and lose the show just set.
    row = Gtk::make_managed<UpNextRow>(
        UpNextRow::Services{state, *store, settings, SettingsContext{appearance, defaults, popups}, defaults, "en_US",
                            [this] { return time->wall(); }, bus.address(), artwork},
        Palette::light());
    window.set_child(*row);
    window.present();
    ASSERT_NE(named(*row, "upnext-card-7"), nullptr);
    const int built = row->rebuilds();
    // The waiting announcement is delivered here. The row already drew that change when it was
    // made, so the count must stay where it was.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(row->rebuilds(), built);

    show.name = "Changed after";
    store->shows = std::vector<FollowedShow>{show};
    // The wait alone would accept two rebuilds for one change; the exact check after it rules that
    // out.
    ASSERT_TRUE(MainQueue::runUntil([&] { return row->rebuilds() > built; }, orlen::test::loopWaitCeiling));
    EXPECT_EQ(row->rebuilds(), built + 1);
}

// The day words go stale while the computer sleeps: the row redraws on waking.
TEST_F(UpNextRowTest, RebuildsWhenTheComputerWakes) {
    // The login service goes on the mock bus before make hands the row the bus address.
    bus.start("logind", "org.freedesktop.login1");
    make(false);
    const int before = row->rebuilds();
    // The signal's true means the computer is about to sleep and false that it has woken, so the
    // pair plays one full sleep.
    bus.emitPrepareForSleep(true);
    bus.emitPrepareForSleep(false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return row->rebuilds() > before; }, orlen::test::loopWaitCeiling));
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {


// Posters come from the image server the setting names, at w342; one that
// is missing or is no picture leaves the placeholder.
TEST_F(UpNextRowTest, PostersLoadAndFailuresKeepThePlaceholder) {
    test::FakeService images;
    // The picture is 342 by 513 and the box 150 by 225, both two to three, so the decoded size can
    // be checked exactly with no cropping or bars to allow for.
    images.route("/t/p/w342/good.png", test::FakeReply{200, {{"Content-Type", "image/png"}}, test::patternPNG(342, 513)});
    images.route("/t/p/w342/missing.png", test::FakeReply::withStatus(404));
    // This one answers 200, so the status alone does not tell that it is no picture.
    images.route("/t/p/w342/text.png", test::FakeReply{200, {{"Content-Type", "text/html"}}, "<html>no</html>"});
    // Set before the row and its shows exist, so the first posters asked for already go to the
    // fake server.
    defaults.set("orlen.tmdb.imageBase", images.origin());
    make(false);
    std::vector<FollowedShow> shows;
    for (auto [id, path] : {std::pair{1, "/good.png"}, std::pair{2, "/missing.png"}, std::pair{3, "/text.png"}}) {
        FollowedShow s;
        s.tmdbID = id;
        s.name = "Show " + std::to_string(id);
        s.channelID = "netflix";
        s.posterPath = path;
        s.addedAt = id;
        shows.push_back(s);
    }
    store->shows = shows;
    row->rebuild();
    // Looks the card up anew at each call, so the wait below works across a rebuild. It gives null
    // when the name is missing or belongs to another kind of widget.
    auto card = [&](int id) { return dynamic_cast<UpNextCard*>(named(*row, "upnext-card-" + std::to_string(id))); };
    ASSERT_TRUE(card(1) && card(2) && card(3));
    // The store's change rebuilds the row once more on the loop: the cards are looked up afresh.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return card(1) && card(1)->showsPoster() && images.count() >= 3 && artwork.pending() == 0; },
            orlen::test::loopWaitCeiling));
    EXPECT_FALSE(card(2)->showsPoster());
    EXPECT_FALSE(card(3)->showsPoster());
    EXPECT_NE(named(*card(2), "upnext-placeholder"), nullptr);
    // Decoded at the box's size in pixels.
    auto* picture = dynamic_cast<Gtk::Picture*>(named(*card(1), "upnext-poster-image"));
    ASSERT_NE(picture, nullptr);
    // At a scale factor of 2 the picture must be 300 by 450 pixels; at 1 it is 150 by 225.
    const int scale = card(1)->get_scale_factor();
    EXPECT_EQ(picture->get_paintable()->get_intrinsic_width(), 150 * scale);
    EXPECT_EQ(picture->get_paintable()->get_intrinsic_height(), 225 * scale);
    // A path without the leading slash that the others have gives no address at all.
    EXPECT_EQ(UpNextCard::posterURL(std::string("nothing"), TMDB::Endpoints::configured(defaults).image), std::nullopt);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// Flattens a menu to its labels in order. Sections are entered, submenus are not, so Watched on
// counts as one entry. An item's own label is tried first, so a section with a heading would give
// the heading in place of its rows.
std::vector<std::string> labels(const Glib::RefPtr<Gio::MenuModel>& model) {
    std::vector<std::string> out;
    for (int i = 0; i < model->get_n_items(); ++i) {
        if (auto value = model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING))
            out.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
        else if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION))
            for (auto& l : labels(section)) out.push_back(l);
    }
    return out;
}

// The show's menu: mark, "Watched on" with the show's hub channel ticked and
// no other hub, open, and "Stop following", which unfollows through the store.
TEST_F(UpNextRowTest, ShowMenuEntriesAndWatchedOnAHub) {
    const Channel* hub = nullptr;
    for (const auto& c : ChannelCatalog::builtin())
        if (c.parentID && !hub) hub = &c;
    ASSERT_NE(hub, nullptr);
    make(false);
    // The airings are dated from the same clock the row reads, so an offset of -1 has aired for
    // the row too.
    Shows at{time->wall(), LocalDays()};
    auto show = at.show(2, 4);
    show.channelID = hub->id;
    show.lastAiring = at.airing(2, 5, -1);
    store->shows = std::vector<FollowedShow>{show};
    row->rebuild();
    row->openShowMenu(show.tmdbID);
    ASSERT_NE(row->menu(), nullptr);
    auto model = row->menu()->get_menu_model();
    // The show stands at S2 E4 and E5 has aired, so E5 is the episode offered for marking.
    EXPECT_EQ(labels(model), (std::vector<std::string>{"Mark S2 E5 as watched", "Watched on", "Open " + hub->name,
                                                        "Stop following"}));
    // The index counts items of the outer model, not the flattened labels, so Watched on has to be
    // its second item and not sit inside a section.
    auto watchedOn = model->get_item_link(1, Gio::MenuModel::Link::SUBMENU);
    ASSERT_TRUE(watchedOn);
    int ticked = 0, hubs = 0;
    for (int i = 0; i < watchedOn->get_n_items(); ++i) {
        // Each entry's action target is a channel id, which is looked up in the catalog to tell
        // whether it is a hub.
        const std::string target = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(
                                watchedOn->get_item_attribute(i, Gio::MenuModel::Attribute::TARGET, Glib::VARIANT_TYPE_STRING))
                                .get();
        auto channel = ChannelCatalog::channel(target, defaults);
        ASSERT_TRUE(channel);
        if (channel->parentID) ++hubs;
        // The tick is an icon attribute. The empty variant type accepts a value of whichever type
        // it is stored in, since only its presence matters.
        if (watchedOn->get_item_attribute(i, Gio::MenuModel::Attribute::ICON, Glib::VariantType())) {
            ++ticked;
            EXPECT_EQ(target, hub->id);
        }
    }
    EXPECT_EQ(ticked, 1);
    EXPECT_EQ(hubs, 1);
    auto* stop = named(*row->menu(), "upnext-stop");
    ASSERT_NE(stop, nullptr) << "the destructive entry is drawn by the row";
}

// An offer's menu: "Not this one" takes the card away.
TEST_F(UpNextRowTest, NotThisOneRemovesTheOfferCard) {
    make(false);
    const FollowOffer offer{"netflix", "Some Show", "some show", "https://www.netflix.com/watch/1", 3};
    store->offers = std::vector<FollowOffer>{offer};
    row->rebuild();
    row->openOfferMenu(offer.id());
    ASSERT_NE(row->menu(), nullptr);
    EXPECT_EQ(labels(row->menu()->get_menu_model()), std::vector<std::string>{"Not this one"});
    // The action is run by name from the menu widget, as its entry would do. The call returns
    // false if no such action is found from there, so the assertion also covers the wiring.
    ASSERT_TRUE(row->menu()->activate_action("upnext.dismiss"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*row, "upnext-offer-" + offer.id()) == nullptr; },
        orlen::test::loopWaitCeiling));
    // The dismissal has to be recorded in the store's evidence too, not just the card removed.
    EXPECT_EQ(store->evidence().dismissed.size(), 1u);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// A long strip: the first screen of cards at once, every card over the next frames, in order.
TEST_F(UpNextRowTest, LongStripGrowsToEveryCardInOrder) {
    make(false);
    std::vector<FollowedShow> shows;
    for (int i = 1; i <= 40; ++i) {
        FollowedShow s;
        s.tmdbID = i;
        s.name = "Show " + std::to_string(i);
        s.channelID = "netflix";
        // addedAt falls from 99 for show 1 to 60 for show 40, so the latest added first gives the
        // ids in rising order.
        s.addedAt = 100 - i;
        shows.push_back(s);
    }
    store->shows = shows;
    row->rebuild();
    // The store's change rebuilds the row once more on the loop: the strip is looked up afresh.
    auto count = [&] {
        // Stays at 0 when there is no strip, so a wait that meets the row between two builds
        // simply goes on.
        int n = 0;
        if (auto* strip = named(*row, "upnext-strip"))
            for (auto* c = strip->get_first_child(); c; c = c->get_next_sibling()) ++n;
        return n;
    };
    // Checked before the loop runs again: the remaining cards need later frames, so a full 40 here
    // would mean the strip was filled in one go.
    EXPECT_LT(count(), 40);
    ASSERT_TRUE(MainQueue::runUntil([&] { return count() == 40; }, orlen::test::loopWaitCeiling));
    int expected = 1;
    for (auto* c = named(*row, "upnext-strip")->get_first_child(); c; c = c->get_next_sibling())
        EXPECT_EQ(std::string(c->get_name()), "upnext-card-" + std::to_string(expected++));
}

// The review pictures: light then dark, 1280 wide, each with every card of
// a long strip made and the offer after them; a picture that fails gives its
// status back and is not listed; a store with nothing to show draws nothing.
TEST_F(UpNextRowTest, SnapshotDrawsEveryCardLightThenDark) {
    // No row is made in the fixture's window; the snapshot builds its own views from the store.
    store = makeStore();
    std::vector<FollowedShow> shows;
    for (int i = 1; i <= 30; ++i) {
        FollowedShow s;
        s.tmdbID = i;
        s.name = "Show " + std::to_string(i);
        s.channelID = "netflix";
        s.addedAt = 100 - i;
        shows.push_back(s);
    }
    store->shows = shows;
    store->offers = std::vector<FollowOffer>{FollowOffer{"netflix", "Some Show", "some show", "https://www.netflix.com/watch/1", 3}};
    const auto folder = test::freshFolder("upnext-snapshot");
    // Holds copied names and not widget pointers, because the view is only lent to the writer and
    // may be gone once it returns.
    struct Drawn {
        int width;
        bool dark;
        std::string name;
        std::vector<std::string> strip;
        bool header;
    };
    std::vector<Drawn> drawn;
    int failWith = 0;
    // Takes the place of the picture writer: it notes what the view holds at the moment of the
    // call and writes no file. failWith is held by reference, so the later run can turn the dark
    // picture into a failure while the light one still succeeds.
    auto writer = [&](Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                      const std::string& name, double) {
        EXPECT_EQ(dir, folder);
        Drawn d{width, dark, name, {}, named(view, "upnext-header") != nullptr};
        if (auto* strip = named(view, "upnext-strip"))
            for (auto* c = strip->get_first_child(); c; c = c->get_next_sibling()) d.strip.push_back(c->get_name());
        drawn.push_back(std::move(d));
        return dark ? failWith : 0;
    };
    const UpNextSnapshot::Sources sources{*store, defaults, artwork, time->wall()};
    std::ostringstream out, err;
    EXPECT_EQ(UpNextSnapshot::write(folder, sources, writer, out, err), 0) << err.str();
    // Thirty cards and one offer make 31 names. The strip must be complete when the writer is
    // called, unlike the row on screen, which fills over several frames.
    std::vector<std::string> expected;
    for (int i = 1; i <= 30; ++i) expected.push_back("upnext-card-" + std::to_string(i));
    expected.push_back("upnext-offer-netflix|some show");
    ASSERT_EQ(drawn.size(), 2u);
    for (const auto& [d, dark] : {std::pair{drawn[0], false}, std::pair{drawn[1], true}}) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.name, dark ? "upnext-row-dark" : "upnext-row-light");
        EXPECT_EQ(d.dark, dark);
        EXPECT_EQ(d.width, 1280);
        EXPECT_TRUE(d.header);
        EXPECT_EQ(d.strip, expected);
    }
    // Success prints one full path to a line, in the order drawn.
    EXPECT_EQ(out.str(), (folder / "upnext-row-light.png").string() + "\n" + (folder / "upnext-row-dark.png").string() + "\n");

    // Emptied so that the size checked below counts this run only.
    drawn.clear();
    failWith = 3;
    std::ostringstream failedOut, failedErr;
    // The writer's 3 comes back unchanged. The dark picture is second, so both views were drawn,
    // yet only the light path is listed.
    EXPECT_EQ(UpNextSnapshot::write(folder, sources, writer, failedOut, failedErr), 3);
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_EQ(failedOut.str(), (folder / "upnext-row-light.png").string() + "\n");

    drawn.clear();
    store->shows = std::vector<FollowedShow>{};
    store->offers = std::vector<FollowOffer>{};
    std::ostringstream emptyOut, emptyErr;
    // An empty store has its own status, 2, given before the writer is called, and the reason goes
    // to the error stream while the list of paths stays empty.
    EXPECT_EQ(UpNextSnapshot::write(folder, sources, writer, emptyOut, emptyErr), 2);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(emptyOut.str(), "");
    EXPECT_NE(emptyErr.str().find("nothing to draw"), std::string::npos);
}

}  // namespace
}  // namespace orlen
