#include "webharness/PageTest.hpp"
#include "support/ProgramDisplay.hpp"

#include <X11/keysym.h>

ORLEN_TEST_FILE_DRAWS();

using namespace pagetest;

// ctest runs each suite by its name: the page tests of real keys are a suite of their own.
using PageKeysTest = PageTest;

// Keys typed for real (XTEST) reach the page script as trusted events.

namespace {

// Keys go through XTEST to the focused window: this program has a display of
// its own, so no other test's window takes the focus between two presses.

const std::string kVideo = "document.getElementById('v')";

json ring(WebHarness& p) { return json::parse(p.eval("window.__orlenKeyRead(false)").get<std::string>()); }

}  // namespace

// A site that toggles on Space's key-up as well as the script on its key-down:
// the press moves the video twice, and the page names the cause once.
TEST_F(PageKeysTest, ASpaceThatTogglesTwiceIsReportedOnce) {
    // The script's clock stands still unless the test moves it: the site's
    // toggle comes with the key-up, which on a loaded machine can reach the
    // page more than the 900 ms after the press that the report allows by the
    // real clock.
    WebHarness& p = openWithVideo("/keyup-toggle.html", {.pageClock = true});
    ASSERT_TRUE(p.waitFor(kVideo + ".readyState > 1"));
    // Some speed changes first, so the ring holds more than the report carries.
    for (unsigned long key : {'d', 's', 'd', 's', 'd'}) p.pressKey(key);
    ASSERT_TRUE(p.waitFor(kVideo + ".playbackRate === 1.25"));
    p.pressKey(XK_space);
    ASSERT_TRUE(p.waitForMessages("doubletoggle", 1)) << ring(p).dump();
    EXPECT_EQ(p.eval("window.siteToggles"), 1);
    const json report = p.messagesOf("doubletoggle")[0];
    EXPECT_EQ(report["host"], "127.0.0.1");
    const json carried = json::parse(report["ring"].get<std::string>());
    // The ring may have grown since the report (the media engine can add a late
    // play or pause of its own); the report carries the 8 entries before it.
    const json all = ring(p);
    ASSERT_GE(all.size(), 9u) << all.dump();
    ASSERT_EQ(carried.size(), 8u);
    EXPECT_EQ(carried, json(std::vector<json>(all.begin() + 1, all.begin() + 9)));
    std::vector<std::string> whats;
    for (const auto& e : carried) whats.push_back(e["what"].get<std::string>());
    EXPECT_EQ(whats, (std::vector<std::string>{"speed", "speed", "speed", "speed", "keydown", "branch", "play", "pause"}));
    EXPECT_EQ(carried[4]["extra"], "real repeat=0");
    EXPECT_EQ(carried[5]["extra"], "paused=true");
    // The same again a moment later in this document is not reported. The
    // script notes each play and pause in the ring before it could post a
    // report, and its posts reach this process before the answer to a later
    // evaluation: once the ring holds the second press's two moves, any
    // second report would be here.
    p.pump(0.5);
    const std::string moves =
        "JSON.parse(window.__orlenKeyRead(false)).filter(e => e.what === 'play' || e.what === 'pause').length";
    const int before = p.eval(moves).get<int>();
    // Past the script's guard against a second toggle so soon after the first.
    p.advancePageClock(5);
    p.pressKey(XK_space);
    ASSERT_TRUE(p.waitFor("window.siteToggles === 2"));
    ASSERT_TRUE(p.waitFor(moves + " >= " + std::to_string(before + 2))) << ring(p).dump();
    EXPECT_EQ(p.messagesOf("doubletoggle").size(), 1u);
}

TEST_F(PageKeysTest, RealEnterSpaceAndLettersFollowTheFocusAndTheSite) {
    {
        WebHarness& p = openWithVideo("/keys.html");
        ASSERT_TRUE(p.waitFor(kVideo + ".readyState > 1"));
        // Enter on a focused button is the button's.
        p.eval("document.getElementById('button').focus()");
        p.pressKey(XK_Return);
        ASSERT_TRUE(p.waitFor("window.buttonClicks === 1"));
        EXPECT_EQ(p.eval(kVideo + ".paused"), true);
        // With the focus on the body, Enter plays.
        p.eval("document.activeElement.blur()");
        p.pressKey(XK_Return);
        EXPECT_TRUE(p.waitFor("!" + kVideo + ".paused"));
        EXPECT_EQ(p.eval("window.buttonClicks"), 1);
        // Shift+d is "D", which is faster all the same.
        p.pressKey('d', {.shift = true});
        EXPECT_TRUE(p.waitFor(kVideo + ".playbackRate === 1.25"));
        // Typing in the search field keeps every key.
        p.eval("document.getElementById('search').focus()");
        p.pressKey(XK_space);
        p.pressKey('d');
        ASSERT_TRUE(p.waitFor("document.getElementById('search').value === ' d'"));
        EXPECT_EQ(p.eval(kVideo + ".playbackRate"), 1.25);
        EXPECT_EQ(p.eval(kVideo + ".paused"), false);
    }
    {
        // YouTube toggles on Space itself; the script stands down.
        WebHarness& p = openWithVideo("/youtube.html");
        p.pressKey(XK_space);
        ASSERT_TRUE(p.waitFor("window.ytCalls.length === 1"));
        EXPECT_EQ(p.eval("window.ytCalls"), json::array({json::array({"space"})}));
        const json entries = ring(p);
        ASSERT_EQ(entries.size(), 2u) << entries.dump();
        EXPECT_EQ(entries[1]["extra"], "YouTube owns Space; standing down");
    }
}
