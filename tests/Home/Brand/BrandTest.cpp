// The mark choice, the mark view, the look and the tab strip in real windows
// on this program's own display, over temporary preferences and the icons the
// build drew (share/ beside the test program).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/ResourceFolder.hpp"
#include "HomeVerify/HomeVerify.hpp"
#include "Home/OrlenAppearance.hpp"
#include "Home/OrlenMark.hpp"
#include "Home/OrlenMarkChoice.hpp"
#include "Home/TopTabs.hpp"
#include "MediaShell/ShellState.hpp"
#include "OrlenMarkKit/OrlenMarkKitSettings.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/PlatformSettings.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;

namespace {

// The order of the members matters: defaults builds its path from folder, so folder has to be
// initialised first. Each Prefs gets a fresh folder, so a choice or a migration flag stored by one
// case is not there in the next.
struct Prefs {
    std::filesystem::path folder = test::freshFolder("brand");
    Defaults defaults{"com.marivone.orlen", folder / "prefs", Defaults::Mode::File};
};

MarkFiles builtFiles() { return MarkFiles{ResourceFolder::path()}; }

// Keeps the process-wide icon and theme settings as they were.
struct ToolkitKept {
    // GTK returns null when no default icon name has been set, and a std::string cannot be built
    // from null, hence the empty string.
    std::string iconName = gtk_window_get_default_icon_name() ? gtk_window_get_default_icon_name() : "";
    std::vector<std::string> searchPath;
    bool dark = false;
    ToolkitKept() {
        auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
        for (const auto& p : theme->get_search_path()) searchPath.push_back(p);
        dark = Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value();
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early, so later tests in
    // the same process do not inherit a changed icon, search path or theme.
    ~ToolkitKept() {
        Gtk::Window::set_default_icon_name(iconName);
        Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->set_search_path(searchPath);
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = dark;
    }
};

// The first call turns exactly "c1-white" into "v5-ember" and sets the migrated flag whatever was
// stored, even nothing. The second call finds the flag and leaves a "c1-white" chosen since then
// alone.
TEST(OrlenMarkChoice, TheOnceOnlyMoveAndTheStoredChoice) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt},
        {"the old white mark", "c1-white", "v5-ember"},
        {"teal stays", "c3-teal", "c3-teal"},
        {"upper case stays", "C1-WHITE", "C1-WHITE"},
    };
    for (const auto& c : cases) {
        // A new store for each case, since the flag left by the case before would turn the first
        // move into a no-op.
        Prefs p;
        if (c.stored) p.defaults.set("orlen.mark", *c.stored);
        OrlenMarkChoice::migrateToShippedOnce(p.defaults);
        EXPECT_EQ(p.defaults.boolean("orlen.mark.migratedToV5"), true) << c.what;
        EXPECT_EQ(p.defaults.string("orlen.mark"), c.after) << c.what;
        // Chosen again later, the white mark stays.
        p.defaults.set("orlen.mark", std::string("c1-white"));
        OrlenMarkChoice::migrateToShippedOnce(p.defaults);
        EXPECT_EQ(p.defaults.string("orlen.mark"), "c1-white") << c.what;
    }

    EXPECT_EQ(OrlenMarkChoice::shipped(), OrlenMarkChoice::Case::v5Ember);
    // Raw names are matched with their case, so "V5-EMBER" names no mark and stored() falls back
    // to the shipped one.
    EXPECT_FALSE(OrlenMarkChoice::fromRaw("V5-EMBER"));
    Prefs p;
    p.defaults.set("orlen.mark", std::string("V5-EMBER"));
    EXPECT_EQ(OrlenMarkChoice::stored(p.defaults), OrlenMarkChoice::shipped());
    p.defaults.set("orlen.mark", std::string("c3-teal"));
    EXPECT_EQ(OrlenMarkChoice::stored(p.defaults), OrlenMarkChoice::Case::c3Teal);
}

TEST(OrlenMark, DrawsTheTealPictureOrElseTheArtAndFollowsItsPreferences) {
    Prefs p;
    // Only the outer folder is made; share/orlen-player below it does not exist, so a mark given
    // these files finds no picture.
    const MarkFiles none{test::freshFolder("no-marks") / "share/orlen-player"};
    // Checked first, so that a build without the teal picture is reported as such and not as a
    // timeout in the wait for drawsPicture() below.
    ASSERT_TRUE(OrlenMarkChoice(OrlenMarkChoice::Case::c3Teal).rasterPath(builtFiles()))
        << "the build draws " << builtFiles().marks();
    Gtk::Window window;
    Gtk::Box box;
    auto* built = Gtk::make_managed<OrlenMark>(24, qx::QXColor{0, 0, 0, 1}, p.defaults, builtFiles());
    auto* missing = Gtk::make_managed<OrlenMark>(24, qx::QXColor{0, 0, 0, 1}, p.defaults, none);
    box.append(*built);
    box.append(*missing);
    window.set_child(box);
    window.present();

    // The shipped mark: the art in its palette with the gold play colour.
    EXPECT_FALSE(built->drawsPicture());
    EXPECT_EQ(built->art().palette, "V5-ember");
    EXPECT_TRUE(built->art().playColor);

    p.defaults.set("orlen.mark", std::string("c3-teal"));
    // The mark follows the preference through the main loop, so the test lets the loop run until
    // the change shows instead of checking right after set().
    ASSERT_TRUE(MainQueue::runUntil([&] { return built->drawsPicture(); }, test::waitCeiling));
    // Without the picture: the white palette's art.
    EXPECT_FALSE(missing->drawsPicture());
    EXPECT_EQ(missing->art().palette, "C1-white");

    // A play colour that names none draws the mark without one.
    p.defaults.set(OrlenMarkKitSettings::playColor.key(), std::string("plaid"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !missing->art().playColor; }, test::waitCeiling));
    // An unknown name counts as the shipped mark, so the view must go back from the teal picture
    // to the art.
    p.defaults.set("orlen.mark", std::string("V5-EMBER"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !built->drawsPicture(); }, test::waitCeiling));
    EXPECT_EQ(built->art().palette, "V5-ember");
    // The box lives on the stack like the window, so the window lets go of it before either is
    // destroyed.
    window.unset_child();
    window.destroy();
    test::drainMainLoop();
}

// The top-middle pixel of the largest picture in a window's _NET_WM_ICON.
std::optional<unsigned long> iconTopMiddle(Gtk::Window& window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    Display* x11 = gdk_x11_display_get_xdisplay(display);
    Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1 << 22 allows 4,194,304 values. An absent
    // property still returns Success, with null data, so both are tested.
    if (XGetWindowProperty(x11, xid, XInternAtom(x11, "_NET_WM_ICON", False), 0, 1 << 22, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success ||
        !data)
        return std::nullopt;
    // Xlib hands out format 32 data as an array of long, even where a long has 64 bits, so the
    // values must not be read as 32-bit integers.
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    std::optional<unsigned long> best;
    unsigned long bestWidth = 0;
    for (unsigned long i = 0; i + 2 <= count;) {
        const unsigned long w = v[i], h = v[i + 1];
        // A picture that claims more values than are left ends the walk: 16 by 16 needs 2 + 256 =
        // 258 values from i.
        if (i + 2 + w * h > count) break;
        if (w > bestWidth) {
            bestWidth = w;
            // Skips the two size values and one whole row, then goes half a row in. For a picture
            // 48 wide at i = 0 that is index 2 + 48 + 24 = 74.
            best = v[i + 2 + 1 * w + w / 2];
        }
        // Moves on by at least 2, so the loop ends even if a picture gives its size as zero.
        i += 2 + w * h;
    }
    // Xlib allocated the data, so XFree releases it; best holds a copy of the pixel by then.
    XFree(data);
    return best;
}

// Allows a difference of 6 in each of red, green and blue and ignores alpha. The two tiles used
// below cannot be confused: red is 63 in 0x3FB8AF and 28 in 0x1C1C1E, 35 apart. The channels
// become int first, so that the differences can be negative.
bool near(unsigned long argb, unsigned rgb) {
    auto channel = [](unsigned long v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    return std::abs(channel(argb, 16) - channel(rgb, 16)) <= 6 && std::abs(channel(argb, 8) - channel(rgb, 8)) <= 6 &&
           std::abs(channel(argb, 0) - channel(rgb, 0)) <= 6;
}

TEST(OrlenMarkChoice, ApplyGivesTheWindowsTheChosenIcon) {
    // Declared before everything else in the test, so it is destroyed last and restores the
    // settings after the windows are gone.
    ToolkitKept kept;
    struct Case {
        const char* what;
        std::string stored;
        bool withFiles;
        unsigned tile;
    };
    const Case cases[] = {
        {"teal", "c3-teal", true, 0x3FB8AF},
        {"teal without its picture", "c3-teal", false, 0x1C1C1E},
        {"shipped", "v5-ember", true, 0x1C1C1E},
    };
    for (const auto& c : cases) {
        Prefs p;
        p.defaults.set("orlen.mark", c.stored);
        // Without the picture the program's own icons still come from the build.
        MarkFiles files = builtFiles();
        if (!c.withFiles) {
            // An empty share/orlen-player with a link to the built icons beside it: the teal
            // picture is missing while the icon theme can still find the program's icons.
            auto folder = test::freshFolder("icons-only");
            std::filesystem::create_directories(folder / "share/orlen-player");
            std::filesystem::create_directory_symlink(builtFiles().icons(), folder / "share/icons");
            files = MarkFiles{folder / "share/orlen-player"};
        }
        // Comes before the window is made, because the default icon name is process-wide and the
        // window below names no icon of its own.
        OrlenMarkChoice::apply(p.defaults, files);
        // The teal name is used only if teal is chosen and its picture exists. Otherwise the plain
        // name stays, which is why the second case expects the same dark tile as the shipped mark.
        EXPECT_EQ(std::string(gtk_window_get_default_icon_name()),
                  c.withFiles && c.stored == "c3-teal" ? "orlen-player-c3-teal" : "orlen-player")
            << c.what;
        Gtk::Window window;
        window.set_default_size(200, 100);
        window.present();
        std::optional<unsigned long> pixel;
        // The lambda stores each reading in pixel, so the value that ends the wait is the one
        // compared below. The icon may reach the X server some time after present().
        ASSERT_TRUE(MainQueue::runUntil([&] { return (pixel = iconTopMiddle(window)).has_value(); }, test::waitCeiling))
            << c.what;
        EXPECT_TRUE(near(*pixel, c.tile)) << c.what << ": " << std::hex << *pixel;
        window.destroy();
        test::drainMainLoop();
    }
}

TEST(OrlenAppearance, TheVariableBeatsThePreferenceAndGtkFollowsTheLook) {
    Prefs p;
    p.defaults.set(PlatformSettings::appearance.key(), std::string("light"));
    // Hands HomeVerify a map in place of the process environment, so the test sets no real
    // variable. Only the exact "dark" counts: "Dark" is ignored and the stored "light" applies.
    auto forced = [](const char* value) { return HomeVerify::read({{"ORLEN_VERIFY_APPEARANCE", value}}).appearance; };
    EXPECT_EQ(OrlenAppearance::current(forced("dark"), p.defaults), AppearanceLook::dark);
    EXPECT_EQ(OrlenAppearance::current(forced("Dark"), p.defaults), AppearanceLook::light);
    // A stored value that names no look, with nothing forced, gives automatic.
    p.defaults.set(PlatformSettings::appearance.key(), std::string("sepia"));
    EXPECT_EQ(OrlenAppearance::current(std::nullopt, p.defaults), AppearanceLook::automatic);

    // Writing "dark" recolours a GTK entry through the live appearance.
    ToolkitKept kept;
    p.defaults.set(PlatformSettings::appearance.key(), std::string("light"));
    // Bus and GSettings are turned off, so the desktop the test runs on cannot decide the look in
    // place of p.defaults.
    SystemAppearance appearance({.defaults = &p.defaults, .useBus = false, .useGSettings = false});
    OrlenAppearance look(appearance);
    look.apply();
    Gtk::Window window;
    Gtk::Entry entry;
    entry.set_size_request(160, 34);
    window.set_child(entry);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return entry.get_mapped(); }, test::waitCeiling));
    // GTK's own colours for the entry's text: dark on the light theme, light on the dark one.
    auto textLightness = [&] {
        // The mean of the three channels, from 0 for black to 1 for white, so 0.5 separates dark
        // text from light.
        const Gdk::RGBA c = entry.get_style_context()->get_color();
        return (c.get_red() + c.get_green() + c.get_blue()) / 3;
    };
    EXPECT_LT(textLightness(), 0.5);
    p.defaults.set(PlatformSettings::appearance.key(), std::string("dark"));
    // Two waits, because the GTK setting changes first and the entry's style is worked out again
    // later; a failure then shows which of the two steps did not happen.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value(); },
        test::waitCeiling));
    EXPECT_TRUE(MainQueue::runUntil([&] { return textLightness() > 0.5; }, test::waitCeiling));
    window.unset_child();
    window.destroy();
    test::drainMainLoop();
}

// Members are built from top to bottom and destroyed in reverse, so the preferences and the states
// that TopTabs refers to come before the window that holds it. The name callback captures this, so
// a fixture has to stay where it was built.
struct TabsFixture {
    Prefs p;
    ChannelPresence presence{p.defaults, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()}};
    ChannelState channels{std::nullopt, p.defaults};
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    std::string realName = "ada Lovelace";
    Gtk::Window window;
    TopTabs* tabs = nullptr;
    TabsFixture() {
        // A managed widget belongs to its parent, so tabs is valid only while the window holds it.
        // The name is passed as a function, so a later change to realName is seen at the next
        // update.
        tabs = Gtk::make_managed<TopTabs>(
            TopTabs::Parts{shell, channels, p.defaults, builtFiles(), [this] { return realName; }}, Palette::light());
        window.set_default_size(900, 60);
        window.set_child(*tabs);
        window.present();
        // EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(MainQueue::runUntil([&] { return tabs->get_mapped(); }, test::waitCeiling));
        test::drainMainLoop();
    }
    ~TabsFixture() {
        window.unset_child();
        window.destroy();
        test::drainMainLoop();
    }
};

TEST(TopTabs, ThePillCountsReachablePeersAndTheBadgeTakesAnInitial) {
    TabsFixture f;
    EXPECT_FALSE(f.tabs->pillShown());
    EXPECT_EQ(f.tabs->badgeText(), "A");

    // The first list holds the reachable peers, the second the others, and the pill's total is
    // both together: 0 + 3 here, then 1 + 2 once Attic has moved to the first.
    f.shell.applyMesh({}, {"Attic", "Den", "Hall"});
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.tabs->pillShown(); }, test::waitCeiling));
    EXPECT_EQ(f.tabs->pillLabel(), "0 of 3 family online");
    EXPECT_EQ(f.tabs->pillDot(), Palette::light().offline);
    f.shell.applyMesh({PeerLibrary{"Attic", "http://127.0.0.1:9/", {}}}, {"Den", "Hall"});
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.tabs->pillLabel() == "1 of 3 family online"; }, test::waitCeiling));
    EXPECT_EQ(f.tabs->pillDot(), Palette::light().online);

    // The system's "Unknown" is no name: a blank badge.
    f.realName = "Unknown";
    // realName is a plain string that tells no one of a change, so the update is called by hand.
    // The peer name below is followed by the tabs themselves and needs only a wait.
    f.tabs->update();
    EXPECT_EQ(f.tabs->badgeText(), "");
    // The bytes C3 9F are the UTF-8 form of a sharp s, whose upper case is the two letters "SS".
    // The initial is therefore taken by character, not by byte, and the peer name wins over the
    // system's.
    f.shell.myPeerName = std::string("\xC3\x9F" "tudio");
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.tabs->badgeText() == "SS"; }, test::waitCeiling));

    f.p.defaults.set("orlen.mark", std::string("c3-teal"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.tabs->mark().drawsPicture(); }, test::waitCeiling));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window.gobj())));
    // Drawn once a frame has passed; kept under ORLEN_TEST_PICTURES for a person to look at.
    const char* keep = std::getenv("ORLEN_TEST_PICTURES");
    // png returns a message on failure and nothing on success. An unset and an empty variable both
    // send the picture to a temporary folder.
    auto failure = qx::QXRender::png((keep && *keep ? std::filesystem::path(keep) : test::freshFolder("tabs")) / "top-tabs.png", *f.tabs);
    EXPECT_FALSE(failure) << failure.value_or("");
}

TEST(TopTabs, ChannelsGoesHomeAndLibraryKeepsTheOpenChannel) {
    TabsFixture f;
    // front() on an empty list is undefined, so the test stops here if no channel is visible.
    ASSERT_FALSE(f.presence.visible().empty());
    const Channel channel = f.presence.visible().front();
    f.channels.open(channel);
    ASSERT_TRUE(f.channels.active.get());

    // Emitting the signal runs its handlers before it returns, so the channel state can be checked
    // at once. The look of the tab follows through the main loop, hence the wait for channelsOn()
    // below.
    g_signal_emit_by_name(f.tabs->libraryTab().gobj(), "clicked");
    EXPECT_FALSE(f.channels.showingChannels.get());
    ASSERT_TRUE(f.channels.active.get());
    EXPECT_EQ(f.channels.active.get()->id, channel.id);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !f.tabs->channelsOn(); }, test::waitCeiling));

    g_signal_emit_by_name(f.tabs->channelsTab().gobj(), "clicked");
    EXPECT_TRUE(f.channels.showingChannels.get());
    EXPECT_FALSE(f.channels.active.get());
    // Already on, it still closes a channel.
    f.channels.open(channel);
    // showingChannels is already true at this click, so the handler must clear the open channel
    // even when the tab itself does not change.
    g_signal_emit_by_name(f.tabs->channelsTab().gobj(), "clicked");
    EXPECT_FALSE(f.channels.active.get());
}

}  // namespace
