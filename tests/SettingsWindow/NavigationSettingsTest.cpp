// The Navigation pane on a display of the program's own, over a preferences
// file of the test's own: the rules of its derived texts, the sections each
// way it is made, every control bound live to its key (a value no option has
// left alone), the row count's stepper, "Keep ready" and the pool it drives,
// the home-network row over a proc folder of the test's own, the memory row
// over a child process named as a web page's, and the sound picker over a
// real engine that plays nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Channels/ChannelViewPool.hpp"
#include "MediaEngine/MPVEngine.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/Published.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/ChoicePicker.hpp"
#include "Settings/HelpLine.hpp"
#include "SettingsWindow/NavigationSettingsCompact.hpp"
#include "SettingsWindow/SegmentedChoice.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/ToolkitAnimations.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using NavCopy = NavigationSettingsCompact::Copy;
using Place = IdleQuitPolicy::Place;

// Without the row below, this header alone is a table with no default route. The row holds its
// gateway as hex with the lowest byte first: FE01A8C0 read from the back is C0 A8 01 FE, or
// 192.168.1.254. That has to stay the address in the ARP table, or no hardware address is found
// for the router.
constexpr const char* routeHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// 192.168.1.254 through wlan0, its router's complete neighbour entry.
constexpr const char* routeRow = "wlan0\t00000000\tFE01A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
// The address is in capitals here while the home network test expects it stored as
// a4:2b:b0:11:22:33, so that test also covers the change to lower case.
constexpr const char* arpTable =
    "IP address       HW type     Flags       HW address            Mask     Device\n"
    "192.168.1.254    0x1         0x2         A4:2B:B0:11:22:33     *        wlan0\n";

// Zero minutes reads as "Never" and not as "0 minutes unused", and a count of one takes the
// singular "minute".
TEST(NavigationCopy, DerivedTexts) {
    EXPECT_EQ(NavCopy::closeAfter(0), "Never");
    EXPECT_EQ(NavCopy::closeAfter(15), "15 minutes unused");
    EXPECT_EQ(NavCopy::closeAfter(60), "60 minutes unused");
    EXPECT_EQ(NavCopy::dropAfter(1), "1 minute");
    EXPECT_EQ(NavCopy::dropAfter(30), "30 minutes");
    // When adapts is true the stored level plays no part: "media" still gives "dynamic". When it
    // is false an unknown level such as "turbo" falls back to "balanced", in the choice and in its
    // sentence alike.
    struct Ready {
        bool adapts;
        const char* raw;
        const char* choice;
        const char* consequence;
    } ready[] = {
        {true, "media", "dynamic", "Dynamic keeps channels ready while you are browsing and eases off on its own; every level pauses in power-saver mode."},
        {false, "light", "light", "One channel kept ready: the least memory, the slowest opens."},
        {false, "media", "media", "Every channel on Home kept ready: the fastest opens, a few hundred megabytes each."},
        {false, "balanced", "balanced", "Two or three channels kept ready, sized to this computer's memory."},
        {false, "turbo", "balanced", "Two or three channels kept ready, sized to this computer's memory."},
    };
    for (const auto& r : ready) {
        EXPECT_EQ(NavCopy::readyChoice(r.adapts, r.raw), r.choice) << r.raw;
        EXPECT_EQ(NavCopy::readyConsequence(r.adapts, r.raw), r.consequence) << r.raw;
    }
    EXPECT_EQ(NavCopy::memory(std::nullopt), "Measuring\u2026");
    EXPECT_EQ(NavCopy::memory(0), "Using 0 MB of memory right now.");
    // An empty button text means that no button is offered. An unknown place offers none even with
    // a router, and being away needs a router to save, but at home the button to forget the
    // network stays without one.
    struct Here {
        std::optional<Place> place;
        bool router;
        const char* status;
        const char* button;
    } here[] = {
        {std::nullopt, true, "Checking this network\u2026", ""},
        {Place::home, false, "Right now: at home.", "Not my home network"},
        {Place::away, true, "Right now: traveling.", "This is my home network"},
        {Place::away, false, "Right now: traveling (no router to save on this connection).", ""},
    };
    for (const auto& h : here) {
        EXPECT_EQ(NavCopy::here(h.place, h.router), h.status);
        EXPECT_EQ(NavCopy::hereButton(h.place, h.router), h.button);
    }
}

// One press of the spin button's arrow.
void stepRows(Gtk::SpinButton& spin, bool up) {
    // The increment comes from the spin button's own adjustment, so the tests follow the step the
    // pane has set.
    spin.spin(up ? Gtk::SpinType::STEP_FORWARD : Gtk::SpinType::STEP_BACKWARD, spin.get_adjustment()->get_step_increment());
}

// The watch history's change notice, counted.
struct History : Observable {
    // The constructor's handler captures this, so the object has to stay where it was built; as a
    // fixture member it does. The count only grows, so a test compares it with an earlier reading.
    int notices = 0;
    History() { changed.connect([this] { ++notices; }); }
};

// Members are built in the order written, so folder has to precede proc and preferences, and
// preferences has to precede shortcuts, which is made from it.
struct NavigationPane : ::testing::Test {
    const fs::path folder = test::freshFolder("navigation-pane");
    const fs::path proc = folder / "proc";
    FakeAppearance appearance;
    Defaults preferences{"com.marivone.orlen.navigation-pane-test", folder / "preferences", Defaults::Mode::File};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    ShortcutStore shortcuts{preferences};
    History history;
    // What the pane asked of the pool, with the flag stored at each ask.
    std::vector<std::string> pool;
    // Answers at once by default, so most tests don't depend on the processes running on the
    // machine. The pane reaches it through a lambda that looks it up at each call, so a test may
    // replace it while the pane is open.
    std::function<std::optional<long>()> measure = [] { return std::optional<long>(42); };
    // Null unless a test creates one, which is the case of no player on screen.
    std::shared_ptr<MPVEngine> engine;
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    // Not owned: the window's child is a managed widget. After unset_child this pointer must not
    // be used until open() sets it again.
    NavigationSettingsCompact* pane = nullptr;

    // The net folder has to exist before the tables are planted, because an ofstream creates a
    // file but not its parent folder.
    NavigationPane() {
        fs::create_directories(proc / "net");
        plantNetwork(true);
    }
    // The pane goes while the stores and services it was given are still alive, and the drain then
    // runs what it left queued before the fixture's members are destroyed.
    void TearDown() override {
        window->unset_child();
        window->destroy();
        window.reset();
        EXPECT_TRUE(test::drainMainLoop());
    }
    // Opening each file truncates it, so a second call replaces the tables. Both streams are
    // temporaries that close at the end of their statement, so the text is on disk before a probe
    // reads it. The ARP table stays either way; only the missing route takes the router away.
    void plantNetwork(bool router) {
        std::ofstream(proc / "net" / "route") << routeHeader << (router ? routeRow : "");
        std::ofstream(proc / "net" / "arp") << arpTable;
    }

    // Returns once the pane is mapped and both of its probes have answered, so tests can check
    // texts straight away. A test calling it again takes the previous pane out of the window
    // first.
    NavigationSettingsCompact& open(bool showReady = true, bool onlyReady = false,
                                    SettingsDensity density = SettingsDensity::rows,
                                    std::function<Gtk::Widget*()> more = {}) {
        // The callbacks capture the fixture and read its members when called. The reconsider entry
        // reads the flag from the store at that moment, with on as the fallback for a missing key,
        // which lets a test prove that the flag was written before the pool was asked.
        NavigationSettingsCompact::Services services{
            shortcuts,
            history,
            [this] { pool.push_back(std::string("reconsider, auto ") + (preferences.boolOr("orlen.warmAuto", true) ? "on" : "off")); },
            [this](WarmLevel level) { pool.push_back("level " + WarmPlan::raw(level)); },
            [this] { return measure(); },
            [this] { return engine.get(); },
            proc,
            std::nullopt};
        pane = Gtk::make_managed<NavigationSettingsCompact>(SettingsContext{appearance, preferences, popups, density},
                                                            std::move(services), showReady, onlyReady, std::move(more));
        window->set_child(*pane);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped(); }, test::waitCeiling));
        settle();
        return *pane;
    }
    // Until both probes of the last appearance have answered.
    void settle() {
        // Both values have to be present, so a measurement that answers nothing must be installed
        // only after open(); set earlier, it would hold this wait to its ceiling.
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->herePlace().has_value() && pane->webMB().has_value(); },
                                        test::waitCeiling));
        EXPECT_TRUE(test::drainMainLoop());
    }
    // V has to be the picker's own value type, int for the minute choices and std::string for the
    // others, since the cast gives null for any other type.
    template <class V>
    ChoicePicker<V>& choice(const std::string& key) {
        auto* found = dynamic_cast<ChoicePicker<V>*>(pane->choice(key));
        EXPECT_NE(found, nullptr) << key;
        return *found;
    }
    // The tidy look's radio titles and the pressed one.
    template <class V>
    std::vector<std::string> titles(const std::string& key) {
        std::vector<std::string> out;
        for (auto* radio : choice<V>(key).radios()) out.emplace_back(radio->get_label());
        return out;
    }
    // Empty when no radio is active, which is how a stored value without an option shows.
    template <class V>
    std::string pressed(const std::string& key) {
        for (auto* radio : choice<V>(key).radios())
            if (radio->get_active()) return radio->get_label();
        return {};
    }
};

TEST_F(NavigationPane, SectionsEachWayItIsMade) {
    // Neither ready flag set: the five ordinary sections, with the caller's extra widget after
    // them as the content's last child.
    open(false, false, SettingsDensity::rows, [] {
        auto* section = Gtk::make_managed<Gtk::Label>("More");
        section->set_name("more");
        return section;
    });
    EXPECT_EQ(pane->sectionTitles(), (std::vector<std::string>{"Sidebar", "Home", "On launch", "When not in use", "Sound"}));
    EXPECT_EQ(std::string(pane->content().get_last_child()->get_name()), "more");
    window->unset_child();
    // Both flags set: the ready section stands alone, without the ordinary five.
    open(true, true);
    EXPECT_EQ(pane->sectionTitles(), std::vector<std::string>{"Ready channels"});
    window->unset_child();
    int made = 0;
    // Only the ready section is asked for but it isn't shown, so no section remains. The extra
    // widget is still built, and exactly once.
    open(false, true, SettingsDensity::rows, [&made] {
        ++made;
        return Gtk::make_managed<Gtk::Label>("More");
    });
    EXPECT_TRUE(pane->sectionTitles().empty());
    EXPECT_EQ(made, 1);
    // The appearance's probes ran all the same (settle waited for them).
    EXPECT_EQ(pane->hereStatus().get_text(), "Right now: traveling.");
}

TEST_F(NavigationPane, AFreshInstallShowsTheDefaultsAndWritesNothing) {
    // The tidy density is needed here because titles() and pressed() read radio buttons.
    open(true, false, SettingsDensity::tidy);
    EXPECT_EQ(pane->recentLabel().get_text(), "Recently watched rows: 5");
    EXPECT_EQ(pane->sidebarMode(), "home");
    EXPECT_EQ(pane->segmented("orlen.sidebarMode")->chosen(), "home");
    EXPECT_EQ(pane->segmented("orlen.railClosedStyle")->chosen(), "hidden");
    EXPECT_EQ(pane->segmented("orlen.sidebarHeight")->chosen(), "responsive");
    EXPECT_EQ(pane->segmented("orlen.defaultSurface")->chosen(), "channels");
    EXPECT_TRUE(pane->toggle("orlen.railPeekOnStep")->get_active());
    EXPECT_FALSE(pane->toggle("orlen.fullscreenOnLaunch")->get_active());
    EXPECT_TRUE(pane->toggle("orlen.fullscreenSameSpace")->get_active());
    EXPECT_EQ(titles<std::string>("orlen.nestStyle"),
              (std::vector<std::string>{"Caret, indented when open", "Always open, indented", "Chips under the service",
                                        "Flat, with a badge", "Icons only"}));
    EXPECT_EQ(pressed<std::string>("orlen.home.selectionStyle"), "Dim the rest");
    EXPECT_EQ(pressed<std::string>("orlen.navStyle"), "One rail");
    EXPECT_EQ(titles<int>("orlen.autoQuitIdleMinutes"),
              (std::vector<std::string>{"Never", "15 minutes unused", "30 minutes unused", "60 minutes unused"}));
    EXPECT_EQ(pressed<int>("orlen.autoQuitIdleMinutes"), "15 minutes unused");
    EXPECT_EQ(pressed<int>("orlen.autoQuitIdleMinutesAway"), "15 minutes unused");
    // This name belongs to the picker and isn't a stored key: its value is derived from
    // orlen.warmAuto and orlen.warmLevel.
    EXPECT_EQ(pressed<std::string>("readyChoice"), "Dynamic");
    EXPECT_EQ(titles<int>("orlen.warmAutoIdleMinutes"),
              (std::vector<std::string>{"1 minute", "5 minutes", "15 minutes", "30 minutes"}));
    EXPECT_EQ(pressed<int>("orlen.warmAutoIdleMinutes"), "5 minutes");
    // With no engine there are no devices to list, so only the automatic entry remains.
    EXPECT_EQ(pane->soundOptions(), (std::vector<std::pair<std::string, std::string>>{{"This computer's output", "auto"}}));
    EXPECT_EQ(pane->peekTooltip(),
              "Shift+Ctrl+Up and Shift+Ctrl+Down slide the sidebar out for a moment so you can see where you landed.");
    EXPECT_EQ(pane->sameSpaceTooltip(),
              "On: a service's own full-screen button fills the window without the desktop's full screen. Ctrl+F is "
              "always the desktop's full screen.");
    EXPECT_TRUE(pool.empty());
    // The defaults shown above are fallbacks for missing keys, and showing them must not store
    // them. The step below depends on it, since orlen.sidebarMode has to be absent there.
    for (const char* key : {"orlen.sidebarMode", "orlen.recent.cap", "orlen.warmAuto", "orlen.warmLevel",
                            "orlen.autoQuitIdleMinutes", "orlen.navStyle", "orlen.audioDevice"})
        EXPECT_FALSE(preferences.has(key)) << key;

    // The older pinned flag makes the sidebar's mode "always" for a pane made after it.
    window->unset_child();
    // The mode is derived from the older flag each time and not converted: the pane shows "always"
    // while orlen.sidebarMode stays unwritten.
    preferences.set("orlen.railPinned", true);
    open();
    EXPECT_EQ(pane->segmented("orlen.sidebarMode")->chosen(), "always");
    EXPECT_FALSE(preferences.has("orlen.sidebarMode"));
}

TEST_F(NavigationPane, ControlsFollowTheirKeysAndLeaveUnknownValuesAlone) {
    preferences.set("orlen.sidebarMode", "sideways");
    preferences.set("orlen.nestStyle", "spiral");
    open(true, false, SettingsDensity::tidy);
    // No segment and no radio is chosen for an unknown value, and the stored text survives the
    // pane's opening.
    EXPECT_EQ(pane->segmented("orlen.sidebarMode")->chosen(), "");
    EXPECT_EQ(pressed<std::string>("orlen.nestStyle"), "");
    EXPECT_EQ(preferences.string("orlen.sidebarMode"), "sideways");

    // Changed elsewhere, shown at once.
    preferences.set("orlen.sidebarMode", "autohide");
    preferences.set("orlen.fullscreenOnLaunch", true);
    preferences.set("orlen.nestStyle", "chips");
    preferences.set("orlen.autoQuitIdleMinutesAway", 0);
    // Nothing drains the main loop between the writes and these checks, so a change made on the
    // main thread has to reach the controls before set() returns.
    EXPECT_EQ(pane->segmented("orlen.sidebarMode")->chosen(), "autohide");
    EXPECT_TRUE(pane->toggle("orlen.fullscreenOnLaunch")->get_active());
    EXPECT_EQ(pressed<std::string>("orlen.nestStyle"), "Chips under the service");
    EXPECT_EQ(pressed<int>("orlen.autoQuitIdleMinutesAway"), "Never");
    // From another thread, on the main loop.
    std::thread([this] { preferences.set("orlen.railClosedStyle", "strip"); }).join();
    // The join means the value is already stored; what is awaited is the pane's redraw on the main
    // loop.
    EXPECT_TRUE(MainQueue::runUntil([&] { return pane->segmented("orlen.railClosedStyle")->chosen() == "strip"; },
                                    test::waitCeiling));

    // The person's choices are written.
    pane->segmented("orlen.sidebarMode")->button("always")->set_active(true);
    EXPECT_EQ(preferences.string("orlen.sidebarMode"), "always");
    pane->toggle("orlen.railPeekOnStep")->set_active(false);
    EXPECT_EQ(preferences.boolean("orlen.railPeekOnStep"), false);
    // The options run 0, 15, 30, 60, so index 2 is 30 minutes.
    choice<int>("orlen.autoQuitIdleMinutes").radios()[2]->set_active(true);
    EXPECT_EQ(preferences.integer("orlen.autoQuitIdleMinutes"), 30);

    // The tooltips follow the shortcuts in force.
    shortcuts.set(ShortcutAction::previousChannel, KeyCombo{.key = "p", .command = true});
    // Only the first chord changes, to Ctrl+P; the one for the other direction keeps its default.
    EXPECT_TRUE(MainQueue::runUntil([&] { return pane->peekTooltip().starts_with("Ctrl+P and Shift+Ctrl+Down"); },
                                    test::waitCeiling));
}

// A person's flip of a switch slides before it reads flipped: a change made
// elsewhere, redrawing the pane within the slide, lets the flip finish.
TEST_F(NavigationPane, AFlipFinishesThroughARedrawWithinItsSlide) {
    // Animations have to be on for this test: without a slide the switch would flip at once and
    // leave no moment in between to redraw in.
    test::ToolkitAnimations slides(true);
    open();
    // The reference is used again after the redraw, so the pane has to update its switches in
    // place and not build new ones.
    auto& control = *pane->toggle("orlen.fullscreenOnLaunch");
    ASSERT_FALSE(control.get_active());
    gtk_widget_activate(GTK_WIDGET(control.gobj()));
    ASSERT_FALSE(control.get_active()) << "the slide has begun, not ended";
    // A different key is changed on purpose. The redraw finds orlen.fullscreenOnLaunch still off
    // in the store, and writing that back to the sliding switch would cancel the flip.
    preferences.set("orlen.sidebarMode", "autohide");
    EXPECT_EQ(pane->segmented("orlen.sidebarMode")->chosen(), "autohide") << "the pane redrew";
    EXPECT_TRUE(MainQueue::runUntil(
        [&] { return control.get_active() && preferences.boolOr("orlen.fullscreenOnLaunch", false); },
        test::waitCeiling))
        << "the flip was taken back";
}

TEST_F(NavigationPane, RecentRowsStepWithinOneToFifty) {
    open();
    auto& spin = pane->recentSpin();
    spin.set_value(1);
    EXPECT_EQ(preferences.integer("orlen.recent.cap"), 1);
    // A step below the lowest count leaves 1 stored; the same is checked at the top with 50.
    stepRows(spin, false);
    EXPECT_EQ(preferences.integer("orlen.recent.cap"), 1);
    spin.set_value(50);
    stepRows(spin, true);
    EXPECT_EQ(preferences.integer("orlen.recent.cap"), 50);
    EXPECT_EQ(pane->recentLabel().get_text(), "Recently watched rows: 50");
    EXPECT_TRUE(MainQueue::runUntil([&] { return history.notices > 0; }, test::waitCeiling));

    // A count stored outside the range shows as stored and comes back clamped on the next step.
    preferences.set("orlen.recent.cap", 80);
    EXPECT_EQ(pane->recentLabel().get_text(), "Recently watched rows: 80");
    EXPECT_EQ(preferences.integer("orlen.recent.cap"), 80);
    const int before = history.notices;
    // One step down from the stored 80 is 79, which clamps to 50. A step taken from an already
    // clamped 50 would have given 49.
    stepRows(spin, false);
    EXPECT_EQ(preferences.integer("orlen.recent.cap"), 50);
    EXPECT_EQ(pane->recentLabel().get_text(), "Recently watched rows: 50");
    EXPECT_TRUE(MainQueue::runUntil([&] { return history.notices > before; }, test::waitCeiling));
}

TEST_F(NavigationPane, KeepReadyDrivesThePool) {
    preferences.set("orlen.warmAuto", true);
    preferences.set("orlen.warmLevel", "media");
    open(true, false, SettingsDensity::tidy);
    EXPECT_EQ(pane->readyChoice(), "dynamic");
    EXPECT_TRUE(pane->idleMinutesRow().get_visible());

    // Dynamic to Light: the flag is off in the store before the pool reconsiders.
    choice<std::string>("readyChoice").radios()[1]->set_active(true);
    EXPECT_EQ(preferences.string("orlen.warmLevel"), "light");
    EXPECT_EQ(preferences.boolean("orlen.warmAuto"), false);
    // The order matters as well as the content: the pool reconsiders with the flag already off,
    // and only then is given the fixed level.
    EXPECT_EQ(pool, (std::vector<std::string>{"reconsider, auto off", "level light"}));
    EXPECT_FALSE(pane->idleMinutesRow().get_visible());
    EXPECT_EQ(pane->consequence().get_text(), "One channel kept ready: the least memory, the slowest opens.");

    // Back to Dynamic keeps the fixed level for later.
    pool.clear();
    choice<std::string>("readyChoice").radios()[0]->set_active(true);
    // A single request: going back to Dynamic sends the pool no level.
    EXPECT_EQ(pool, std::vector<std::string>{"reconsider, auto on"});
    EXPECT_EQ(preferences.string("orlen.warmLevel"), "light");
    EXPECT_TRUE(pane->idleMinutesRow().get_visible());

    // Each idle-minutes change is written, then the pool reconsiders.
    pool.clear();
    choice<int>("orlen.warmAutoIdleMinutes").radios()[3]->set_active(true);
    EXPECT_EQ(preferences.integer("orlen.warmAutoIdleMinutes"), 30);
    EXPECT_EQ(pool, std::vector<std::string>{"reconsider, auto on"});

    // A level no choice has reads Balanced and stays stored.
    preferences.set("orlen.warmAuto", false);
    preferences.set("orlen.warmLevel", "turbo");
    // The fallback applies to what is shown and is not written back over the stored level.
    EXPECT_EQ(pane->readyChoice(), "balanced");
    EXPECT_EQ(pressed<std::string>("readyChoice"), "Balanced");
    EXPECT_EQ(preferences.string("orlen.warmLevel"), "turbo");
}

TEST_F(NavigationPane, TheHomeNetworkRowAndItsButtons) {
    open();
    // The router is found but no network has been saved yet, so the place is away and the button
    // offers to save this one.
    EXPECT_EQ(pane->herePlace(), Place::away);
    EXPECT_EQ(pane->hereStatus().get_text(), "Right now: traveling.");
    ASSERT_TRUE(pane->hereButton().get_visible());
    EXPECT_EQ(pane->hereButton().get_label(), "This is my home network");

    pane->hereButton().activate();
    // The click follows activate() only after the press has shown, and the place changes once the
    // network has been looked up again, so the result is awaited.
    EXPECT_TRUE(MainQueue::runUntil([&] { return pane->herePlace() == Place::home; }, test::waitCeiling));
    EXPECT_EQ(preferences.value("orlen.home.networks"), nlohmann::json::array({"a4:2b:b0:11:22:33"}));
    EXPECT_EQ(pane->hereStatus().get_text(), "Right now: at home.");
    EXPECT_EQ(pane->hereButton().get_label(), "Not my home network");

    pane->hereButton().activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return pane->herePlace() == Place::away; }, test::waitCeiling));
    // Forgetting the last network leaves an empty list stored and doesn't remove the key.
    EXPECT_EQ(preferences.value("orlen.home.networks"), nlohmann::json::array());

    // No router on this connection: the sentence says so and offers nothing.
    plantNetwork(false);
    // The tables were changed under an open pane, so a new one is made to have its probes read
    // them afresh.
    window->unset_child();
    open();
    EXPECT_EQ(pane->hereStatus().get_text(), "Right now: traveling (no router to save on this connection).");
    EXPECT_FALSE(pane->hereButton().get_visible());
}

// A process the memory figure counts: a Python that holds 64 MB, started
// through a link whose name the kernel cuts to a web page's process name.
struct WebLikeChild {
    pid_t pid = -1;
    // Linux names a process after the last part of the path it was started by, cut to 15
    // characters, so the link gives "WebKitWebProces" and not Python's name. The script writes one
    // byte in each 4096-byte step of its 64<<20 bytes, 16384 writes, because pages never touched
    // might not count as memory in use. The link must not exist yet in the folder, or creating it
    // throws.
    explicit WebLikeChild(const fs::path& folder) {
        const fs::path link = folder / "WebKitWebProcess";
        fs::create_symlink("/usr/bin/python3", link);
        const std::string program = link.string();
        // Holds 64 MB until the test ends it: the child's life, not a wait of the test.
        std::string code = "b=bytearray(64<<20)\nfor i in range(0,len(b),4096): b[i]=1\nimport time\ntime.sleep(300)";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-c"), code.data(), nullptr};
        // posix_spawn reports failure through its return value and may leave pid unspecified, so
        // pid is put back to -1 for the test's check and the destructor.
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
    }
    // The guard matters because kill() with -1 signals every process it may reach. The wait after
    // the kill reaps the child, which would otherwise stay as a zombie.
    ~WebLikeChild() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST_F(NavigationPane, TheMemoryRowMeasuresTheWebProcesses) {
    WebLikeChild child(folder);
    ASSERT_GT(child.pid, 0);
    // The child needs time to start and fill its memory. The figure is in kilobytes, so 64 MB is
    // 65536, and a figure that can't be read yet counts as 0.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return ProcStatus::proportionalKilobytes(child.pid).value_or(0) >= 64 * 1024; }, test::waitCeiling));
    measure = [] { return ChannelViewPool::webContentMegabytes(); };
    open();
    const std::string shown = pane->memoryLabel().get_text();
    std::smatch figure;
    ASSERT_TRUE(std::regex_match(shown, figure, std::regex("Using ([0-9]+) MB of memory right now\\."))) << shown;
    // A lower bound, since the interpreter's own memory and any other web page process on the
    // machine add to the figure.
    EXPECT_GE(std::stol(figure[1]), 64);

    // A table that cannot be read brings the row back to "Measuring…" after the next measurement.
    measure = [this] { return ChannelViewPool::webContentMegabytes(folder / "missing"); };
    pane->measureButton().activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return pane->memoryLabel().get_text() == "Measuring\u2026"; },
                                    test::waitCeiling));
}

TEST_F(NavigationPane, SoundGoesToThePlayersEngineAtOnce) {
    // The null audio output lets the engine run on a machine without a sound device.
    engine = MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no",
                               {{"ao", "null"}, {"load-scripts", "no"}, {"ytdl", "no"}});
    ASSERT_TRUE(engine);
    const auto devices = engine->audioDevices();
    open();
    EXPECT_EQ(pane->audioDevices(), devices);
    // One more than the engine's devices, for the automatic entry that comes first.
    ASSERT_EQ(pane->soundOptions().size(), devices.size() + 1);
    EXPECT_EQ(pane->soundOptions().front(), (std::pair<std::string, std::string>{"This computer's output", "auto"}));
    pane->chooseSound("null");
    EXPECT_EQ(preferences.string("orlen.audioDevice"), "null");
    // Checked without draining the main loop, so the choice has to reach the engine within the
    // call.
    EXPECT_EQ(engine->audioDevice(), "null");

    // With no player on screen only the stored choice changes.
    window->unset_child();
    // The pane is taken out before the engine is released, because it is handed a plain pointer
    // that doesn't keep the engine alive.
    engine.reset();
    open();
    EXPECT_EQ(pane->soundOptions().size(), 1u);
    pane->chooseSound("auto");
    EXPECT_EQ(preferences.string("orlen.audioDevice"), "auto");
}

}  // namespace
}  // namespace orlen
