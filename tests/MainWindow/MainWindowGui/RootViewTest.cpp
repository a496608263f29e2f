#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/ChannelsHome.hpp"
#include "Rail/RailSettings.hpp"
#include "Shell/ShellSettings.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "MainWindow/ChannelPages.hpp"
#include "MainWindow/ChannelScreen.hpp"
#include "MainWindow/ChannelsView.hpp"
#include "Home/ServicePicker.hpp"
#include "Home/HomeRun.hpp"
#include "MainWindow/HomeGridScreens.hpp"
#include "MainWindowVerify/MainWindowVerify.hpp"
#include "MainWindow/RootView.hpp"
#include "MainWindow/SlideFade.hpp"
#include "MainWindow/WindowFullscreenObserver.hpp"
#include "support/TestApplication.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/AppObjects.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "Shell/Scenes.hpp"
#include "Shell/Television.hpp"
#include "Shell/WindowMemory.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

test::WmDisplay& display() { return test::WmDisplay::shared(); }

// Pictures for a person to look at: ORLEN_TEST_SHOTS names a folder.
void widgetShot(Gtk::Widget& widget, const std::string& name) {
    const char* folder = std::getenv("ORLEN_TEST_SHOTS");
    fs::path dir = folder ? fs::path(folder) : test::root() / "shots";
    fs::create_directories(dir);
    EXPECT_TRUE(test::waitFrames(widget.gobj(), 3));
    auto failure = qx::QXRender::png(dir / (name + ".png"), widget);
    EXPECT_FALSE(failure) << *failure;
}

// A page pool of the test's own: one page widget per channel, built once and
// kept (with its own reference) for the whole test, like the real pool.
struct FakePool : ChannelPages {
    ChannelPages& pages = *this;
    std::map<std::string, GtkWidget*> made;
    std::map<std::string, int> builds;
    int updates = 0;
    int reloads = 0;
    std::vector<std::string> scripts;
    std::set<std::string> unprotected;

    Shown page(const Channel& c, ChannelState&) override {
        auto& w = made[c.id];
        if (!w) {
            ++builds[c.id];
            w = gtk_label_new(("page of " + c.name).c_str());
            gtk_widget_add_css_class(w, "fake-page");
            g_object_ref_sink(w);
        }
        return Shown{w, [this] { ++updates; }};
    }
    void reloadCurrent() override { ++reloads; }
    void evaluateInCurrent(const std::string& script) override { scripts.push_back(script); }
    std::optional<std::string> currentURL() override { return std::nullopt; }
    bool protectedVideoUnavailable(const std::string& id) override { return unprotected.count(id) > 0; }
    ~FakePool() override {
        for (auto& [id, w] : made) {
            if (gtk_widget_get_parent(w)) gtk_widget_unparent(w);
            g_object_unref(w);
        }
    }
};

// Television mode as the test sets it; counts its readings.
struct FakeTelevision : Television {
    bool on = false;
    bool inPlace = false;
    mutable int readings = 0;
    std::vector<bool> exits;  // keepPage of each exit
    bool active() const override {
        ++readings;
        return on;
    }
    bool inPlaceActive() const override { return inPlace; }
    void enterInPlace(GtkWindow*) override { inPlace = true; }
    void exitInPlace(GtkWindow*, bool keepPage) override {
        exits.push_back(keepPage);
        inPlace = false;
    }
};

// The panes the test gives the root view: each one made by the test's own
// function, none where it gives none.
// Counts the window restores the root view asks for.
struct CountingRestore : WindowRestore {
    explicit CountingRestore(int& count) : count(count) {}
    void restoreWindow() override { ++count; }
    int& count;
};

struct TestPanes : RootPanes {
    std::function<Gtk::Widget*(const SidebarFlags&, const Palette&)> makeSidebar;
    std::function<Gtk::Widget*(const Palette&)> makeTopTabs, makeTopShelfHome;
    std::function<Gtk::Widget*()> makeAttention, makeProbeHost;
    Gtk::Widget* sidebar(const SidebarFlags& flags, const Palette& p) override {
        return makeSidebar ? makeSidebar(flags, p) : nullptr;
    }
    Gtk::Widget* topTabs(const Palette& p) override { return makeTopTabs ? makeTopTabs(p) : nullptr; }
    Gtk::Widget* topShelfHome(const Palette& p) override { return makeTopShelfHome ? makeTopShelfHome(p) : nullptr; }
    Gtk::Widget* library(bool) override { return nullptr; }
    Gtk::Widget* statusBar() override { return nullptr; }
    Gtk::Widget* playerOverlay() override { return nullptr; }
    Gtk::Widget* probeHost() override { return makeProbeHost ? makeProbeHost() : nullptr; }
    Gtk::Widget* attention() override { return makeAttention ? makeAttention() : nullptr; }
    void scheduleVerificationHooks(RootView&) override {}
};

// The home grid, or the test's own home screen when it gives one.
struct TestScreens : HomeGridScreens {
    using HomeGridScreens::HomeGridScreens;
    std::function<Made()> makeHome;
    Made home(ChannelState& state, const Palette& palette, WindowFacts& facts) override {
        return makeHome ? makeHome() : HomeGridScreens::home(state, palette, facts);
    }
};

Channel channel(const std::string& id) {
    for (auto& c : ChannelCatalog::builtin())
        if (c.id == id) return c;
    ADD_FAILURE() << "no channel " << id;
    return {};
}

void installPageStyle() {
    static bool done = false;
    if (done) return;
    done = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".fake-page { background-color: #2a7a4a; color: #ffffff; font-size: 28pt; }"
                        ".fake-sidebar { background-color: #3a3f58; color: #ffffff; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
        installPageStyle();
        folder = test::freshFolder("root");
        defaults = std::make_unique<Defaults>("root", folder, Defaults::Mode::Memory);
        state = std::make_unique<ChannelState>(std::nullopt, *defaults);
        rail = std::make_unique<RailState>(*defaults, notifications, RailState::Overrides{}, railFocus, time);
        appearance = std::make_unique<FakeAppearance>();
        panes.makeSidebar = [this](const SidebarFlags& flags, const Palette&) -> Gtk::Widget* {
            ++sidebarsMade;
            lastSidebar = flags;
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
            box->set_size_request(flags.compact ? 64 : 220, -1);
            box->add_css_class("fake-sidebar");
            box->append(*Gtk::make_managed<Gtk::Label>(flags.floating ? "floating sidebar" : "sidebar"));
            return box;
        };
    }
    void TearDown() override {
        if (window) {
            window->unset_child();
            delete window;
        }
        test::drainMainLoop();
    }

    RootView& show(const MainWindowVerify& verify = {}) {
        RootView::Options options;
        options.forcedNav = verify.nav;
        options.restoresWindow = verify.restoresWindow;
        options.refreshPresence = [this] { ++presenceRefreshes; };
        window = new Gtk::Window();
        window->set_title("OrlenRootTest");
            windowID.clear();
        window->set_default_size(1180, 760);
        qx::QXEnvironment::setAppearance(*window, *appearance);
        root = Gtk::make_managed<RootView>(*state, *rail,
                                           RootServices{pool, screens, panes, tv, attention, notifications, objects, restore},
                                           *defaults, time, options);
        window->set_child(*root);
        window->present();
        // The window manager has taken the window on when it gives it the focus; a full-screen
        // request before that can go unheard.
        EXPECT_TRUE(MainQueue::runUntil(
            [this] { return root->get_width() > 0 && root->observer().attached() && window->is_active(); },
            test::waitCeiling));
        settle();
        return *root;
    }
    // The view has taken in what just changed: the window has drawn twice since.
    void settle() { EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()))); }
    bool fullscreen(bool on) {
        if (on) window->fullscreen();
        else window->unfullscreen();
        bool ok = MainQueue::runUntil([&] { return window->is_fullscreen() == on && root->facts().fullscreen.get() == on; },
                                      test::waitCeiling);
        settle();
        return ok;
    }
    // The pointer to a point of the window's content.
    void pointer(int x, int y) {
        if (windowID.empty()) {
            auto found = display().xdotool("search --name ^OrlenRootTest$");
            windowID = found.out.substr(0, found.out.find('\n'));
        }
        ASSERT_FALSE(windowID.empty());
        display().xdotool("mousemove --window " + windowID + " " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }
    // Where `w` lies in the window.
    graphene_rect_t bounds(Gtk::Widget& w) {
        graphene_rect_t r;
        EXPECT_TRUE(gtk_widget_compute_bounds(w.gobj(), GTK_WIDGET(root->gobj()), &r));
        return r;
    }

    fs::path folder;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<ChannelState> state;
    // The view's notices (television mode, in-place full screen) and the sidebar's.
    NotificationCenter notifications;
    std::unique_ptr<RailState> rail;
    std::unique_ptr<FakeAppearance> appearance;
    // The channel objects the home grid and the channel screen read.
    Defaults keys{"root-keys", test::freshFolder("keys"), Defaults::Mode::Memory};
    test::AppObjects objects{keys, test::freshFolder("root-objects")};
    RailFocus railFocus;
    FakePool pool;
    TestPanes panes;
    HomeRun homeRun;  // nothing asked of the homes
    TestScreens screens{HomeGridScreens::Parts{objects.presence, railFocus, objects.shortcuts, keys}, homeRun};
    FakeTelevision tv;
    AttentionRequests attention;
    // The bar's hide, the window memory's delay and the sidebar's linger.
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>(0, 0);
    Gtk::Window* window = nullptr;
    RootView* root = nullptr;
    bool& television = tv.on;
    std::string windowID;
    int restores = 0, presenceRefreshes = 0, sidebarsMade = 0;
    CountingRestore restore{restores};
    SidebarFlags lastSidebar;
};

TEST_F(RootViewTest, LaunchShowsTheChannelsSurfaceAndOpensAChannelUnderTheBar) {
    auto& r = show();
    EXPECT_EQ(window->get_width(), 1180);
    EXPECT_EQ(window->get_height(), 760);
    EXPECT_EQ(r.navStyle(), NavStyle::rail);
    EXPECT_EQ(r.channelsView().screen(), ChannelsView::Screen::home);
    EXPECT_TRUE(r.channelsView().get_mapped());
    ASSERT_NE(r.sidebar(), nullptr);
    EXPECT_TRUE(r.facts().hasRail.get());
    EXPECT_EQ(r.appearances(), 1);
    EXPECT_EQ(presenceRefreshes, 1);
    // The window memory is restored once, 0.4 s after the view came on screen.
    EXPECT_TRUE(r.restoreQueued());
    time->advance(RootView::restoreDelay - 0.01);
    EXPECT_EQ(restores, 0);
    time->advance(0.01);
    EXPECT_EQ(restores, 1);
    time->advance(10);
    EXPECT_EQ(restores, 1);
    // The library's call for attention opens the sheet over the window.
    panes.makeAttention = [] { return Gtk::make_managed<Gtk::Label>("A library needs you"); };
    attention.request();
    EXPECT_TRUE(r.attentionShown());
    widgetShot(r, "root-home-light");

    state->open(channel("netflix"));
    settle();
    auto* screen = r.channelsView().channelScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(pool.builds["netflix"], 1);
    EXPECT_TRUE(screen->dockedBar().get_visible());
    EXPECT_FALSE(screen->hotZone().get_visible());
    GtkWidget* page = pool.made["netflix"];
    EXPECT_EQ(gtk_widget_get_parent(page), GTK_WIDGET(screen->pageHost().gobj()));
    EXPECT_TRUE(gtk_widget_get_mapped(page));
    // The page starts below the docked bar and its divider.
    auto bar = bounds(screen->dockedBar());
    graphene_rect_t pageBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(page, GTK_WIDGET(screen->gobj()), &pageBounds));
    EXPECT_GE(pageBounds.origin.y, bar.size.height + 1 - 0.5);
    EXPECT_GT(bar.size.height, 20);
    EXPECT_EQ(screen->homeButton(0).get_tooltip_text(), "");  // asked for when shown, not stored
    widgetShot(r, "root-channel-light");

    appearance->set({.colorScheme = ColorScheme::dark});
    settle();
    EXPECT_TRUE(r.channelsView().dark());
    EXPECT_TRUE(r.has_css_class("orlen-dark"));
    widgetShot(r, "root-channel-dark");
}

// The toolkit would give a new window's focus to its first focusable widget,
// the sidebar's search field; after the launch no field holds it, so the
// arrows, Return and the app chords reach the key path at once.
TEST_F(RootViewTest, LaunchFocusIsTheChannelsSurfaceNotTheSidebarsSearchField) {
    Gtk::Entry* search = nullptr;
    panes.makeSidebar = [&search](const SidebarFlags&, const Palette&) -> Gtk::Widget* {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        box->set_size_request(220, -1);
        search = Gtk::make_managed<Gtk::Entry>();
        search->set_placeholder_text("Search all libraries");
        box->append(*search);
        return box;
    };
    show();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(MainQueue::runUntil([&] { return window->get_focus() == nullptr; }, test::waitCeiling))
        << "the search field kept the launch focus";
    // A later click in the field still gives it the focus.
    search->grab_focus();
    EXPECT_TRUE(window->get_focus() && window->get_focus()->is_ancestor(*search));
}

TEST_F(RootViewTest, TheProbeHostIsInTheShownWindowAndTakesNoRoom) {
    Gtk::Box* host = nullptr;
    panes.makeProbeHost = [&host] {
        host = Gtk::make_managed<Gtk::Box>();
        host->set_halign(Gtk::Align::START);
        host->set_valign(Gtk::Align::START);
        return host;
    };
    show();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(MainQueue::runUntil([&] { return host->get_mapped(); }, test::waitCeiling));
    EXPECT_EQ(host->get_root(), window->get_root());
    EXPECT_EQ(host->get_width(), 0);
    EXPECT_EQ(host->get_height(), 0);
    EXPECT_EQ(window->get_width(), 1180);
}

TEST_F(RootViewTest, FullScreenChannelTradesTheBarForThePill) {
    defaults->set(RailSettings::sidebarMode.key(), "always");  // pinned: a pick leaves it open
    rail = std::make_unique<RailState>(*defaults, notifications, RailState::Overrides{}, railFocus, time);
    auto& r = show();
    time->advance(RootView::restoreDelay);  // the window memory's turn is over
    state->open(channel("youtube"));
    settle();
    ASSERT_TRUE(fullscreen(true));
    auto* screen = r.channelsView().channelScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->fullscreen());
    EXPECT_FALSE(screen->dockedBar().get_visible());
    EXPECT_FALSE(screen->divider().get_visible());
    EXPECT_TRUE(screen->hotZone().get_visible());
    EXPECT_EQ(screen->hotZone().get_height(), ChannelScreen::hotZoneHeight);
    // The sidebar leaves the layout; the 6-point strip takes the left edge.
    EXPECT_EQ(r.sidebar(), nullptr);
    EXPECT_FALSE(r.facts().hasRail.get());
    EXPECT_TRUE(r.edgeStrip().get_visible());
    EXPECT_EQ(r.edgeStrip().get_width(), 6);
    EXPECT_EQ(bounds(r.edgeStrip()).origin.x, 0);
    // The page fills the screen.
    graphene_rect_t page;
    ASSERT_TRUE(gtk_widget_compute_bounds(pool.made["youtube"], GTK_WIDGET(root->gobj()), &page));
    EXPECT_EQ(page.origin.y, 0);
    EXPECT_EQ(int(page.size.width), window->get_width());
    EXPECT_EQ(int(page.size.height), window->get_height());
    EXPECT_FALSE(screen->reveal().revealed());
    widgetShot(r, "fullscreen-no-pill");

    // The top edge brings the pill.
    pointer(900, 300);
    pointer(900, 2);
    EXPECT_TRUE(screen->reveal().revealed());
    EXPECT_TRUE(MainQueue::runUntil([&] { return !screen->pillRow().animating(); }, test::waitCeiling));
    EXPECT_EQ(screen->pillRow().progress(), 1);
    auto pill = bounds(screen->pill());
    EXPECT_EQ(pill.origin.y, ChannelScreen::pillTop);
    EXPECT_NEAR(pill.origin.x + pill.size.width / 2, window->get_width() / 2.0, 1);
    EXPECT_EQ(time->nextDue().value_or(-1), 3.0);
    widgetShot(r, "fullscreen-pill");

    // Resting on the pill row (far right of the pill, same band) holds it.
    pointer(1700, 20);
    EXPECT_FALSE(screen->reveal().hidePending());
    time->advance(10);
    EXPECT_TRUE(screen->reveal().revealed());
    // Leaving the band hides it 3 s later.
    pointer(900, 500);
    EXPECT_EQ(time->nextDue().value_or(-1), 3.0);
    time->advance(2.9);
    EXPECT_TRUE(screen->reveal().revealed());
    time->advance(0.1);
    EXPECT_FALSE(screen->reveal().revealed());
    EXPECT_TRUE(MainQueue::runUntil([&] { return !screen->pillRow().animating(); }, test::waitCeiling));
    EXPECT_EQ(screen->pillRow().progress(), 0);

    // The strip at the left edge floats the sidebar, inset 14, rounded.
    pointer(2, 500);
    EXPECT_TRUE(rail->hovering.get());
    EXPECT_TRUE(MainQueue::runUntil([&] { return !r.floatingSidebar().animating(); }, test::waitCeiling));
    ASSERT_NE(r.floatingSidebar().child(), nullptr);
    EXPECT_TRUE(lastSidebar.floating);
    EXPECT_TRUE(lastSidebar.rounded);
    auto* frame = r.floatingSidebar().child();
    ASSERT_NE(frame->get_first_child(), nullptr);
    auto inner = bounds(*frame->get_first_child());
    EXPECT_EQ(inner.origin.x, 14);
    EXPECT_EQ(inner.origin.y, 14);
    widgetShot(r, "fullscreen-floating-sidebar");
    // Leaving it hides it after the 0.7 s linger.
    pointer(30, 500);
    pointer(1200, 500);
    EXPECT_TRUE(rail->hovering.get());
    time->advance(0.69);
    EXPECT_TRUE(rail->hovering.get());
    time->advance(0.01);
    EXPECT_FALSE(rail->hovering.get());

    // With reduced motion the pill is there at once.
    appearance->set({.reduceMotion = true});
    settle();
    screen->reveal().reveal();
    EXPECT_FALSE(screen->pillRow().animating());
    EXPECT_EQ(screen->pillRow().progress(), 1);

    // Leaving full screen brings the docked bar and the sidebar back.
    ASSERT_TRUE(fullscreen(false));
    EXPECT_TRUE(screen->dockedBar().get_visible());
    EXPECT_FALSE(screen->hotZone().get_visible());
    EXPECT_NE(r.sidebar(), nullptr);
    EXPECT_TRUE(r.facts().hasRail.get());
}

TEST_F(RootViewTest, AnotherChannelGetsItsOwnPageAndAWarmOneMovesWithoutARebuild) {
    auto& r = show();
    state->open(channel("netflix"));
    settle();
    auto* first = r.channelsView().channelScreen();
    ASSERT_NE(first, nullptr);
    GtkWidget* netflix = pool.made["netflix"];

    state->open(channel("youtube"));
    settle();
    auto* second = r.channelsView().channelScreen();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->channel().id, "youtube");
    GtkWidget* youtube = pool.made["youtube"];
    EXPECT_NE(youtube, netflix);
    EXPECT_EQ(gtk_widget_get_parent(youtube), GTK_WIDGET(second->pageHost().gobj()));
    // The first page left the screen but lives on in the pool.
    EXPECT_EQ(gtk_widget_get_parent(netflix), nullptr);
    EXPECT_TRUE(G_IS_OBJECT(netflix));

    // Back to the warm channel: the same page, not built again.
    state->open(channel("netflix"));
    settle();
    EXPECT_EQ(pool.builds["netflix"], 1);
    EXPECT_EQ(gtk_widget_get_parent(netflix), GTK_WIDGET(r.channelsView().channelScreen()->pageHost().gobj()));

    // A page still held by some other container is taken out of it first.
    auto* holder = Gtk::make_managed<Gtk::Box>();
    PageHost::detach(youtube);
    gtk_box_append(holder->gobj(), youtube);
    PageHost host;
    host.show(youtube);
    EXPECT_EQ(gtk_widget_get_parent(youtube), GTK_WIDGET(host.gobj()));
    EXPECT_EQ(holder->get_first_child(), nullptr);
    host.release();
    EXPECT_EQ(gtk_widget_get_parent(youtube), nullptr);

    // The screen follows the state for its page.
    int before = pool.updates;
    state->lastEvent = "Speed 1.5x";
    settle();
    EXPECT_GT(pool.updates, before);
    EXPECT_TRUE(r.channelsView().channelScreen()->notice(0).get_reveal_child());
    r.channelsView().channelScreen()->reloadButton(0).activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return pool.reloads == 1; }, test::waitCeiling));
    settle();
    EXPECT_EQ(pool.reloads, 1);
}

TEST_F(RootViewTest, LeavingTheGridAndComingBackStartsItAfresh) {
    int homes = 0;
    std::vector<Gtk::Widget*> made;
    screens.makeHome = [&] {
        ++homes;
        auto* grid = Gtk::make_managed<Gtk::Label>("grid");
        made.push_back(grid);
        return ChannelScreens::Made{grid, {}};
    };
    auto& r = show();
    EXPECT_EQ(homes, 1);
    Gtk::Widget* firstGrid = r.channelsView().shown();
    EXPECT_EQ(firstGrid, made.back());
    bool firstGone = false;
    firstGrid->signal_destroy().connect([&] { firstGone = true; });

    // Changes that keep the grid keep it.
    state->cursor = std::string("netflix");
    settle();
    EXPECT_EQ(homes, 1);

    state->open(channel("netflix"));
    settle();
    EXPECT_TRUE(firstGone);  // its hover and picker state went with it
    state->home();
    settle();
    EXPECT_EQ(homes, 2);
    EXPECT_NE(r.channelsView().shown(), firstGrid);

    // History and Coming Soon follow their precedence under an open channel.
    state->showingHistory = true;
    state->showingComingSoon = true;
    settle();
    EXPECT_EQ(r.channelsView().screen(), ChannelsView::Screen::comingSoon);
    state->open(channel("netflix"));
    state->showingHistory = true;
    state->showingComingSoon = true;
    settle();
    EXPECT_EQ(r.channelsView().screen(), ChannelsView::Screen::channel);
    state->active = std::nullopt;
    settle();
    EXPECT_EQ(r.channelsView().screen(), ChannelsView::Screen::comingSoon);
    state->showingComingSoon = false;
    settle();
    EXPECT_EQ(r.channelsView().screen(), ChannelsView::Screen::history);
}

// "Add a service" from a sidebar opens the same sheet the home's button
// does: one at a time, the home told when it closes, and a sheet the sidebar
// asked for stays when the home screen is made again.
TEST_F(RootViewTest, TheSidebarsServicePickerIsTheHomesOne) {
    auto& r = show();
    auto* home = dynamic_cast<ChannelsHome*>(r.channelsView().shown());
    ASSERT_NE(home, nullptr);
    screens.presentPicker(*state, home->presence(), home->palette(), window);
    ServicePicker* sheet = screens.picker();
    ASSERT_NE(sheet, nullptr);
    g_signal_emit_by_name(home->addButton().gobj(), "clicked");
    EXPECT_EQ(screens.picker(), sheet) << "one sheet at a time";
    EXPECT_TRUE(home->showPicker());
    g_signal_emit_by_name(sheet->doneButton().gobj(), "clicked");
    ASSERT_TRUE(MainQueue::runUntil([&] { return screens.picker() == nullptr; }, test::waitCeiling));
    EXPECT_FALSE(home->showPicker()) << "the home hears the sheet close";

    screens.presentPicker(*state, home->presence(), home->palette(), window);
    ASSERT_NE(screens.picker(), nullptr);
    state->open(channel("netflix"));
    settle();
    state->home();
    settle();
    EXPECT_NE(screens.picker(), nullptr) << "a sidebar's sheet outlives the home screen";
    g_signal_emit_by_name(screens.picker()->doneButton().gobj(), "clicked");
    EXPECT_TRUE(MainQueue::runUntil([&] { return screens.picker() == nullptr; }, test::waitCeiling));
}

// Two main windows in one process, each over the objects its own composition
// made: the remote's walk in one sidebar hides only that window's grid
// cursor, a pick in one ends only its own walk, and the service picker one
// home asks for is that window's alone.
TEST_F(RootViewTest, TwoRootViewsKeepTheirStateApart) {
    auto& first = show();
    Defaults otherDefaults{"root-other", test::freshFolder("root-other"), Defaults::Mode::Memory};
    ChannelState otherState({}, otherDefaults);
    NotificationCenter otherNotifications;
    RailFocus otherFocus;
    RailState otherRail(otherDefaults, otherNotifications, {}, otherFocus, time);
    test::AppObjects otherObjects{otherDefaults, test::freshFolder("root-other-objects")};
    ChannelPresence& otherPresence = otherObjects.presence;
    FakePool otherPool;
    TestPanes otherPanes;
    TestScreens otherScreens{HomeGridScreens::Parts{otherPresence, otherFocus, otherObjects.shortcuts, otherDefaults},
                             homeRun};
    FakeTelevision otherTv;
    AttentionRequests otherAttention;
    int otherRestores = 0;
    CountingRestore otherRestore{otherRestores};
    RootView::Options options;
    options.refreshPresence = [&otherPresence] { otherPresence.refresh(); };
    Gtk::Window otherWindow;
    otherWindow.set_default_size(900, 600);
    auto* second = Gtk::make_managed<RootView>(
        otherState, otherRail, RootServices{otherPool, otherScreens, otherPanes, otherTv, otherAttention, otherNotifications, otherObjects,
                     otherRestore},
        otherDefaults, time, options);
    otherWindow.set_child(*second);
    otherWindow.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return second->get_width() > 0; }, test::waitCeiling));
    auto* home = dynamic_cast<ChannelsHome*>(first.channelsView().shown());
    auto* otherHome = dynamic_cast<ChannelsHome*>(second->channelsView().shown());
    ASSERT_NE(home, nullptr);
    ASSERT_NE(otherHome, nullptr);

    state->cursor = std::string("netflix");
    otherState.cursor = std::string("youtube");
    railFocus.key = std::string("ch:hbo");
    EXPECT_EQ(home->focusCursor(), std::nullopt) << "the walk in this window's sidebar holds the focus";
    EXPECT_EQ(otherHome->focusCursor(), std::optional<std::string>("youtube")) << "the other window's grid keeps it";
    otherFocus.key = std::string("ch:crunchyroll");
    rail->notePick();
    EXPECT_FALSE(railFocus.key.get());
    EXPECT_EQ(otherFocus.key.get(), std::optional<std::string>("ch:crunchyroll"));
    EXPECT_EQ(home->focusCursor(), std::optional<std::string>("netflix"));
    EXPECT_EQ(otherHome->focusCursor(), std::nullopt);

    g_signal_emit_by_name(otherHome->addButton().gobj(), "clicked");
    ASSERT_NE(otherScreens.picker(), nullptr);
    EXPECT_EQ(screens.picker(), nullptr);
    EXPECT_TRUE(otherHome->showPicker());
    EXPECT_FALSE(home->showPicker());
    g_signal_emit_by_name(otherScreens.picker()->doneButton().gobj(), "clicked");
    EXPECT_TRUE(MainQueue::runUntil([&] { return otherScreens.picker() == nullptr; }, test::waitCeiling));
    EXPECT_FALSE(otherHome->showPicker());

    otherWindow.unset_child();
    test::drainMainLoop();
}

TEST_F(RootViewTest, TheHomeGridStartsAfreshAndHearsTheWindowFacts) {
    auto& r = show();
    auto* home = dynamic_cast<ChannelsHome*>(r.channelsView().shown());
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->hasRail());
    EXPECT_FALSE(home->television());
    home->pointerEntered("netflix");
    ASSERT_TRUE(home->hovered().has_value());
    // The picker comes up as a window of its own: the pointer may leave the
    // tile for it, so the hover is read before.
    g_signal_emit_by_name(home->addButton().gobj(), "clicked");
    ASSERT_TRUE(home->showPicker());

    television = true;
    notifications.post(WindowFullscreenObserver::televisionChanged);
    settle();
    EXPECT_TRUE(home->television());  // told in place, not made again
    EXPECT_EQ(r.channelsView().shown(), home);

    state->open(channel("netflix"));
    settle();
    state->home();
    settle();
    auto* again = dynamic_cast<ChannelsHome*>(r.channelsView().shown());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->hovered().has_value());
    EXPECT_FALSE(again->showPicker());
    EXPECT_TRUE(again->television());

    // Another colour scheme reaches the grid in place.
    appearance->set({.colorScheme = ColorScheme::dark});
    settle();
    EXPECT_EQ(r.channelsView().shown(), again);
    widgetShot(r, "home-dark-television");
}

TEST_F(RootViewTest, ContentGoesWhileThePillMoves) {
    auto& r = show();
    state->open(channel("netflix"));
    settle();
    ASSERT_TRUE(fullscreen(true));
    auto* screen = r.channelsView().channelScreen();
    ASSERT_NE(screen, nullptr);
    screen->reveal().reveal();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 1));
    ASSERT_TRUE(screen->pillRow().animating());
    // The window's content made again mid-spring: nothing of the old view runs on.
    window->unset_child();
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 5));
    window->set_child(*Gtk::make_managed<Gtk::Label>("again"));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    root = nullptr;
}

TEST_F(RootViewTest, PickAndHomeDriveTheSidebar) {
    defaults->set(RailSettings::sidebarMode.key(), "autohide");
    rail = std::make_unique<RailState>(*defaults, notifications, RailState::Overrides{}, railFocus, time);
    auto& r = show();
    (void)r;
    EXPECT_TRUE(rail->collapsed.get());
    rail->collapsed = false;
    settle();
    state->open(channel("netflix"));  // a pick closes an unpinned sidebar
    settle();
    EXPECT_TRUE(rail->collapsed.get());
    rail->collapsed = false;
    rail->hovering = true;
    state->home();  // home in "autohide" closes it and drops the hover
    settle();
    EXPECT_TRUE(rail->collapsed.get());
    EXPECT_FALSE(rail->hovering.get());
}

TEST_F(RootViewTest, NavigationStylesAndVerificationLaunches) {
    panes.makeTopTabs = [](const Palette&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("tabs"); };
    int shelves = 0;
    panes.makeTopShelfHome = [&](const Palette&) -> Gtk::Widget* {
        ++shelves;
        return Gtk::make_managed<Gtk::Label>("shelf");
    };
    defaults->set(ShellSettings::navStyle.key(), "shelf");
    auto& r = show(MainWindowVerify::read({{"ORLEN_VERIFY_NAV", "Tabs"}}));
    EXPECT_EQ(r.navStyle(), NavStyle::rail);
    EXPECT_EQ(restores, 0);
    EXPECT_FALSE(r.restoreQueued());
    EXPECT_EQ(shelves, 0);
    delete window;
    window = nullptr;

    auto& shelf = show();
    EXPECT_EQ(shelf.navStyle(), NavStyle::shelf);
    EXPECT_EQ(shelves, 1);
    EXPECT_EQ(shelf.sidebar(), nullptr);
    state->open(channel("netflix"));
    settle();
    EXPECT_EQ(shelf.layout().surface, RootLayout::Surface::channels);
    EXPECT_TRUE(shelf.channelsView().get_mapped());
    state->showingChannels = false;
    settle();
    EXPECT_TRUE(shelf.layout().shelfHomeButton);
    widgetShot(shelf, "shelf-library");
    // The preference changing while shown switches the style.
    defaults->set(ShellSettings::navStyle.key(), "tabs");
    settle();
    EXPECT_EQ(shelf.navStyle(), NavStyle::tabs);
    EXPECT_TRUE(shelf.layout().tabsShown);
}

TEST_F(RootViewTest, ObserverConnectionsEndWithTheirView) {
    defaults->set(RailSettings::sidebarMode.key(), "always");
    rail = std::make_unique<RailState>(*defaults, notifications, RailState::Overrides{}, railFocus, time);
    auto& first = show();
    (void)first;
    television = true;
    notifications.post(WindowFullscreenObserver::televisionChanged);
    EXPECT_TRUE(MainQueue::runUntil([&] { return root->facts().television.get(); }, test::waitCeiling));
    EXPECT_TRUE(root->facts().orlenFullscreen());
    // Television mode without full screen keeps the sidebar; the strip joins it.
    state->open(channel("netflix"));
    settle();
    EXPECT_NE(root->sidebar(), nullptr);
    EXPECT_TRUE(root->edgeStrip().get_visible());
    EXPECT_FALSE(root->facts().hasRail.get());
    EXPECT_TRUE(root->channelsView().channelScreen()->fullscreen());

    // The window's content made again: the old view is gone, and neither the
    // notifications nor the window's full screen reach it.
    window->unset_child();
    EXPECT_TRUE(test::drainMainLoop());
    int oldReadings = tv.readings;
    pool.scripts.clear();
    WindowFacts facts;
    FakeTelevision secondTv;
    secondTv.on = television;
    auto* second = Gtk::make_managed<WindowFullscreenObserver>(facts, secondTv, notifications);
    window->set_child(*second);
    EXPECT_TRUE(MainQueue::runUntil([&] { return second->attached(); }, test::waitCeiling));
    EXPECT_EQ(secondTv.readings, 1);
    notifications.post(WindowFullscreenObserver::televisionChanged);
    EXPECT_TRUE(MainQueue::runUntil([&] { return secondTv.readings == 2; }, test::waitCeiling));
    EXPECT_EQ(tv.readings, oldReadings);  // the gone view heard nothing
    window->fullscreen();
    EXPECT_TRUE(MainQueue::runUntil([&] { return facts.fullscreen.get(); }, test::waitCeiling));
    EXPECT_TRUE(facts.fullscreen.get());
    // In-place full screen counts as full screen.
    window->unfullscreen();
    EXPECT_TRUE(MainQueue::runUntil([&] { return !facts.fullscreen.get(); }, test::waitCeiling));
    secondTv.inPlace = true;
    notifications.post(WindowFullscreenObserver::inPlaceChanged);
    EXPECT_TRUE(MainQueue::runUntil([&] { return facts.fullscreen.get(); }, test::waitCeiling));
}

TEST_F(RootViewTest, BarItems) {
    auto& r = show();
    Channel c = channel("netflix");
    state->open(c);
    settle();
    auto* screen = r.channelsView().channelScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ChannelScreen::homeHelp(objects.shortcuts),
              "Back to Home (" + objects.shortcuts.primary(ShortcutAction::backToChannels).display() + ")");
    // No web app installed: no web-app button.
    EXPECT_EQ(screen->webAppButton(0), nullptr);
    EXPECT_FALSE(screen->notice(0).get_reveal_child());
    EXPECT_FALSE(screen->browserOffer(0).get_visible());
    pool.unprotected.insert("netflix");
    pool.pages.protectedVideoChanged.emit("netflix");
    EXPECT_TRUE(screen->browserOffer(0).get_visible());
    EXPECT_TRUE(screen->browserOffer(1).get_visible());
    state->lastEvent = "1.5×";
    settle();
    widgetShot(r, "bar-notice-offer");
    // Home goes home (a button's activation clicks it a moment later, as a key press does).
    screen->homeButton(0).activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return !state->active.get().has_value(); }, test::waitCeiling));
    settle();
    EXPECT_EQ(r.channelsView().screen(), ChannelsView::Screen::home);
}

// The observers that remember full screen are installed once per application,
// however often the window is restored.
TEST(WindowMemoryRestore, ObserversOncePerApplication) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    test::TestApplication app("com.marivone.orlen.test.mainwindow");
    try {
        app->register_application();
    } catch (const Glib::Error& e) {
        GTEST_SKIP() << "no session bus: " << e.what();
    }
    Gtk::Window window;
    window.set_child(*Gtk::make_managed<Gtk::Label>("hub"));
    app->add_window(window);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_mapped(); }, test::waitCeiling));
    Defaults defaults("restore", test::freshFolder("restore"), Defaults::Mode::Memory);
    std::vector<bool> written;
    auto token = defaults.observe("orlen.window.fullScreen", [&](const std::string&, const auto& value) {
        if (value && value->is_boolean()) written.push_back(value->template get<bool>());
    });
    WindowMemory::restore(*app.get(), window, defaults, false, false);
    WindowMemory::restore(*app.get(), window, defaults, false, false);
    EXPECT_FALSE(window.is_fullscreen());
    window.fullscreen();
    ASSERT_TRUE(MainQueue::runUntil([&] { return window.is_fullscreen() && written.size() == 1; }, test::waitCeiling));
    window.unfullscreen();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !window.is_fullscreen() && written.size() == 2; }, test::waitCeiling));
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(written, (std::vector<bool>{true, false}));
    // A window left in full screen comes back in full screen.
    defaults.set("orlen.window.fullScreen", true);
    written.clear();
    WindowMemory::restore(*app.get(), window, defaults, false, false);
    EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_fullscreen(); }, test::waitCeiling));
    window.unfullscreen();
    EXPECT_TRUE(MainQueue::runUntil([&] { return !window.is_fullscreen(); }, test::waitCeiling));
    app->remove_window(window);
}

// The remembered frame is named only once television mode has let go of the
// window, and a test instance's restore names it but goes no further.
TEST(WindowMemoryRestore, FrameWaitsForTelevisionAndTestInstancesStopAfterIt) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    test::TestApplication app("com.marivone.orlen.test.framememory");
    try {
        app->register_application();
    } catch (const Glib::Error& e) {
        GTEST_SKIP() << "no session bus: " << e.what();
    }
    Defaults defaults("frame", test::freshFolder("frame"), Defaults::Mode::Memory);
    defaults.set("orlen.window.frame.OrlenMain", nlohmann::json{{"width", 640}, {"height", 480}, {"maximized", false}});
    defaults.set("orlen.window.fullScreen", true);
    auto size = [](Gtk::Window& w) {
        int width = 0, height = 0;
        w.get_default_size(width, height);
        return std::pair{width, height};
    };
    FakeTelevision tv;
    tv.on = true;

    // Made while television mode holds it: no saved frame.
    Gtk::Window held;
    held.set_child(*Gtk::make_managed<Gtk::Label>("hub"));
    WindowMemory::applyFrame(held, defaults, tv);
    EXPECT_FALSE(WindowMemory::frameNamed(held));
    EXPECT_NE(size(held), std::pair(640, 480));
    app->add_window(held);
    held.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return held.get_mapped(); }, test::waitCeiling));
    WindowMemory::restore(*app.get(), held, defaults, false, tv.active());
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(held.gobj()), 5));  // time to go full screen if it were to
    EXPECT_FALSE(WindowMemory::frameNamed(held));
    EXPECT_FALSE(held.is_fullscreen());

    // Television mode let go; a test instance's restore names the frame and
    // stops before full screen.
    tv.on = false;
    WindowMemory::restore(*app.get(), held, defaults, true, tv.active());
    EXPECT_TRUE(WindowMemory::frameNamed(held));
    EXPECT_EQ(size(held), std::pair(640, 480));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(held.gobj()), 5));
    EXPECT_FALSE(held.is_fullscreen());

    // Made outside television mode: the frame comes with the window.
    Gtk::Window fresh;
    WindowMemory::applyFrame(fresh, defaults, tv);
    EXPECT_TRUE(WindowMemory::frameNamed(fresh));
    EXPECT_EQ(size(fresh), std::pair(640, 480));
    app->remove_window(held);
}

TEST(WindowMemoryMain, SkipsPanelsQuickPlayersAndHiddenWindows) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    auto make = [](bool content) {
        auto* w = new Gtk::Window();
        if (content) w->set_child(*Gtk::make_managed<Gtk::Label>("x"));
        return w;
    };
    Gtk::Window* panel = make(true);
    Scenes::markPanel(*panel);
    Gtk::Window* quick = make(true);
    quick->set_data(WindowMemory::quickPlayerKey, quick);
    Gtk::Window* empty = make(false);
    Gtk::Window* hidden = make(true);
    Gtk::Window* hub = make(true);
    for (auto* w : {panel, quick, empty, hub}) w->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return panel->get_mapped() && quick->get_mapped() && hub->get_mapped(); },
                                    test::waitCeiling));
    EXPECT_EQ(WindowMemory::main({panel, quick, empty, hidden, hub}), hub);
    EXPECT_EQ(WindowMemory::main({panel, quick}), nullptr);
    EXPECT_EQ(WindowMemory::main({quick}), nullptr);
    EXPECT_EQ(WindowMemory::main({}), nullptr);

    // Toggling leaves in-place full screen first (keeping the page), then the
    // window goes full screen; again, and it comes back.
    FakeTelevision tv;
    tv.inPlace = true;
    WindowMemory::toggleFullScreen(*hub, tv);
    EXPECT_EQ(tv.exits, std::vector<bool>{true});
    EXPECT_TRUE(MainQueue::runUntil([&] { return hub->is_fullscreen(); }, test::waitCeiling));
    // In place while the window reads full screen (in-place full screen is
    // one): the toggle leaves it and asks for the ordinary one, never off.
    tv.inPlace = true;
    WindowMemory::toggleFullScreen(*hub, tv);
    EXPECT_EQ(tv.exits, (std::vector<bool>{true, true}));
    // A real span: a window manager that left full screen would say so in its
    // own time; one that keeps it says nothing.
    MainQueue::runFor(0.3);
    EXPECT_TRUE(hub->is_fullscreen());
    WindowMemory::toggleFullScreen(*hub, tv);
    EXPECT_TRUE(MainQueue::runUntil([&] { return !hub->is_fullscreen(); }, test::waitCeiling));
    EXPECT_EQ(tv.exits.size(), 2u);
    for (auto* w : {panel, quick, empty, hidden, hub}) delete w;
}

}  // namespace
}  // namespace orlen
