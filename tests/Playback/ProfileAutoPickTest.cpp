// The profile picker passed in real pages: WebKitGTK under a private Xvfb with
// openbox, the fixture pages of this folder on 127.0.0.1, trusted clicks
// through the XTEST pointer, the control log captured, in-memory preferences
// and the 4 s firings driven by a manual time line.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/ProfilePicker.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/PageOnScreen.hpp"
#include "MediaControl/ControlLog.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/ProfileAutoPick.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

Channel channelNamed(const std::string& id, const std::string& name) {
    Channel c;
    c.id = id;
    c.name = name;
    c.startURL = "http://127.0.0.1/";
    return c;
}

class AutoPick : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{ORLEN_PLAYBACK_PAGES});
        ControlLog::setSink([this](const std::string& line) {
            MainQueue::post([this, line] { lines.push_back(line); });
        });
        defaults.set("orlen.profile.preferred", Defaults::Value::array({"Ben", "Anna"}));
        pointer = std::make_unique<PagePointer>(PagePointer::system([](const std::string&) {}));
        makeNav(1.0);
        channels.open(fakeflix);
    }
    void TearDown() override {
        ControlLog::setSink({});
        pick.reset();
        nav.reset();
        pointer.reset();
        pages.clear();
        server.reset();
    }

    void makeNav(double scriptTimeout) {
        RemoteNav::Hooks hooks;
        hooks.scriptTimeout = scriptTimeout;
        nav = std::make_unique<RemoteNav>(*pointer, hooks);
        pick = std::make_unique<ProfileAutoPick>(ProfileAutoPick::Services{defaults, *nav, onScreen, time});
        pick->start(channels);
    }
    // Opens a fixture page and shows it as the channel page on screen.
    webharness::WebHarness& show(const std::string& path) {
        pages.push_back(std::make_unique<webharness::WebHarness>());
        EXPECT_TRUE(pages.back()->load(server->urlA(path))) << path;
        onScreen.show(pages.back()->view());
        return *pages.back();
    }
    // One firing; waits until its look has ended, moving the time line on
    // when the look waits before its press.
    void fire() {
        time->advance(ProfileAutoPick::period);
        while (pick->ticking()) {
            ASSERT_TRUE(MainQueue::runUntil([&] { return !pick->ticking() || waitingToPress(); }, test::waitCeiling));
            if (pick->ticking()) time->advance(*time->nextDue());
        }
        test::drainMainLoop();
    }
    bool waitingToPress() const { return time->nextDue() && *time->nextDue() <= ProfileAutoPick::pressDelay + 1e-9; }
    // Rings the element labelled `label` as the remote would have.
    void ring(webharness::WebHarness& page, const std::string& label) {
        auto collected = settled(nav->collect(page.view()));
        ASSERT_TRUE(collected);
        for (const auto& t : collected->targets)
            if (t.label == label) {
                ASSERT_EQ(settled(nav->focus(page.view(), t.id)), true);
                return;
            }
        FAIL() << "no " << label << " on the page";
    }
    template <class T>
    static std::optional<T> settled(MainTask<T> task) {
        auto out = std::make_shared<std::optional<T>>();
        std::move(task).start([out](T v) { *out = std::move(v); });
        EXPECT_TRUE(MainQueue::runUntil([&] { return out->has_value(); }, test::waitCeiling));
        return *out;
    }
    // The button comes up a moment after the press: waits for the first
    // click, then counts them all.
    static long long clicksOnceIn(webharness::WebHarness& page) {
        EXPECT_TRUE(page.waitFor("window.clicks() > 0"));
        return clicks(page);
    }
    static long long clicks(webharness::WebHarness& page) {
        page.settle();
        return page.eval("window.clicks()").get<long long>();
    }
    static long long surveyed(webharness::WebHarness& page) { return page.eval("window.surveyed()").get<long long>(); }

    const Channel fakeflix = channelNamed("fakeflix", "Fakeflix");
    Defaults defaults{"autopick", std::filesystem::temp_directory_path(), Defaults::Mode::Memory};
    ChannelState channels{std::nullopt, defaults};
    PageOnScreen onScreen;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::unique_ptr<webharness::FixtureServer> server;
    std::vector<std::unique_ptr<webharness::WebHarness>> pages;
    std::unique_ptr<PagePointer> pointer;
    std::unique_ptr<RemoteNav> nav;
    std::unique_ptr<ProfileAutoPick> pick;
    std::vector<std::string> lines;
};

TEST_F(AutoPick, PressesThePreferredProfileOnceARun) {
    auto& page = show("/picker.html?p=Anna,Ben,Kids");
    fire();
    ASSERT_EQ(lines, std::vector<std::string>{"profile: pressed \"Ben\" on Fakeflix -> selected"});
    EXPECT_EQ(clicksOnceIn(page), 1);
    EXPECT_EQ(page.eval("window.trusted.Ben"), 1);
    EXPECT_TRUE(pick->pressedFor().count("fakeflix"));

    // The picker shown again later is not looked at.
    ASSERT_TRUE(page.load(server->urlA("/picker.html?p=Anna,Ben,Kids")));
    fire();
    fire();
    EXPECT_EQ(surveyed(page), 0);
    EXPECT_EQ(clicks(page), 0);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(AutoPick, NoneOfTheNamesIsToldOnce) {
    auto& page = show("/picker.html?p=Iris,Leo,Nora");
    for (int i = 0; i < 5; ++i) fire();
    EXPECT_EQ(lines, std::vector<std::string>{"profile: Fakeflix is asking who is watching, and none of Ben, Anna is "
                                              "on the page, so nothing was pressed"});
    EXPECT_EQ(clicks(page), 0);
}

TEST_F(AutoPick, AProfileOnlyAsAMenuIsLeftAndTriedAgain) {
    auto& page = show("/picker.html?p=menu:Ben,Kids");
    fire();
    fire();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(clicks(page), 0);
    EXPECT_TRUE(pick->pressedFor().empty());
    // The tile stops opening a menu: the next look presses it.
    page.eval("document.querySelector('[aria-haspopup]').removeAttribute('aria-haspopup'); 1");
    fire();
    EXPECT_EQ(lines, std::vector<std::string>{"profile: pressed \"Ben\" on Fakeflix -> selected"});
    EXPECT_EQ(clicksOnceIn(page), 1);
    EXPECT_EQ(page.eval("window.trusted.Ben"), 1);
}

TEST_F(AutoPick, TheSwitchAndThePreference) {
    struct Case {
        const char* name;
        std::optional<Defaults::Value> autoPick;
        std::optional<Defaults::Value> preferred;  // none: the key removed
        bool reads;
    };
    const Case cases[] = {
        {"switch absent", std::nullopt, Defaults::Value::array({"Ben"}), true},
        {"switch the text \"no\"", Defaults::Value("no"), Defaults::Value::array({"Ben"}), true},
        {"switch false", Defaults::Value(false), Defaults::Value::array({"Ben"}), false},
        {"no preference", std::nullopt, std::nullopt, false},
        {"an empty preference", std::nullopt, Defaults::Value::array(), false},
        {"a preference that is no list", std::nullopt, Defaults::Value("Ben"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.set("orlen.profile.autoPick", c.autoPick.value_or(nullptr));
        defaults.set("orlen.profile.preferred", c.preferred.value_or(nullptr));
        makeNav(1.0);
        lines.clear();
        auto& page = show("/picker.html?p=Anna,Ben");
        fire();
        EXPECT_EQ(surveyed(page) > 0, c.reads);
        EXPECT_EQ(c.reads ? clicksOnceIn(page) : clicks(page), c.reads ? 1 : 0);
        EXPECT_EQ(lines.size(), c.reads ? 1u : 0u);
    }
}

TEST_F(AutoPick, ALongLabelIsCutInTheLine) {
    // 60 characters; the page's survey keeps 40 of them, and the line shows those.
    const std::string label = "Ben's profile. Select this profile to keep watching tonight.";
    ASSERT_EQ(label.size(), 60u);
    auto& page = show("/picker.html?p=Anna,Ben%27s%20profile.%20Select%20this%20profile%20to%20keep%20watching%20tonight.");
    fire();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "profile: pressed \"" + label.substr(0, 40) + "\" on Fakeflix -> selected");
    EXPECT_EQ(clicksOnceIn(page), 1);
}

TEST_F(AutoPick, OverlappingLooksPressOnce) {
    // The page's survey answers after 5 s, past the next firing.
    makeNav(10.0);
    auto& page = show("/picker.html?p=Anna,Ben");
    page.eval("window.stallNextLook(5000)");
    // The next firing, and a look asked directly, come while the first waits.
    time->advance(ProfileAutoPick::period);
    ASSERT_TRUE(pick->ticking());
    time->advance(ProfileAutoPick::period);
    pick->tick().start();
    ASSERT_TRUE(MainQueue::runUntil([&] { return waitingToPress(); }, test::waitCeiling));
    time->advance(ProfileAutoPick::pressDelay);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !pick->ticking(); }, test::waitCeiling));
    EXPECT_EQ(clicksOnceIn(page), 1);
    // Whatever the page was asked meanwhile has been answered: the one look's
    // survey and the press's own.
    EXPECT_EQ(page.eval("window.surveys"), 2);
    test::drainMainLoop();
    EXPECT_EQ(lines, std::vector<std::string>{"profile: pressed \"Ben\" on Fakeflix -> selected"});
}

TEST_F(AutoPick, NoPressOnceThePageOrTheChannelChangedDuringTheWait) {
    struct Case {
        const char* name;
        bool otherPage;
    };
    for (const Case c : {Case{"another channel and its page", true}, Case{"another channel, the same page", false}}) {
        SCOPED_TRACE(c.name);
        channels.open(fakeflix);
        makeNav(1.0);
        lines.clear();
        auto& first = show("/picker.html?p=Anna,Ben");
        // The other channel's page already carries the remote's ring on Ben.
        auto& other = show("/picker.html?p=Ben,Kids");
        ring(other, "Ben");
        onScreen.show(first.view());

        time->advance(ProfileAutoPick::period);
        // Rung, and waiting out the 0.4 s before the press.
        ASSERT_TRUE(MainQueue::runUntil([&] { return waitingToPress(); }, test::waitCeiling));
        EXPECT_EQ(first.eval("document.querySelector('[data-orlen-nav-current]').textContent"), "Ben");
        channels.open(channelNamed("otherflix", "Otherflix"));
        if (c.otherPage) onScreen.show(other.view());
        time->advance(ProfileAutoPick::pressDelay);
        ASSERT_TRUE(MainQueue::runUntil([&] { return !pick->ticking(); }, test::waitCeiling));
        test::drainMainLoop();
        EXPECT_EQ(clicks(first), 0);
        EXPECT_EQ(clicks(other), 0);
        EXPECT_TRUE(lines.empty());
        // Marked, as after a failed focus.
        EXPECT_TRUE(pick->pressedFor().count("fakeflix"));
    }
}

TEST_F(AutoPick, TheLooksComeEvery4sOnlyWhileAChannelIsOpen) {
    // The channel opened before the start: the first look is due a period on.
    ASSERT_TRUE(pick->firing());
    EXPECT_EQ(time->waiting(), 1u);
    EXPECT_DOUBLE_EQ(*time->nextDue(), ProfileAutoPick::period);
    // Home: nothing is left waiting, however long it stays there.
    channels.home();
    EXPECT_FALSE(pick->firing());
    EXPECT_EQ(time->waiting(), 0u);
    time->advance(3 * ProfileAutoPick::period);
    // A channel opened: a period from then; another one keeps that pace.
    channels.open(fakeflix);
    EXPECT_DOUBLE_EQ(*time->nextDue(), ProfileAutoPick::period);
    time->advance(1);
    channels.open(channelNamed("otherflix", "Otherflix"));
    EXPECT_EQ(time->waiting(), 1u);
    EXPECT_DOUBLE_EQ(*time->nextDue(), ProfileAutoPick::period - 1);
    // And the looks press as before.
    auto& page = show("/picker.html?p=Anna,Ben");
    fire();
    EXPECT_EQ(lines, std::vector<std::string>{"profile: pressed \"Ben\" on Otherflix -> selected"});
    EXPECT_EQ(clicksOnceIn(page), 1);
    EXPECT_TRUE(pick->firing());
}

TEST_F(AutoPick, NothingIsReadWithoutAnOpenChannelOrAVisibleWindow) {
    auto& page = show("/picker.html?p=Anna,Ben");
    channels.home();
    fire();
    EXPECT_EQ(surveyed(page), 0);

    channels.open(fakeflix);
    gtk_window_minimize(GTK_WINDOW(page.window()));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !ProfileAutoPick::inVisibleWindow(page.view()); }, test::waitCeiling));
    fire();
    EXPECT_EQ(surveyed(page), 0);
    EXPECT_TRUE(lines.empty());

    gtk_window_present(GTK_WINDOW(page.window()));
    ASSERT_TRUE(MainQueue::runUntil([&] { return ProfileAutoPick::inVisibleWindow(page.view()); }, test::waitCeiling));
    // The engine tells the page it is shown again a moment after the window
    // is: a look before that finds a hidden page with nothing to press.
    ASSERT_TRUE(page.waitFor("document.visibilityState === 'visible'"));
    fire();
    EXPECT_EQ(lines, std::vector<std::string>{"profile: pressed \"Ben\" on Fakeflix -> selected"});
    EXPECT_EQ(clicksOnceIn(page), 1);
}

}  // namespace
}  // namespace orlen
