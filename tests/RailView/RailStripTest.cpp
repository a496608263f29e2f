// The icon strip of the closed sidebar in a real window: the column's items,
// the lit states, the household dots and the badge at the foot.
#include <functional>

#include <gtest/gtest.h>

#include "RailFixture.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "RailView/RailStrip.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/ShownTooltip.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::RailFixture;

namespace {

// The wide sidebar's states with a strip beside it in a window of its own.
struct StripFixture {
    RailFixture states;
    std::string realName = "Ada Lovelace";
    std::unique_ptr<Gtk::Window> window;
    RailStrip* strip = nullptr;

    explicit StripFixture(RailChrome chrome = {}) {
        RailStrip::Parts parts{states.shell, *states.channels, *states.railState, *states.presence, states.icons,
                               *states.prefs, {}, [this] { return realName; }};
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(64, 900);
        strip = Gtk::make_managed<RailStrip>(parts, chrome, Palette::dark());
        window->set_child(*strip);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return strip->get_mapped() && strip->get_width() > 0; }, test::waitCeiling));
        settle();
    }
    ~StripFixture() {
        window->unset_child();
        window->destroy();
        test::drainMainLoop();
    }
    void settle() {
        EXPECT_TRUE(test::drainMainLoop());
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    }
    // The real pointer to the middle of `widget`, through XTEST, and a click there.
    void pointTo(Gtk::Widget& widget) { test::pointTo(*window, widget); }
    void click(Gtk::Widget& widget) { test::pointTo(*window, widget, "click 1"); }
    std::string shownTooltip() const { return test::shownTooltip(*window); }
    bool tooltipShows(const std::string& text) { return test::tooltipShows(*window, text); }
    void key(const std::string& name) {
        auto r = test::WmDisplay::shared().xdotool("key " + name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }
    void picture(const std::string& name) {
        settle();
        auto path = test::freshFolder("pictures") / (name + ".png");
        auto failure = qx::QXRender::png(path, *strip);
        EXPECT_FALSE(failure) << failure.value_or("");
        if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep) {
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
};

TEST(RailStrip, TheColumnWithNoChannelsAndWithThem) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    StripFixture f;
    auto items = f.strip->items();
    const auto visible = f.states.presence->visible();
    ASSERT_GE(visible.size(), 2u);
    EXPECT_EQ(items.at(3), "ch:" + visible.front().id);
    EXPECT_EQ(items.size(), 7 + visible.size() - 1);
    f.picture("strip-channels");
    for (const auto& c : visible) f.states.presence->hide(c.id);
    f.settle();
    EXPECT_EQ(f.strip->items(),
              (std::vector<std::string>{"mark", "Close the sidebar", "Home", "Add a service", "divider", "Library"}));
    // Close closes the sidebar; Library leaves the channels and keeps the active one.
    f.strip->button("Close the sidebar")->click();
    EXPECT_TRUE(f.states.railState->collapsed.get());
}

TEST(RailStrip, HomeLibraryAndChannelsAreLitByTheSurface) {
    StripFixture f;
    const Channel first = f.states.presence->visible().front();
    const std::string key = "ch:" + first.id;
    struct Case {
        bool showing;
        bool active;
        bool home, library, channel;
    };
    for (const Case c : {Case{true, false, true, false, false}, Case{true, true, false, false, true},
                         Case{false, true, false, true, false}, Case{false, false, false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.showing) + std::to_string(c.active));
        if (c.active)
            f.states.channels->open(first);
        else
            f.states.channels->home();
        f.states.channels->showingChannels = c.showing;
        f.settle();
        EXPECT_EQ(f.strip->lit("Home"), c.home);
        EXPECT_EQ(f.strip->lit("Library"), c.library);
        EXPECT_EQ(f.strip->lit(key), c.channel);
        EXPECT_FALSE(f.strip->lit("Home") && f.strip->lit("Library"));
    }
    // Home from the library brings the channels back first.
    f.strip->button("Home")->click();
    EXPECT_TRUE(f.states.channels->showingChannels.get());
    EXPECT_FALSE(f.states.channels->active.get());
    f.strip->button(key)->click();
    ASSERT_TRUE(f.states.channels->active.get());
    EXPECT_EQ(f.states.channels->active.get()->id, first.id);
}

TEST(RailStrip, EachPlaceIsAButtonToThePointerTheKeysAndAccessibility) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    StripFixture f;
    const Channel first = f.states.presence->visible().front();
    for (const std::string& key :
         std::vector<std::string>{"Close the sidebar", "Home", "ch:" + first.id, "Add a service", "Library"}) {
        auto* place = f.strip->button(key);
        ASSERT_NE(place, nullptr) << key;
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(place->gobj())), GTK_ACCESSIBLE_ROLE_BUTTON) << key;
        EXPECT_TRUE(place->get_focusable()) << key;
    }
    // The keyboard: Return on a focused channel opens it, space on Home goes home.
    f.window->present();
    ASSERT_TRUE(f.strip->button("ch:" + first.id)->grab_focus());
    f.key("Return");
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.states.channels->active.get().has_value(); }, test::waitCeiling));
    EXPECT_EQ(f.states.channels->active.get()->id, first.id);
    f.settle();
    // The column is made anew when the channel opens; the keyboard stays on the channel's place.
    EXPECT_TRUE(f.strip->button("ch:" + first.id)->has_focus());
    EXPECT_TRUE(f.strip->lit("ch:" + first.id));
    // Tab moves on to the next place, which shows the keyboard's ring.
    f.key("Tab");
    auto* next = f.strip->button("ch:" + f.states.presence->visible().at(1).id);
    EXPECT_TRUE(MainQueue::runUntil([&] { return next->has_visible_focus(); }, test::waitCeiling));
    f.picture("strip-keyboard");
    ASSERT_TRUE(f.strip->button("Home")->grab_focus());
    f.key("space");
    EXPECT_TRUE(MainQueue::runUntil([&] { return !f.states.channels->active.get(); }, test::waitCeiling));
    // The pointer: a click released over Close closes the sidebar; a click does not take focus.
    f.settle();
    EXPECT_FALSE(f.states.railState->collapsed.get());
    f.click(*f.strip->button("Close the sidebar"));
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.states.railState->collapsed.get(); }, test::waitCeiling));
}

TEST(RailStrip, ChannelsBelowTheViewWaitInTheirPlace) {
    StripFixture f;
    // Sixty channels: far more than the 900-point window shows.
    for (size_t i = f.states.presence->visible().size(); i < 60; ++i) {
        const std::string name = "site" + std::to_string(i);
        CustomChannels::add(name, *CustomChannels::normalize(name + ".example/watch"), 0x336699, std::nullopt,
                            *f.states.prefs);
    }
    f.states.presence->refreshCatalog();
    f.settle();
    const auto visible = f.states.presence->visible();
    ASSERT_EQ(visible.size(), 60u);
    auto& column = *f.strip->scroller().get_child()->get_first_child();
    auto shape = [&] {
        int places = 0, minimum = 0, natural = 0, mb = 0, nb = 0;
        for (auto* c = column.get_first_child(); c; c = c->get_next_sibling()) places += 1;
        column.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, mb, nb);
        return std::pair{places, natural};
    };
    const auto whole = shape();
    EXPECT_EQ(f.strip->items().size(), 7 + visible.size() - 1);

    // Made anew, with no turn of the loop: the channels out of view wait behind a blank of their
    // height, every place is listed, and the column is as tall as before.
    f.strip->rebuild();
    const auto waiting = shape();
    EXPECT_LT(waiting.first, whole.first - 30);
    EXPECT_EQ(waiting.second, whole.second);
    EXPECT_EQ(f.strip->items().size(), 7 + visible.size() - 1);
    EXPECT_TRUE(f.strip->lit("Home"));
    // Asking for one of them makes them all.
    auto* last = f.strip->button("ch:" + visible.back().id);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->title(), visible.back().name);
    EXPECT_EQ(shape(), whole);
    // Left alone, they come after the column's first frame.
    f.strip->rebuild();
    EXPECT_LT(shape().first, whole.first);
    f.settle();
    EXPECT_EQ(shape(), whole);
}

TEST(RailStrip, MadeOutsideAWindowItSizesByTheWindowItIsShownIn) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    RailFixture states;
    for (size_t i = states.presence->visible().size(); i < 60; ++i) {
        const std::string name = "site" + std::to_string(i);
        CustomChannels::add(name, *CustomChannels::normalize(name + ".example/watch"), 0x336699, std::nullopt,
                            *states.prefs);
    }
    states.presence->refreshCatalog();
    const auto visible = states.presence->visible();
    ASSERT_EQ(visible.size(), 60u);
    // A window far shorter than the screen, already on screen.
    Gtk::Window window;
    window.set_default_size(64, 500);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_mapped() && window.get_height() > 0; }, test::waitCeiling));
    ASSERT_LT(window.get_height(), 600);
    auto* strip = Gtk::make_managed<RailStrip>(
        RailStrip::Parts{states.shell, *states.channels, *states.railState, *states.presence, states.icons,
                         *states.prefs, {}, [] { return std::string("Ada"); }},
        RailChrome{}, Palette::dark());
    auto& column = *strip->scroller().get_child()->get_first_child();
    auto channelsMade = [&] {
        int made = 0;
        for (auto* c = column.get_first_child(); c; c = c->get_next_sibling())
            if (auto* b = dynamic_cast<StripButton*>(c))
                for (const auto& v : visible) made += b->title() == v.name;
        return made;
    };
    // Not in a window yet: it has nothing to size by and makes no channel.
    EXPECT_EQ(channelsMade(), 0);
    // Shown, with no turn of the loop: the channels that reach into the window, not the screen.
    window.set_child(*strip);
    const int made = channelsMade();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 20);
    // The last of them starts within the window; the next one below what the strip shows.
    ASSERT_TRUE(MainQueue::runUntil([&] { return strip->get_height() > 0; }, test::waitCeiling));
    auto* last = strip->button("ch:" + visible[static_cast<size_t>(made) - 1].id);
    auto* next = strip->button("ch:" + visible[static_cast<size_t>(made)].id);
    ASSERT_TRUE(last && next);
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
    double x = 0, lastTop = 0, nextTop = 0;
    ASSERT_TRUE(last->translate_coordinates(*strip, 0, 0, x, lastTop));
    ASSERT_TRUE(next->translate_coordinates(*strip, 0, 0, x, nextTop));
    EXPECT_LT(lastTop, window.get_height());
    EXPECT_GE(nextTop, strip->get_height());
    window.unset_child();
    window.destroy();
    test::drainMainLoop();
}

TEST(RailStrip, OneTooltipServesEveryPlace) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    StripFixture f;
    const Channel second = f.states.presence->visible().at(1);
    f.window->present();
    // The pointer resting on a place shows its title; moving to the next place shows that one's.
    for (const auto& [key, title] : std::vector<std::pair<std::string, std::string>>{
             {"Home", "Home"}, {"ch:" + second.id, second.name}, {"Close the sidebar", "Close the sidebar"}}) {
        SCOPED_TRACE(key);
        f.pointTo(*f.strip->button(key));
        EXPECT_TRUE(f.tooltipShows(title)) << f.shownTooltip();
    }
    // Off the places, on the mark at the top, it goes.
    auto* mark = f.strip->scroller().get_child()->get_first_child()->get_first_child();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(f.strip->button("mark"), nullptr);
    f.pointTo(*mark);
    EXPECT_TRUE(f.tooltipShows("")) << f.shownTooltip();
}

TEST(RailStrip, HouseholdDotsAndTheBadge) {
    StripFixture f;
    const auto bare = f.strip->items();
    EXPECT_EQ(std::count(bare.begin(), bare.end(), "dots"), 0);
    EXPECT_EQ(f.strip->badgeText(), "A");
    EXPECT_EQ(f.strip->badgeTooltip(), "Ada Lovelace");

    std::vector<PeerLibrary> up;
    for (const char* name : {"Attic", "Den", "Hall", "Kitchen"}) up.push_back(PeerLibrary{name, "http://127.0.0.1:9/", {}});
    f.states.shell.applyMesh(up, {"Loft", "Porch", "Study"});
    f.states.shell.myPeerName = std::string("\xC3\xA9tienne's computer");
    f.settle();
    EXPECT_EQ(f.strip->dots().size(), 5u);
    const auto tooltip = f.strip->dotsTooltip();
    EXPECT_EQ(std::count(tooltip.begin(), tooltip.end(), '\n'), 6);
    EXPECT_TRUE(tooltip.starts_with("Attic: online\n")) << tooltip;
    EXPECT_TRUE(tooltip.ends_with("Study: offline")) << tooltip;
    EXPECT_EQ(f.strip->badgeText(), "\xC3\x89");
    f.picture("strip-household");

    // No peer name and the system's "Unknown": a blank badge without a tooltip.
    f.states.shell.myPeerName = std::string();
    f.realName = "Unknown";
    f.strip->rebuild();
    EXPECT_EQ(f.strip->badgeText(), "");
    EXPECT_EQ(f.strip->badgeTooltip(), "");
}

}  // namespace
