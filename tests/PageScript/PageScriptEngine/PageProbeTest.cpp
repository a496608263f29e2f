/*
 * Loads small local pages in a web harness and checks what the page script says about their video:
 * read directly, gathered from child frames, and held to limits on how many answers are kept or
 * passed on. Asking and choosing are separate steps: __orlenProbeAsk empties the answer list and
 * returns how many frames it asked, the answers arrive later in __orlenProbeAnswers, and
 * __orlenProbeBest picks among them and the page's own reading. Tests therefore wait between the
 * two steps. Where an exact count matters they also pump for a moment, so that a surplus answer
 * has time to show.
 */
#include "webharness/PageTest.hpp"

#include "PageScript/ProbeAsk.hpp"

using namespace pagetest;

namespace {

// The page functions return JSON as text, so eval yields a string value that needs decoding a
// second time. Anything but a string, or malformed text, throws and fails the test.
json parsed(const json& text) { return json::parse(text.get<std::string>()); }

}  // namespace

TEST_F(PageTest, ProbeReportsTheMainVideoAndWhereTheSpeedControlIs) {
    {
        WebHarness& p = open("/empty.html");
        EXPECT_EQ(parsed(p.eval("window.__orlenProbe()")),
                  (json{{"video", false}, {"url", server->urlA("/empty.html")}, {"title", "No video"}}));
        // Compared as raw text, without parsed(), so key order and spacing count here.
        EXPECT_EQ(p.eval("window.__orlenQuality()"), R"({"video":false})");
    }
    WebHarness& p = openWithVideo("/fullscreen.html");
    json probe = parsed(p.eval("window.__orlenProbe()"));
    EXPECT_EQ(probe["video"], true);
    EXPECT_EQ(probe["title"], "Full-screen layouts");
    // The two size pairs differ threefold, 320x180 against 960x540, so a reading that mixed them
    // up would fail.
    EXPECT_EQ(probe["w"], 320);
    EXPECT_EQ(probe["h"], 180);
    EXPECT_EQ(probe["cw"], 960);
    EXPECT_EQ(probe["ch"], 540);
    EXPECT_EQ(probe["paused"], true);
    EXPECT_EQ(probe["rate"], 1);
    EXPECT_EQ(probe["fsEl"], false);
    EXPECT_EQ(probe["keys"], false);
    EXPECT_EQ(probe["src"], server->urlA("/clip.webm").substr(0, 60));
    EXPECT_EQ(probe["scPaintable"], "no control");
    EXPECT_EQ(probe["speedControlVisible"], false);
    // These values vary from run to run, so only their type is checked; a missing key reads as
    // null and fails too.
    for (const char* key : {"t", "ready", "frames", "dropped"}) EXPECT_TRUE(probe[key].is_number()) << key;
    // The speed control shows, then goes inside the held element with it.
    EXPECT_EQ(p.eval("window.__orlenDo('speedUp')"), "ok");
    probe = parsed(p.eval("window.__orlenProbe()"));
    EXPECT_EQ(probe["scPaintable"], "not fullscreen");
    EXPECT_EQ(probe["speedControlVisible"], true);
    EXPECT_EQ(probe["rate"], 1.25);
    p.eval("void document.getElementById('wrap').requestFullscreen()");
    // Nothing waits here: the held state must already be in place when the evaluation before it
    // returns.
    probe = parsed(p.eval("window.__orlenProbe()"));
    EXPECT_EQ(probe["fsEl"], true);
    EXPECT_EQ(probe["scPaintable"], "inside fullscreen");
    // A control left on the body while another element is held.
    p.eval("void document.body.appendChild(document.querySelector('[data-orlen-speed]'))");
    // appendChild moves the existing node instead of copying it, so the control has left the
    // wrapper while the wrapper is still held.
    EXPECT_EQ(parsed(p.eval("window.__orlenProbe()"))["scPaintable"], "ORPHANED outside fullscreen");

    const json quality = parsed(p.eval("window.__orlenQuality()"));
    EXPECT_EQ(quality["video"], true);
    EXPECT_EQ(quality["host"], "127.0.0.1");
    EXPECT_EQ(quality["fs"], true) << "the held wrapper contains the video";
    EXPECT_EQ(quality["muted"], true);
    EXPECT_EQ(quality["drm"], false);
    EXPECT_EQ(quality["rate"], 1.25);
    EXPECT_EQ(quality["w"], 320);
    for (const char* key : {"cw", "ch", "dpr", "t", "total", "dropped"}) EXPECT_TRUE(quality[key].is_number()) << key;
}

TEST_F(PageTest, APlayerInAFrameOfAnotherOriginIsFoundByAskingThenBest) {
    WebHarness& p = open("/show.html");
    // The top frame has no video of its own.
    EXPECT_EQ(parsed(p.eval("window.__orlenProbe()"))["video"], false);
    // Asked, the frame answers with its loaded, paused video (score 2)...
    bool found = false;
    json best = askUntil(p, loaded, found);
    ASSERT_TRUE(found) << best.dump();
    EXPECT_EQ(best["video"], true);
    EXPECT_EQ(best["paused"], true);
    EXPECT_EQ(best["url"], server->urlB("/show-frame.html"));
    EXPECT_EQ(best["title"], "Watch The Crown | Netflix");
    // ...and once it plays, the playing reading (score 3).
    p.eval("tellPlayer('play')");
    // A reading without "paused" counts as paused, so only an explicit false ends the asking.
    best = askUntil(p, [](const json& b) { return b.value("paused", true) == false; }, found, 10);
    EXPECT_TRUE(found) << best.dump();
    EXPECT_EQ(p.eval("window.__orlenProbeAsk()"), 1);
    ASSERT_TRUE(p.waitFor("window.__orlenProbeAnswers.length === 1"));
    // The wait above ends at the first answer; without this pause a second one could arrive after
    // the count and go unnoticed.
    p.pump(0.3);
    EXPECT_EQ(p.eval("window.__orlenProbeAnswers.length"), 1) << "each ask starts a new list";
}

TEST_F(PageTest, ProbeBestPrefersPlayingThenLoadedAndSkipsWhatIsNotJson) {
    WebHarness& p = openWithVideo("/paused.html");
    // The top's own reading must be loaded to score 2; before that it would not outrank the
    // unready answer below.
    ASSERT_TRUE(p.waitFor("document.getElementById('v').readyState > 1"));
    // Answers as if from frames: the top's own loaded, paused reading (2) wins
    // against a video that is not ready (1) and loses to a playing one (3).
    const std::string notReady = R"({"video":true,"paused":false,"ready":1,"url":"notready"})";
    const std::string playing = R"({"video":true,"paused":false,"ready":4,"url":"playing"})";
    const std::string playing2 = R"({"video":true,"paused":false,"ready":3,"url":"second"})";
    // The inner dump() turns the JSON text into a quoted, escaped script literal, so the list
    // receives a string, as it would from a frame.
    p.eval("window.__orlenProbeAnswers.push('not json', " + json(notReady).dump() + ")");
    EXPECT_EQ(parsed(p.eval("window.__orlenProbeBest()"))["url"], server->urlA("/paused.html"));
    p.eval("window.__orlenProbeAnswers.push(" + json(playing).dump() + ", " + json(playing2).dump() + ")");
    EXPECT_EQ(parsed(p.eval("window.__orlenProbeBest()"))["url"], "playing") << "the first of the best wins";
    // An ask empties the list; without frames nothing comes back.
    EXPECT_EQ(p.eval("window.__orlenProbeAsk()"), 0);
    EXPECT_EQ(p.eval("window.__orlenProbeAnswers.length"), 0);
    EXPECT_EQ(parsed(p.eval("window.__orlenProbeBest()"))["url"], server->urlA("/paused.html"));
}

TEST_F(PageTest, AGrandchildsAnswerClimbsThroughTheMiddleFrame) {
    WebHarness& p = open("/nested.html");
    bool found = false;
    // The middle frame answers as well, so the condition insists on a video before it looks at
    // loading.
    const json best = askUntil(p, [](const json& b) { return b.value("video", false) && loaded(b); }, found);
    ASSERT_TRUE(found) << p.eval("window.__orlenProbeAnswers").dump();
    EXPECT_EQ(best["url"], server->urlA("/frame-player.html"));
    // The middle frame's own answer and the player's, nothing more.
    EXPECT_EQ(p.eval("window.__orlenProbeAnswers.length"), 2);
    // The middle frame's own answer comes first, since the player's has one more frame to climb
    // through.
    EXPECT_EQ(parsed(p.eval("window.__orlenProbeAnswers[0]"))["url"], server->urlB("/frame-middle.html"));
}

TEST_F(PageTest, TheAnswerListStopsAtForty) {
    WebHarness& p = open("/frames45.html");
    ASSERT_TRUE(p.waitFor("window.frames.length === 45"));
    // Every frame has loaded (and runs the script) before the ask.
    bool found = false;
    // The reading itself is ignored: this round only proves that at least forty frames can answer.
    askUntil(p, [&](const json&) { return p.eval("window.__orlenProbeAnswers.length").get<int>() >= 40; }, found);
    ASSERT_TRUE(found);
    // The return value counts frames asked, not answers kept: 45 are asked, 40 answers stay and
    // five are dropped.
    EXPECT_EQ(p.eval("window.__orlenProbeAsk()"), 45);
    ASSERT_TRUE(p.waitFor("window.__orlenProbeAnswers.length === 40"));
    p.pump(0.5);
    EXPECT_EQ(p.eval("window.__orlenProbeAnswers.length"), 40);
    EXPECT_EQ(parsed(p.eval("window.__orlenProbeBest()"))["video"], false);
}

// A frame carries at most forty answers upward for each request from its parent.
TEST_F(PageTest, AMiddleFrameCarriesFortyAnswersPerRequest) {
    WebHarness& p = open("/crowd.html");
    bool found = false;
    askUntil(p, [&](const json&) { return p.eval("window.__orlenProbeAnswers.length").get<int>() >= 40; }, found);
    ASSERT_TRUE(found) << "the crowd's frames did not all answer";
    // The second round shows that the allowance of forty starts afresh with each request instead
    // of running out over the document's life.
    for (int round = 0; round < 2; ++round) {
        p.eval("window.answersArrived = 0");
        EXPECT_EQ(p.eval("window.__orlenProbeAsk()"), 1);
        // The middle frame's own answer and forty of its forty-five children's.
        ASSERT_TRUE(p.waitFor("window.answersArrived >= 41")) << p.eval("window.answersArrived").dump();
        p.pump(0.5);
        EXPECT_EQ(p.eval("window.answersArrived"), 41);
        // Of the 41 arrivals the top's own list keeps 40, so both limits show in one round.
        EXPECT_EQ(p.eval("window.__orlenProbeAnswers.length"), 40);
    }
}

TEST_F(PageTest, AFrameThatWasNotAskedGetsNoAnswerAndDrivesNothing) {
    WebHarness& p = open("/hostile.html");
    const std::string player = "document.getElementById('player-frame').contentWindow";
    // The first half guards the second: until the frame's document has a video, querySelector
    // gives null and reading readyState would throw.
    ASSERT_TRUE(p.waitFor(player + ".document.querySelector('video') && " + player +
                          ".document.querySelector('video').readyState > 1"));
    // The player must already be taking keys, or its staying paused would prove nothing.
    ASSERT_TRUE(p.waitFor(player + ".__orlenKeys === true"));
    p.eval("attack()");
    ASSERT_TRUE(p.waitFor("window.adReport !== null"));
    // Neither the page nor the sibling answered, and nobody acted on the keys.
    EXPECT_EQ(p.eval("window.adReport"), json::array());
    EXPECT_EQ(p.eval(player + ".document.querySelector('video').paused"), true);
    // Looks for an entry of the given kind in one frame's key ring; the frame is passed as a
    // script expression.
    auto ringHas = [&](const std::string& frame, const std::string& what) {
        return p.eval("JSON.parse(" + frame + ".__orlenKeyRead(false)).some(e => e.what === '" + what + "')")
            .get<bool>();
    };
    EXPECT_FALSE(ringHas("window", "relay-in"));
    EXPECT_FALSE(ringHas(player, "relay-in"));
    EXPECT_EQ(p.eval(player + ".__orlenProbeAnswers.length"), 0) << "an answer it never asked for";
    // The page's own path still reaches the player.
    EXPECT_EQ(p.eval("window.__orlenKey(' ', {})"), "relayed");
    EXPECT_TRUE(p.waitFor("!" + player + ".document.querySelector('video').paused"));
    // The same lookup that was false above now turns true, which shows the earlier result was not
    // just a ring that never records relays.
    EXPECT_TRUE(ringHas(player, "relay-in"));
    // Asked by their parent, both frames do answer, so the silence before came from who was
    // asking.
    EXPECT_EQ(p.eval("window.__orlenProbeAsk()"), 2);
    EXPECT_TRUE(p.waitFor("window.__orlenProbeAnswers.length === 2"));
}
