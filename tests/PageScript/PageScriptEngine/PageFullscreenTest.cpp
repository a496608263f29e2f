/*
 * Drives pages through full screen and checks both sides of it: the state the page sees and the
 * messages the application gets. Requests come from an element, a script command, a video element
 * or a frame, and with the page script active the element is pinned inside the window. Messages
 * add up over the life of a harness, so each expected count includes the earlier steps and the
 * order of steps matters. Where nothing should happen, the test first lets time pass so that a
 * stray message could arrive. Two cases switch the in-place mode or the script off to show what
 * the engine does alone.
 */
#include "webharness/PageTest.hpp"

#include "support/TestEnv.hpp"

using namespace pagetest;

TEST_F(PageTest, APagesOwnRequestPinsThePlayerInsideTheWindow) {
    WebHarness& p = openWithVideo("/fullscreen.html");
    EXPECT_EQ(p.eval("document.fullscreenEnabled && document.webkitFullscreenEnabled"), true);
    EXPECT_EQ(p.eval("document.fullscreenElement"), nullptr);
    // Has to be in place before the first request, since the counts further down rely on having
    // seen every change.
    p.eval("window.changes = 0; document.addEventListener('fullscreenchange', () => window.changes++)");
    p.eval("void document.getElementById('wrap').requestFullscreen()");
    auto on = p.waitForMessage([](const json& m) { return m.value("action", "") == "fullscreen"; });
    ASSERT_TRUE(on);
    EXPECT_EQ(*on, (json{{"action", "fullscreen"}, {"on", true}}));
    EXPECT_EQ(p.eval("document.fullscreenElement === document.getElementById('wrap')"), true);
    EXPECT_EQ(p.eval("document.webkitIsFullScreen"), true);
    EXPECT_EQ(p.eval("window.changes"), 1);
    // Pinned over the whole viewport; the transformed section lets go of it.
    EXPECT_EQ(p.eval("(() => { const r = document.getElementById('wrap').getBoundingClientRect();"
                     " return [r.left, r.top, r.width, r.height]; })()"),
              (json{0, 0, 1280, 720}));
    // A transformed ancestor becomes the containing block for fixed-position content, so with the
    // transform still on, the wrapper would be laid out against the section and not the viewport.
    EXPECT_EQ(p.eval("getComputedStyle(document.getElementById('section')).transform"), "none");
    // Marks an ancestor that was altered. After leaving, no such mark may remain on any element.
    EXPECT_EQ(p.eval("document.getElementById('section').getAttribute('data-orlen-fs-anc')"), "1");
    EXPECT_EQ(p.eval("getComputedStyle(document.documentElement).overflow"), "hidden");
    // Asking again for the same element changes nothing.
    p.eval("void document.getElementById('wrap').requestFullscreen()");
    // A second message would arrive later than the request, so the count means something only
    // after a wait.
    p.pump(0.2);
    EXPECT_EQ(p.messagesOf("fullscreen").size(), 1u);
    EXPECT_EQ(p.eval("window.changes"), 1);

    const auto png = orlen::test::freshFolder("shots") / "pinned.png";
    ASSERT_TRUE(p.snapshot(png));
    // A rough lower bound showing that an image was written; it says nothing about what is in it.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    p.eval("void document.exitFullscreen()");
    // The default of true keeps messages without an "on" field from matching, and the earlier
    // enter message carries true, so only a leave message ends the wait.
    auto off = p.waitForMessage([](const json& m) { return m.value("on", true) == false; });
    ASSERT_TRUE(off);
    EXPECT_EQ(p.eval("document.fullscreenElement"), nullptr);
    EXPECT_EQ(p.eval("document.querySelectorAll('[data-orlen-fs], [data-orlen-fs-anc]').length"), 0);
    // Pinned, the top was 0. Back at 40, the wrapper is in its normal place in the page again.
    EXPECT_EQ(p.eval("document.getElementById('wrap').getBoundingClientRect().top"), 40);
    // One event for entering and one for leaving; the repeated request added none.
    EXPECT_EQ(p.eval("window.changes"), 2);
    // Leaving when nothing is held says nothing.
    p.eval("void document.exitFullscreen()");
    p.pump(0.2);
    EXPECT_EQ(p.messagesOf("fullscreen").size(), 2u);
}

TEST_F(PageTest, OverlaysLiveInsideTheHeldElement) {
    WebHarness& p = openWithVideo("/fullscreen.html");
    // Both overlays must exist before the queries below, which read parentNode and would throw on
    // a missing element.
    EXPECT_EQ(p.eval("window.__orlenDo('forwardShort')"), "ok");
    EXPECT_EQ(p.eval("window.__orlenDo('speedUp')"), "ok");
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').parentNode === document.body"), true);
    p.eval("void document.getElementById('wrap').requestFullscreen()");
    const char* inside = "document.querySelector('[data-orlen-osd]').parentNode === document.getElementById('wrap') &&"
                         " document.querySelector('[data-orlen-speed]').parentNode === document.getElementById('wrap')";
    // No command has run since the request, so entering full screen itself must have moved the
    // overlays.
    EXPECT_EQ(p.eval(inside), true);
    // Shown again while held, they stay inside.
    EXPECT_EQ(p.eval("window.__orlenDo('backShort')"), "ok");
    EXPECT_EQ(p.eval(inside), true);
    p.eval("void document.exitFullscreen()");
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').parentNode === document.body &&"
                     " document.querySelector('[data-orlen-speed]').parentNode === document.body"),
              true);
    // A video held by itself cannot show children: the overlays stay on the body.
    p.eval("void document.getElementById('v').requestFullscreen()");
    EXPECT_EQ(p.eval("window.__orlenDo('forwardShort')"), "ok");
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').parentNode === document.body"), true);
}

TEST_F(PageTest, ToggleUsesAVisibleSiteControlElseTheVideosOwnBox) {
    {
        // The first matching control is hidden: the container walk is used and
        // stops at the wrapper, not the page-wide section.
        WebHarness& p = openWithVideo("/fullscreen.html");
        EXPECT_EQ(p.eval("window.__orlenDo('fullscreen')"), "ok");
        // The && form gives null when nothing is held, so a failure shows up as a wrong value and
        // not as a script error.
        EXPECT_EQ(p.eval("document.fullscreenElement && document.fullscreenElement.id"), "wrap");
        // The counter is undefined until a first click, hence the || 0. Zero means the site's
        // control was left alone.
        EXPECT_EQ(p.eval("window.laterClicks || 0"), 0);
        // The script's own log tells which route was taken; the entry names the container and its
        // tag.
        EXPECT_EQ(p.eval("JSON.parse(window.__orlenKeyRead(false)).filter(e => e.what === 'fullscreen')"
                         ".map(e => e.extra)"),
                  json::array({"container DIV"}));
        // Pressed again, it leaves.
        EXPECT_EQ(p.eval("window.__orlenDo('fullscreen')"), "ok");
        EXPECT_EQ(p.eval("document.fullscreenElement"), nullptr);
        // One message for entering and one for leaving.
        EXPECT_TRUE(p.waitForMessages("fullscreen", 2));
    }
    {
        WebHarness& p = openWithVideo("/site-control.html");
        EXPECT_EQ(p.eval("window.__orlenDo('fullscreen')"), "ok");
        // Exactly one click shows that the page's own control was used, and the player it holds is
        // then the full-screen element.
        EXPECT_EQ(p.eval("window.siteClicks"), 1);
        EXPECT_EQ(p.eval("document.fullscreenElement && document.fullscreenElement.id"), "player");
    }
}

TEST_F(PageTest, VideoElementRequestsHoldTheVideosBox) {
    WebHarness& p = openWithVideo("/fullscreen.html");
    // Called on the video, yet the wrapper is what gets held. requestFullscreen() on the video, by
    // contrast, holds the video itself.
    p.eval("document.getElementById('v').webkitEnterFullscreen()");
    // This older name and the one read after leaving must report the same state as
    // fullscreenElement.
    EXPECT_EQ(p.eval("document.webkitFullscreenElement && document.webkitFullscreenElement.id"), "wrap");
    p.eval("document.getElementById('v').webkitExitFullscreen()");
    EXPECT_EQ(p.eval("document.webkitCurrentFullScreenElement"), nullptr);
    EXPECT_TRUE(p.waitForMessages("fullscreen", 2));
}

TEST_F(PageTest, WithoutInPlaceFullScreenThePageKeepsTheEnginesOwn) {
    WebHarness& p = openWithVideo("/fullscreen.html", {.fullscreenInPlace = false});
    // A built-in function prints as [native code], so finding that text shows the page script has
    // not replaced the method.
    EXPECT_EQ(p.eval("Element.prototype.requestFullscreen.toString().includes('[native code]')"), true);
    EXPECT_EQ(p.eval("typeof window.__orlenExitFullscreen"), "undefined");
    EXPECT_EQ(p.script().find("const SAME_SPACE = false;") != std::string::npos, true);
    // The engine's own full screen takes the element; the page script pins nothing.
    p.eval("void document.getElementById('wrap').requestFullscreen().catch(() => {})");
    // The engine enters full screen some time after the request, so the state is waited for and
    // not read at once.
    EXPECT_TRUE(p.waitFor("document.fullscreenElement === document.getElementById('wrap')"));
    EXPECT_EQ(p.eval("document.querySelectorAll('[data-orlen-fs], [data-orlen-fs-anc]').length"), 0);
    EXPECT_TRUE(p.messagesOf("fullscreen").empty());
    p.eval("void document.exitFullscreen().catch(() => {})");
    EXPECT_TRUE(p.waitFor("document.fullscreenElement === null"));
    p.pump(0.5);
}

TEST_F(PageTest, AFramesFullScreenClimbsToTheTopWhichAloneTellsTheApp) {
    for (const char* path : {"/frames.html", "/nested.html"}) {
        SCOPED_TRACE(path);
        WebHarness& p = open(path);
        // The top page can hold only a frame of its own. In the nested page that is the middle
        // frame, although the player asking for full screen sits one level further down.
        const std::string outer = std::string("/nested.html") == path ? "middle-frame" : "player-frame";
        ASSERT_TRUE(p.waitFor("window.frames.length === 1"));
        // The frame count shows that a frame exists, not that its page has loaded, so its listener
        // may not be ready for a message yet.
        p.pump(1.0);
        p.eval("window.frames[0].postMessage({fixture: 'fullscreen'}, '*')");
        auto on = p.waitForMessage([](const json& m) { return m.value("action", "") == "fullscreen"; });
        ASSERT_TRUE(on);
        EXPECT_EQ((*on)["on"], true);
        EXPECT_EQ(p.eval("document.fullscreenElement && document.fullscreenElement.id"), outer);
        EXPECT_EQ(p.eval("(() => { const r = document.fullscreenElement.getBoundingClientRect();"
                         " return [r.width, r.height]; })()"),
                  (json{1280, 720}));
        // The player leaving on its own climbs up too.
        p.eval("window.frames[0].postMessage({fixture: 'exit'}, '*')");
        auto off = p.waitForMessage([](const json& m) { return m.value("on", true) == false; });
        ASSERT_TRUE(off);
        EXPECT_EQ(p.eval("document.fullscreenElement"), nullptr);
        // Messages from the inner frames as well would push this above two.
        EXPECT_EQ(p.messagesOf("fullscreen").size(), 2u) << "one message each way, from the top only";
        // The application leaving first releases the frames below without a message.
        p.eval("window.frames[0].postMessage({fixture: 'fullscreen'}, '*')");
        ASSERT_TRUE(p.waitFor("document.fullscreenElement !== null"));
        p.eval("window.__orlenExitFullscreen()");
        p.pump(0.5);
        // A frame that still believed it was held would treat this as a repeated request and
        // change nothing, so a new message proves the release.
        p.eval("window.frames[0].postMessage({fixture: 'fullscreen'}, '*')");
        auto again = p.waitForMessage([](const json& m) { return m.value("on", false) == true; }, kWaitCeiling, 3);
        EXPECT_TRUE(again) << "the player was released, so it can enter again";
        // On, off and on came before. The leave started by the application adds none, so entering
        // again makes four.
        EXPECT_EQ(p.messagesOf("fullscreen").size(), 4u);
        // The top holding another element releases the frame too.
        p.eval("void document.body.requestFullscreen()");
        // The body taking over from the frame is the fifth message.
        ASSERT_TRUE(p.waitForMessages("fullscreen", 5));
        p.pump(0.5);
        p.eval("window.frames[0].postMessage({fixture: 'fullscreen'}, '*')");
        // The sixth message needs the player to have let go when the body took over; otherwise its
        // request would be a repeat.
        EXPECT_TRUE(p.waitForMessages("fullscreen", 6)) << "the player was released when the top moved on";
        EXPECT_EQ(p.eval("document.fullscreenElement.id"), outer);
    }
}

TEST_F(PageTest, AFramesRelayCannotPinAnythingButItsOwnFrame) {
    WebHarness& p = open("/frames.html");
    // A message claiming to come from a child frame but sent by the page itself
    // names no frame of the page and is ignored.
    p.eval("window.postMessage({orlen: 'orlen-fs-relay-v1', on: true}, '*')");
    // postMessage delivers later, so checking at once would pass before the message had been
    // handled.
    p.pump(0.3);
    EXPECT_EQ(p.eval("document.fullscreenElement"), nullptr);
    EXPECT_TRUE(p.messagesOf("fullscreen").empty());
}

// A frame its page refuses full screen (the frame's permissions) still offers
// it, and its page's request is held inside the window like any other.
TEST_F(PageTest, AFrameItsPageRefusesFullScreenStillOffersIt) {
    // The policy 'none' denies full screen to the frame. The frame comes from the same origin,
    // which lets the tests read its document from the top page.
    const char* addFrame =
        "(() => { const f = document.createElement('iframe'); f.setAttribute('allow', \"fullscreen 'none'\");"
        " f.src = '/tiny.html?refused'; document.body.appendChild(f); })()";
    // A new frame starts with an empty document that can already report itself complete. Checking
    // the query string makes sure the intended page is the one that has loaded.
    const char* loaded = "window.frames.length === 1 && window.frames[0].location.search === '?refused' &&"
                         " window.frames[0].document.readyState === 'complete'";
    {
        // What the engine itself answers there, in a view without the script.
        HarnessOptions plain;
        // The baseline: the engine must refuse on its own, or the true values expected later would
        // prove nothing about the script.
        plain.installScript = false;
        WebHarness& p = open("/plain.html", plain);
        p.eval(addFrame);
        ASSERT_TRUE(p.waitFor(loaded));
        EXPECT_EQ(p.eval("[window.frames[0].document.fullscreenEnabled, window.frames[0].document.webkitFullscreenEnabled]"),
                  (json{false, false}));
    }
    WebHarness& p = open("/plain.html");
    p.eval(addFrame);
    ASSERT_TRUE(p.waitFor(loaded));
    EXPECT_EQ(p.eval("[window.frames[0].document.fullscreenEnabled, window.frames[0].document.webkitFullscreenEnabled]"),
              (json{true, true}));
    // A page function sets the frame's script up; the frame's own request is
    // then held in place and reaches the application.
    p.eval("void window.frames[0].__orlenProbe()");
    p.eval("void window.frames[0].document.body.requestFullscreen()");
    auto on = p.waitForMessage([](const json& m) { return m.value("action", "") == "fullscreen"; });
    ASSERT_TRUE(on);
    EXPECT_EQ((*on)["on"], true);
    // The frame's own document must report the element as held, besides the message that reached
    // the application.
    EXPECT_EQ(p.eval("window.frames[0].document.fullscreenElement === window.frames[0].document.body"), true);
}
