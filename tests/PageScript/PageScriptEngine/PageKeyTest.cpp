#include <utility>

#include "webharness/PageTest.hpp"

#include "PageScript/ProbeAsk.hpp"

using namespace pagetest;

namespace {

const std::string kVideo = "document.getElementById('v')";

json ring(WebHarness& p) { return json::parse(p.eval("window.__orlenKeyRead(false)").get<std::string>()); }

bool ringHas(WebHarness& p, const std::string& what, const json& extra) {
    for (const auto& e : ring(p)) {
        if (e["what"] == what && e["extra"] == extra) return true;
    }
    return false;
}

// Runs `action` and reads, in the same turn of the page's event loop, the
// on-screen text shown since the last clear (null when none is): the display
// fades after its 800 ms, which a loaded machine can spend between two
// evaluations. Answers the action's result and the text.
std::pair<json, json> actAndShown(WebHarness& p, const std::string& action) {
    const json both = p.eval("(() => { const r = " + action + ";"
                             " const o = document.querySelector('[data-orlen-osd]');"
                             " return [r, o && o.style.opacity === '1' ? o.textContent : null]; })()");
    return {both.at(0), both.at(1)};
}

void hideOsd(WebHarness& p) {
    p.eval("(() => { const o = document.querySelector('[data-orlen-osd]'); if (o) o.style.opacity = '0'; })()");
}

}  // namespace

// Skips by modifier, with the built-in steps 10, 30, 120 and 900 on a clip of
// 120 s: Ctrl is Command, Alt is Option, Super (metaKey) is Control.
TEST_F(PageTest, SkipLengthsFollowTheModifiersHeld) {
    WebHarness& p = openWithVideo("/keys.html");
    struct Case {
        const char* key;
        json mods;
        json result;      // __orlenKey's answer
        double expected;  // time after the key, from 60 s
        const char* shown;
    };
    const Case cases[] = {
        {"ArrowRight", json::object(), true, 70, "+10s"},
        {"ArrowLeft", json::object(), true, 50, "\u221210s"},
        {"ArrowRight", {{"ctrlKey", true}}, true, 90, "+30s"},
        {"ArrowRight", {{"altKey", true}, {"shiftKey", true}}, true, 120, "+2m"},
        {"ArrowLeft", {{"altKey", true}}, true, 0, "\u22122m"},
        {"ArrowLeft", {{"metaKey", true}}, true, 0, "\u221215m"},
        {"ArrowRight", {{"metaKey", true}, {"shiftKey", true}}, true, 120, "+15m"},
        // Command with Shift is the application's channel navigation; Shift
        // alone and three modifiers are no skips either.
        {"ArrowLeft", {{"ctrlKey", true}, {"shiftKey", true}}, false, 60, nullptr},
        {"ArrowRight", {{"shiftKey", true}}, false, 60, nullptr},
        {"ArrowRight", {{"ctrlKey", true}, {"altKey", true}}, false, 60, nullptr},
    };
    for (const Case& c : cases) {
        p.eval(kVideo + ".currentTime = 60");
        ASSERT_TRUE(p.waitFor("Math.abs(" + kVideo + ".currentTime - 60) < 0.1"));
        hideOsd(p);
        const std::string call = std::string("window.__orlenKey('") + c.key + "', " + c.mods.dump() + ")";
        const auto [result, shown] = actAndShown(p, call);
        EXPECT_EQ(result, c.result) << call;
        EXPECT_NEAR(p.eval(kVideo + ".currentTime").get<double>(), c.expected, 0.1) << call;
        EXPECT_EQ(shown, c.shown ? json(c.shown) : json()) << call;
    }
}

TEST_F(PageTest, SpeedAndFullScreenKeys) {
    WebHarness& p = openWithVideo("/keys.html");
    struct Case {
        const char* key;
        json mods;
        json result;
        double rate;  // after the key
    };
    const Case cases[] = {
        {"d", json::object(), true, 1.25},
        {"D", {{"shiftKey", true}}, true, 1.5},  // single letters match whatever the case
        {"s", json::object(), true, 1.25},
        {"ArrowUp", {{"ctrlKey", true}}, true, 1.5},
        {"ArrowDown", {{"ctrlKey", true}}, true, 1.25},
        {"ArrowUp", {{"ctrlKey", true}, {"shiftKey", true}}, false, 1.25},
        {"ArrowUp", json::object(), false, 1.25},  // carried in the bindings, not read
        {"d", {{"ctrlKey", true}}, false, 1.25},
    };
    for (const Case& c : cases) {
        const std::string call = std::string("window.__orlenKey('") + c.key + "', " + c.mods.dump() + ")";
        EXPECT_EQ(p.eval(call), c.result) << call;
        EXPECT_DOUBLE_EQ(p.eval(kVideo + ".playbackRate").get<double>(), c.rate) << call;
    }
    EXPECT_TRUE(ringHas(p, "speed", "+ -> 1.5"));
    EXPECT_TRUE(ringHas(p, "speed", "- -> 1.25"));
    // "f" makes the video's own box full screen, and again leaves.
    EXPECT_EQ(p.eval("window.__orlenKey('f', {})"), true);
    EXPECT_EQ(p.eval("document.fullscreenElement === " + kVideo), true);
    EXPECT_EQ(p.eval("window.__orlenKey('F', {shiftKey: true})"), true);
    EXPECT_EQ(p.eval("document.fullscreenElement"), nullptr);
}

TEST_F(PageTest, EnterTogglesOnlyWhileTheFocusOwnsNothing) {
    WebHarness& p = openWithVideo("/keys.html", {.pageClock = true});
    ASSERT_TRUE(p.waitFor(kVideo + ".readyState > 1"));
    struct Case {
        const char* focus;  // element id, or null for the body
        json result;
        bool toggles;
    };
    const Case cases[] = {
        {"button", false, false}, {"link", false, false}, {"menu", false, false},
        {nullptr, true, true},    {"v", true, true},
    };
    p.eval(kVideo + ".tabIndex = 0");
    for (const Case& c : cases) {
        const std::string focus = c.focus ? std::string("document.getElementById('") + c.focus + "')" : "document.body";
        p.eval("(() => { document.activeElement && document.activeElement.blur(); " + focus + ".focus(); })()");
        ASSERT_EQ(p.eval("document.activeElement.id"), c.focus ? json(c.focus) : json(""));
        const bool before = p.eval(kVideo + ".paused").get<bool>();
        // The toggle guard takes presses within 350 ms as one.
        p.advancePageClock(0.4);
        EXPECT_EQ(p.eval("window.__orlenKey('Enter', {})"), c.result) << (c.focus ? c.focus : "body");
        EXPECT_EQ(p.eval(kVideo + ".paused").get<bool>(), c.toggles ? !before : before) << (c.focus ? c.focus : "body");
    }
}

TEST_F(PageTest, TypingAndPagesWithoutAMainVideoKeepTheirKeys) {
    const char* keys[] = {"' '", "'Enter'", "'d'", "'s'", "'f'", "'ArrowLeft'", "'ArrowRight'"};
    {
        WebHarness& p = openWithVideo("/keys.html");
        for (const char* field : {"search", "editor"}) {
            p.eval(std::string("document.getElementById('") + field + "').focus()");
            for (const char* key : keys) {
                EXPECT_EQ(p.eval(std::string("window.__orlenKey(") + key + ", {})"), false) << field << " " << key;
            }
        }
        EXPECT_EQ(p.eval(kVideo + ".paused"), true);
        EXPECT_EQ(p.eval(kVideo + ".playbackRate"), 1);
        EXPECT_EQ(p.eval(kVideo + ".currentTime"), 0);
        EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]')"), nullptr);
    }
    for (const char* path : {"/empty.html", "/narrow.html"}) {
        WebHarness& p = open(path);
        for (const char* key : keys) {
            EXPECT_EQ(p.eval(std::string("window.__orlenKey(") + key + ", {})"), false) << path << " " << key;
        }
        EXPECT_TRUE(ringHas(p, "branch", "no video, passed to the page")) << path;
        EXPECT_TRUE(ringHas(p, "speed", "no video")) << path;
    }
    // A document with neither body nor root element.
    WebHarness& p = open("/empty.html");
    EXPECT_EQ(p.eval("(() => { const root = document.documentElement; root.remove();"
                     " const r = window.__orlenKey(' ', {}); document.appendChild(root); return r; })()"),
              false);
}

TEST_F(PageTest, YouTubeOwnsSpaceAndAKeyTheSiteTakesIsNotRelayed) {
    WebHarness& p = openWithVideo("/youtube.html");
    // The site prevents Space itself: taken, so not relayed, and not toggled here.
    EXPECT_EQ(p.eval("window.__orlenKey(' ', {})"), true);
    EXPECT_EQ(p.eval("window.ytCalls"), json::array({json::array({"space"})}));
    EXPECT_TRUE(ringHas(p, "branch", "YouTube owns Space; standing down"));
    for (const auto& e : ring(p)) EXPECT_NE(e["what"], "relay");
    // Enter is still the script's, through the site's own player.
    EXPECT_EQ(p.eval("window.__orlenKey('Enter', {})"), true);
    EXPECT_EQ(p.eval("window.ytCalls[1]"), json::array({"playVideo"}));
}

TEST_F(PageTest, ARelayedSpaceTogglesThePlayerInAChildFrame) {
    WebHarness& p = open("/frames.html");
    ASSERT_TRUE(p.waitFor("window.frames.length === 1"));
    // Wait until the player's frame can answer (its script runs and its clip is loaded).
    bool ready = false;
    askUntil(p, loaded, ready);
    ASSERT_TRUE(ready);
    EXPECT_EQ(p.eval("window.__orlenKey(' ', {})"), "relayed");
    EXPECT_TRUE(ringHas(p, "relay", "  -> 1 frame(s)"));
    // The child plays its own video: it reports what it plays.
    auto watching = p.waitForMessage([](const json& m) { return m.value("action", "") == "watching"; }, 10);
    ASSERT_TRUE(watching);
    EXPECT_EQ((*watching)["url"], server->urlB("/frame-player.html"));
    // Without child frames nobody takes it.
    WebHarness& q = open("/empty.html");
    EXPECT_EQ(q.eval("window.__orlenKey(' ', {})"), false);
}

TEST_F(PageTest, RemoteActionsDriveThePlayersDirectly) {
    {
        WebHarness& p = open("/empty.html");
        EXPECT_EQ(p.eval("window.__orlenAct('seek', 10)"), "no video");
        EXPECT_EQ(p.eval("window.__orlenAct('toggle')"), "no video");
        EXPECT_EQ(p.eval("window.__orlenAct('fullscreen')"), "no video");
        EXPECT_EQ(p.eval("window.__orlenAct('jump', 1)"), "unknown");
    }
    {
        WebHarness& p = openWithVideo("/keys.html");
        p.eval(kVideo + ".currentTime = 50");
        ASSERT_TRUE(p.waitFor("Math.abs(" + kVideo + ".currentTime - 50) < 0.1"));
        EXPECT_EQ(actAndShown(p, "window.__orlenAct('seek', -10)"), std::make_pair(json("seek"), json("\u221210s")));
        EXPECT_NEAR(p.eval(kVideo + ".currentTime").get<double>(), 40, 0.1);
        EXPECT_EQ(actAndShown(p, "window.__orlenAct('seek', 120)"), std::make_pair(json("seek"), json("+2m")));
        EXPECT_EQ(actAndShown(p, "window.__orlenAct('toggle')"), std::make_pair(json("toggle"), json("Play")));
        EXPECT_EQ(p.eval("window.__orlenAct('jump', 1)"), "unknown");
        // The page layer's own full screen, whatever a key is bound to.
        EXPECT_EQ(p.eval("window.__orlenAct('fullscreen')"), "fullscreen");
        EXPECT_TRUE(p.waitFor("!!document.fullscreenElement && document.fullscreenElement.contains(" + kVideo + ")"));
        EXPECT_FALSE(ringHas(p, "keydown", "synthetic repeat=0")) << "no key in between";
    }
    {
        // A site player without a main video still takes them; its errors come back as text.
        WebHarness& p = openWithVideo("/youtube.html");
        p.eval("document.querySelector('video').style.width = '100px'");
        EXPECT_EQ(p.eval("window.__orlenAct('seek', 30)"), "seek");
        EXPECT_EQ(p.eval("window.ytCalls"), json::array({json::array({"seekTo", 35, true})}));
        p.eval("document.getElementById('movie_player').seekTo = () => { throw new Error('player gone'); }; true");
        EXPECT_EQ(p.eval("window.__orlenAct('seek', 5)"), "error: player gone");
    }
}

TEST_F(PageTest, TheKeyRingIsReadAndOptionallyEmptied) {
    WebHarness& p = open("/empty.html");
    p.eval("window.__orlenKey(' ', {})");
    const json before = ring(p);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0]["what"], "keydown");
    EXPECT_EQ(before[0]["extra"], "synthetic repeat=0");
    EXPECT_TRUE(before[0]["t"].is_number_integer());
    EXPECT_EQ(ring(p), before) << "reading without clearing keeps it";
    EXPECT_EQ(json::parse(p.eval("window.__orlenKeyRead(true)").get<std::string>()), before);
    EXPECT_EQ(ring(p), json::array());
}
