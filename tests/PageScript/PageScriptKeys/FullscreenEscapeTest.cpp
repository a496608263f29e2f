#include "webharness/PageTest.hpp"
#include "support/ProgramDisplay.hpp"

#include <X11/keysym.h>

ORLEN_TEST_FILE_DRAWS();

using namespace pagetest;

// ctest runs each suite by its name: the page tests of real keys are a suite of their own.
using PageKeysTest = PageTest;

namespace {

// Keys go through XTEST to the focused window: this program has a display of
// its own, so no other test's window takes the focus between two presses.

const char* kHeld = "document.querySelector('[data-orlen-fs=\"1\"]')";

}  // namespace

TEST_F(PageKeysTest, EscapeLeavesUnlessTypingAndTheAppCanLeaveQuietly) {
    WebHarness& p = openWithVideo("/fullscreen.html");
    p.eval("window.pageEscapes = 0; window.addEventListener('keydown', e => { if (e.key === 'Escape') pageEscapes++; })");
    // Escape typed in a text field does not leave.
    p.eval("document.getElementById('wrap').requestFullscreen(); document.getElementById('field').focus()");
    p.pressKey(XK_Escape);
    ASSERT_TRUE(p.waitFor("window.pageEscapes === 1"));
    EXPECT_EQ(p.eval(kHeld + std::string(" !== null")), true);
    // A real Escape elsewhere leaves, tells the application and never reaches the site.
    p.eval("document.activeElement.blur()");
    p.pressKey(XK_Escape);
    ASSERT_TRUE(p.waitFor(kHeld + std::string(" === null")));
    EXPECT_EQ(p.eval("window.pageEscapes"), 1);
    ASSERT_TRUE(p.waitForMessages("fullscreen", 2));
    auto fs = p.messagesOf("fullscreen");
    ASSERT_EQ(fs.size(), 2u);
    EXPECT_EQ(fs[1]["on"], false);
    // The application leaving first: no message, and a later Escape is the page's.
    p.eval("void document.getElementById('wrap').requestFullscreen()");
    EXPECT_EQ(p.eval("window.__orlenExitFullscreen()"), nullptr);
    EXPECT_EQ(p.eval("document.fullscreenElement"), nullptr);
    ASSERT_TRUE(p.waitForMessages("fullscreen", 3));
    p.pressKey(XK_Escape);
    EXPECT_TRUE(p.waitFor("window.pageEscapes === 2"));
    EXPECT_EQ(p.messagesOf("fullscreen").size(), 3u);
}

// A frame that neither plays media nor was pressed keeps the engine's own
// full-screen methods (the engine grants full screen only during a press); the
// frame's first press, seen before the page's own listeners, or the body's
// set-up puts the in-place ones there, so the press's own request is held in
// place, here in a frame below the top, which holds the frame's element.
// Whether full screen is offered reads true from the start.
TEST_F(PageKeysTest, AFrameAnswersFullScreenInPlaceFromItsFirstPress) {
    const auto native = [](const char* w) {
        return std::string(w) + ".Element.prototype.requestFullscreen.toString().includes('[native code]')";
    };
    // frames30.html: the first frame is a small page of the same origin.
    const char* child = "window.frames[0]";
    const char* childLoaded =
        "window.frames[0].document.readyState === 'complete' && window.frames[0].location.pathname === '/tiny.html'";
    {
        WebHarness& p = open("/frames30.html");
        ASSERT_TRUE(p.waitFor(childLoaded));
        EXPECT_EQ(p.eval(native("window")), true);
        EXPECT_EQ(p.eval(native(child)), true);
        EXPECT_EQ(p.eval("window.frames[0].document.fullscreenEnabled && window.frames[0].document.webkitFullscreenEnabled"),
                  true);
        EXPECT_EQ(p.eval("window.frames[0].document.fullscreenElement"), nullptr);
        // The frame's page asks from its own key listener, as a player's full-screen key does.
        p.eval("window.frames[0].addEventListener('keydown', e => {"
               " if (e.key === 'x') window.frames[0].document.body.requestFullscreen(); })");
        p.eval("window.frames[0].focus()");
        p.pressKey(XK_x);
        auto on = p.waitForMessage([](const json& m) { return m.value("action", "") == "fullscreen"; });
        ASSERT_TRUE(on);
        EXPECT_EQ((*on)["on"], true);
        EXPECT_EQ(p.eval("window.frames[0].document.fullscreenElement === window.frames[0].document.body"), true);
        EXPECT_EQ(p.eval("document.fullscreenElement === document.querySelector('iframe')"), true);
        EXPECT_EQ(p.eval(native(child)), false);
    }
    {
        // A click on the frame's own full-screen button: the press comes first.
        WebHarness& p = open("/frames30.html");
        ASSERT_TRUE(p.waitFor(childLoaded));
        p.eval("(() => { const d = window.frames[0].document; const b = d.createElement('button');"
               " b.id = 'fs'; b.textContent = 'Full screen'; b.style.cssText = 'position:fixed;left:0;top:0;width:60px;height:30px';"
               " b.onclick = () => d.body.requestFullscreen(); d.body.appendChild(b); })()");
        EXPECT_EQ(p.eval(native(child)), true);
        const json at = p.eval("(() => { const f = document.querySelector('iframe').getBoundingClientRect();"
                               " return [f.left + f.width / 4, f.top + f.height / 4]; })()");
        p.clickAt(at[0].get<double>(), at[1].get<double>());
        auto on = p.waitForMessage([](const json& m) { return m.value("action", "") == "fullscreen"; });
        ASSERT_TRUE(on) << "the click reached: " << p.eval("window.frames[0].document.activeElement.id").dump();
        EXPECT_EQ(p.eval("window.frames[0].document.fullscreenElement === window.frames[0].document.body"), true);
        EXPECT_EQ(p.eval(native(child)), false);
    }
    {
        // A page function sets the frame's body up, and full screen with it.
        WebHarness& p = open("/frames30.html");
        ASSERT_TRUE(p.waitFor(childLoaded));
        EXPECT_EQ(p.eval("JSON.parse(window.frames[0].__orlenProbe()).video"), false);
        EXPECT_EQ(p.eval(native(child)), false);
        EXPECT_EQ(p.eval(native("window.frames[2]")), true) << "the other frames are left as they were";
    }
}
