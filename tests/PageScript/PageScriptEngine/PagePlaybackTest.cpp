/*
 * Drives the page script's playback functions on fixture pages: skips, play and pause, rate, the
 * on-screen text, the speed control and replaced bindings. A test opens a page through the
 * PageTest fixture, calls a `window.__orlen...` function with eval, then reads the effect from the
 * video element, from the call log a fixture page keeps, or from the messages the script posted.
 * The fixture holds the open page in `page`, so a later open changes what `page->` talks to. Where
 * a time limit decides the outcome, the `pageClock` option lets the test move the script's clock
 * instead of sleeping.
 */
#include "webharness/PageTest.hpp"

#include <chrono>
#include <thread>

#include "PageScript/ChannelKeyLayerSource.hpp"

using namespace pagetest;

namespace {

// Varies only the two shorter skips, in seconds; the longer ones stay at 120 and 900.
// `forwardShort` and `backShort` use the first value, `forward` and `rewind` the second.
json bindingsWithSeek(int shortStep, int medium) {
    json b = orlen::ChannelKeyLayerSource::defaultBindings({shortStep, medium, 120, 900});
    return b;
}

}  // namespace

// With the built-in medium step of 30 s, a skip from 12 s must land at 42 s.
TEST_F(PageTest, ForwardMovesTheVideoThirtySecondsAndShowsIt) {
    WebHarness& p = openWithVideo("/plain.html");
    p.eval("document.getElementById('v').currentTime = 12");
    ASSERT_TRUE(p.waitFor("Math.abs(document.getElementById('v').currentTime - 12) < 0.5"));
    // The skip and both reads of the display share one evaluation. Split in two, a slow machine
    // could let the text fade in between, and the opacity would no longer be "1".
    const json shown = p.eval("(() => { const r = window.__orlenDo('forward');"
                              " const o = document.querySelector('[data-orlen-osd]');"
                              " return [r, o.textContent, o.style.opacity]; })()");
    EXPECT_EQ(shown, json::array({"ok", "+30s", "1"}));
    EXPECT_NEAR(p.eval("document.getElementById('v').currentTime").get<double>(), 42, 0.5);
    // The same text also goes out as an "osd" message, so the wording on the page and in the
    // message must stay equal.
    auto osd = p.waitForMessage([](const json& m) { return m.value("action", "") == "osd"; });
    ASSERT_TRUE(osd);
    EXPECT_EQ((*osd)["text"], "+30s");
    // The display fades after its 800 ms.
    EXPECT_TRUE(p.waitFor("document.querySelector('[data-orlen-osd]').style.opacity === '0'"));
}

TEST_F(PageTest, MenuActionsAnswerAndLabelTheirSkips) {
    struct Case {
        const char* what;
        double from;
        double to;
        const char* text;
    };
    // Short step 45 s, medium 60 s: labels in seconds and in whole minutes.
    WebHarness& p = openWithVideo("/plain.html", {.bindings = bindingsWithSeek(45, 60)});
    // Rewind starts at 50 s with a 60 s step, which would give -10, so it stops at 0. Its label
    // still names the full step and not the 50 s actually moved.
    const Case cases[] = {
        {"forward", 10, 70, "+1m"},
        {"rewind", 50, 0, "-1m"},
        {"forwardShort", 10, 55, "+45s"},
        {"backShort", 60, 15, "-45s"},
    };
    for (const auto& c : cases) {
        p.eval("document.getElementById('v').currentTime = " + std::to_string(c.from));
        EXPECT_EQ(p.eval(std::string("window.__orlenDo('") + c.what + "')"), "ok") << c.what;
        EXPECT_NEAR(p.eval("document.getElementById('v').currentTime").get<double>(), c.to, 0.5) << c.what;
        EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').textContent"), c.text) << c.what;
    }
    // This page has a main video, so the name itself is what gets refused. Without a main video
    // the same name answers "no video".
    EXPECT_EQ(p.eval("window.__orlenDo('jump')"), "unknown");
    EXPECT_EQ(p.eval("window.__orlenSendTo()"), "unsupported");
    // The state comes back as JSON text. Parsing it first makes the comparison independent of the
    // order of its keys.
    EXPECT_EQ(json::parse(p.eval("window.__orlenSendToState()").get<std::string>()),
              (json{{"video", true}, {"wireless", false}}));
}

// The missing video is reported before the action's name is judged: even "jump", which no page
// knows, answers "no video" here.
TEST_F(PageTest, WithoutAMainVideoEveryActionAnswersNoVideo) {
    // The narrow page has to stay last, because the check after the loop still speaks to it
    // through `page`.
    for (const char* path : {"/empty.html", "/narrow.html"}) {
        WebHarness& p = open(path);
        for (const char* what : {"playPause", "forward", "speedUp", "speedReset", "fullscreen", "jump"}) {
            EXPECT_EQ(p.eval(std::string("window.__orlenDo('") + what + "')"), "no video") << path << " " << what;
        }
        // The rate has its own answer for this case, an empty text instead of "no video".
        EXPECT_EQ(p.eval("window.__orlenRate()"), "") << path;
    }
    EXPECT_EQ(page->eval("window.__orlenSendTo()"), "unsupported") << "a narrow video can still be sent";
    // Replaces the narrow page, so that the following checks see a document with no video at all,
    // where sending has nothing to work on either.
    open("/empty.html");
    EXPECT_EQ(page->eval("window.__orlenSendTo()"), "no video");
    EXPECT_EQ(json::parse(page->eval("window.__orlenSendToState()").get<std::string>()),
              (json{{"video", false}, {"wireless", false}}));
    EXPECT_EQ(page->eval("window.__orlenSpeedHold()"), false);
}

TEST_F(PageTest, TheLargerOfTwoVideosIsTheMainOne) {
    WebHarness& p = openWithVideo("/two-videos.html");
    // One step up from 1 gives 1.25 on the large video only. The small one keeping 1 shows that
    // the action picks a single video, and `__orlenRate` must read that same one.
    EXPECT_EQ(p.eval("window.__orlenDo('speedUp')"), "ok");
    EXPECT_EQ(p.eval("document.getElementById('large').playbackRate"), 1.25);
    EXPECT_EQ(p.eval("document.getElementById('small').playbackRate"), 1);
    EXPECT_EQ(p.eval("window.__orlenRate()"), "1.25");
}

TEST_F(PageTest, SeeksAreClampedOnEveryKindOfPlayer) {
    // Start and end of a recorded clip.
    {
        // The steps are pinned because the sums below depend on them: 4 - 10 must stop at 0, and 5
        // s before the end plus 30 must stop at the duration.
        WebHarness& p = openWithVideo("/plain.html", {.bindings = bindingsWithSeek(10, 30)});
        const double duration = p.eval("document.getElementById('v').duration").get<double>();
        ASSERT_GT(duration, 100);
        p.eval("document.getElementById('v').currentTime = 4");
        EXPECT_EQ(p.eval("window.__orlenDo('backShort')"), "ok");
        EXPECT_NEAR(p.eval("document.getElementById('v').currentTime").get<double>(), 0, 0.01);
        p.eval("document.getElementById('v').currentTime = " + std::to_string(duration - 5));
        EXPECT_EQ(p.eval("window.__orlenDo('forward')"), "ok");
        EXPECT_NEAR(p.eval("document.getElementById('v').currentTime").get<double>(), duration, 0.1);
    }
    // Players with their own clocks: each skips, then from a point near the
    // start skips back past 0. A live stream has no end, only the start bounds
    // it; Netflix counts in milliseconds and its watch session wins over a
    // preview; YouTube takes its own seekTo.
    struct Player {
        // One player and its expected log. `skips` run in order from the page's own starting time,
        // `nearStart` then moves its clock close to 0, and `record` is the expression that reads
        // back the positions asked for.
        const char* path;
        std::vector<const char*> skips;
        const char* nearStart;
        const char* record;
        json expected;
    };
    // YouTube's row, with steps of 10 and 30 s: 5 + 30 = 35, 35 - 10 = 25, then 3 - 10 is held at
    // 0. Netflix's last seek is 3000 - 10000 ms, again held at 0. The live log also contains the
    // test's own write of 4, hence the middle value.
    const Player players[] = {
        {"/live.html", {"forward"}, "document.getElementById('v').currentTime = 4", "window.liveSets",
         json{5030, 4, 0}},
        {"/netflix.html", {"forwardShort", "rewind"}, "window.nfTime = 3000", "window.nfCalls",
         json{{"watch", "seek", 30000}, {"watch", "seek", 0}, {"watch", "seek", 0}}},
        {"/youtube.html", {"forward", "backShort"}, "window.ytTime = 3",
         "window.ytCalls.filter(c => c[0] === 'seekTo')",
         json{{"seekTo", 35, true}, {"seekTo", 25, true}, {"seekTo", 0, true}}},
    };
    for (const auto& player : players) {
        WebHarness& p = openWithVideo(player.path);
        for (const char* skip : player.skips) {
            EXPECT_EQ(p.eval(std::string("window.__orlenDo('") + skip + "')"), "ok") << player.path << " " << skip;
        }
        p.eval(player.nearStart);
        EXPECT_EQ(p.eval("window.__orlenDo('backShort')"), "ok") << player.path;
        // The whole log is compared, so a skip that is sent twice, or to the wrong session, fails
        // as surely as a wrong position.
        EXPECT_EQ(p.eval(player.record), player.expected) << player.path;
    }
    // The element under a site player is left alone.
    EXPECT_EQ(page->eval("document.querySelector('video').currentTime"), 0);
}

// The guard lasts 350 ms. The second press comes at 200 ms and falls inside it; the third comes
// 400 ms after the second, so it counts as new even when measured from the absorbed one.
TEST_F(PageTest, TwoTogglesWithinTheGuardChangeStateOnce) {
    // Two presses 200 ms apart by the script's clock, which the test moves.
    WebHarness& p = openWithVideo("/paused.html", {.pageClock = true});
    ASSERT_EQ(p.eval("document.getElementById('v').paused"), true);
    EXPECT_EQ(p.eval("window.__orlenDo('playPause')"), "ok");
    p.advancePageClock(0.2);
    EXPECT_EQ(p.eval("window.__orlenDo('playPause')"), "ok") << "the second press is absorbed, not refused";
    EXPECT_TRUE(p.waitFor("!document.getElementById('v').paused"));
    // Read without clearing, because the end of the test reads the ring again.
    const json ring = json::parse(p.eval("window.__orlenKeyRead(false)").get<std::string>());
    std::vector<std::string> toggles;
    for (const auto& entry : ring) {
        if (entry["what"] == "toggle") toggles.push_back(entry["extra"].get<std::string>());
    }
    // Only the absorbed press leaves a "toggle" entry. An accepted one must not, or the count
    // would be two.
    ASSERT_EQ(toggles.size(), 1u) << ring.dump();
    EXPECT_TRUE(toggles[0].starts_with("ignored, ")) << ring.dump();
    EXPECT_TRUE(toggles[0].ends_with("ms after the last")) << ring.dump();
    // Past the guard a press is a new one.
    p.advancePageClock(0.4);
    EXPECT_EQ(p.eval("window.__orlenDo('playPause')"), "ok");
    EXPECT_TRUE(p.waitFor("document.getElementById('v').paused"));
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').textContent"), "Paused");
    // Reading with clear empties the ring; without, it stays.
    EXPECT_EQ(p.eval("window.__orlenKeyRead(true)"), p.eval("window.__orlenKeyRead(false)"));
    EXPECT_EQ(p.eval("window.__orlenKeyRead(false)"), "[]");
}

// The press must reach the site's own player exactly once, as the opposite of its current state:
// the YouTube page starts paused and gets `playVideo`, while the Netflix page gets `pause` on its
// watch session and nothing on the preview.
TEST_F(PageTest, PlayPauseDrivesTheSitePlayers) {
    {
        WebHarness& p = openWithVideo("/youtube.html");
        EXPECT_EQ(p.eval("window.__orlenDo('playPause')"), "ok");
        EXPECT_EQ(p.eval("window.ytCalls"), json::array({json::array({"playVideo"})}));
    }
    {
        WebHarness& p = openWithVideo("/netflix.html");
        EXPECT_EQ(p.eval("window.__orlenDo('playPause')"), "ok");
        // The inner arrays are spelled out because the JSON library reads a braced list of pairs
        // that start with a string as an object, which would never equal the logged array.
        EXPECT_EQ(p.eval("window.nfCalls"), json::array({json::array({"watch", "pause"})}));
    }
}

TEST_F(PageTest, RateStaysWithinHalfAndDoubleAndIsReportedOnChange) {
    WebHarness& p = openWithVideo("/plain.html");
    struct Step {
        const char* what;
        double rate;
    };
    // Steps are 0.25 wide. Nine presses make seven changes, since the second press at 2 and the
    // second at 0.5 leave the rate as it is.
    const Step steps[] = {{"speedUp", 1.25}, {"speedUp", 1.5}, {"speedUp", 1.75}, {"speedUp", 2}, {"speedUp", 2},
                          {"speedReset", 1}, {"speedDown", 0.75}, {"speedDown", 0.5}, {"speedDown", 0.5}};
    for (const auto& s : steps) {
        EXPECT_EQ(p.eval(std::string("window.__orlenDo('") + s.what + "')"), "ok") << s.what;
        EXPECT_EQ(p.eval("document.getElementById('v').playbackRate"), s.rate) << s.what;
    }
    EXPECT_EQ(p.eval("window.__orlenRate()"), "0.5");
    // The speed control shows the rate with two decimals and is on screen.
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-speed] span').textContent"), "0.50");
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-speed]').style.opacity"), "1");
    // Every change of value is reported once; repeats at a bound are not.
    ASSERT_TRUE(p.waitForMessages("rate", 7));
    // The wait above ends at the seventh message. This pause gives a surplus one time to arrive
    // before the list is compared.
    p.pump(0.3);
    std::vector<double> reported;
    for (const auto& m : p.messagesOf("rate")) reported.push_back(m["value"].get<double>());
    EXPECT_EQ(reported, (std::vector<double>{1.25, 1.5, 1.75, 2, 1, 0.75, 0.5}));
}

// At a bound the site player is still called, but with the limited value: 2 and not 2.25, 0.5 and
// not 0.25.
TEST_F(PageTest, RateStaysAtTheBoundsOnYouTubeToo) {
    WebHarness& p = openWithVideo("/youtube.html");
    p.eval("document.querySelector('video').playbackRate = 2");
    EXPECT_EQ(p.eval("window.__orlenDo('speedUp')"), "ok");
    p.eval("document.querySelector('video').playbackRate = 0.5");
    EXPECT_EQ(p.eval("window.__orlenDo('speedDown')"), "ok");
    EXPECT_EQ(p.eval("window.ytCalls.filter(c => c[0] === 'setPlaybackRate')"),
              json::array({json::array({"setPlaybackRate", 2}), json::array({"setPlaybackRate", 0.5})}));
    EXPECT_EQ(p.eval("document.querySelector('video').playbackRate"), 0.5);
}

TEST_F(PageTest, SpeedControlStopsTakingClicksWhenItFades) {
    WebHarness& p = openWithVideo("/plain.html", {.pageClock = true});
    EXPECT_EQ(p.eval("window.__orlenSpeedHold()"), false) << "no control before first use";
    EXPECT_EQ(p.eval("window.__orlenDo('speedUp')"), "ok");
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-speed]').style.pointerEvents"), "auto");
    // The control lasts 3 s from its last use. It must still show at 2.9 s and be gone at 3.0 s,
    // and once faded it must let clicks through to the page beneath.
    p.advancePageClock(2.9);
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-speed]').style.opacity"), "1") << "3 s after the last use";
    p.advancePageClock(0.1);
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-speed]').style.opacity"), "0");
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-speed]').style.pointerEvents"), "none");
    // Held, it stays.
    EXPECT_EQ(p.eval("window.__orlenDo('speedUp')"), "ok");
    EXPECT_EQ(p.eval("window.__orlenSpeedHold()"), true);
    // Longer than the 3 s that hid the control before, so only the hold can explain that it still
    // shows.
    p.advancePageClock(3.3);
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-speed]').style.opacity"), "1");
    // Its chips and its rate text act and keep the click from the page.
    p.eval("window.pageClicks = 0; document.addEventListener('click', () => window.pageClicks++)");
    // Index 2 is "Faster" in the order checked below. Two speedUp actions came before, so the rate
    // goes from 1.5 to 1.75; a click on the rate text then resets it to 1.
    p.eval("document.querySelectorAll('[data-orlen-speed] button')[2].click()");
    EXPECT_EQ(p.eval("document.getElementById('v').playbackRate"), 1.75);
    p.eval("document.querySelector('[data-orlen-speed] span').click()");
    EXPECT_EQ(p.eval("document.getElementById('v').playbackRate"), 1);
    EXPECT_EQ(p.eval("window.pageClicks"), 0);
    EXPECT_EQ(p.eval("Array.from(document.querySelectorAll('[data-orlen-speed] button')).map(b => b.title)"),
              (json{"Back", "Slower", "Faster", "Forward"}));
}

// A refused value must leave the earlier bindings in force. The medium step of 45 s differs from
// the built-in 30 s, so "+45s" after each bad value shows that nothing was lost or reset to the
// defaults.
TEST_F(PageTest, SetBindingsTakesOnlyCompleteBindings) {
    WebHarness& p = openWithVideo("/plain.html");
    json next = orlen::ChannelKeyLayerSource::defaultBindings({10, 45, 120, 900});
    p.eval("window.__orlenSetBindings(" + next.dump() + ")");
    p.eval("document.getElementById('v').currentTime = 10");
    EXPECT_EQ(p.eval("window.__orlenDo('forward')"), "ok");
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').textContent"), "+45s");
    json noSeek = next;
    noSeek.erase("seek");
    json badList = next;
    badList["playPause"] = "Enter";
    json zeroStep = next;
    zeroStep["seek"]["medium"] = 0;
    // Covers values that are no bindings object, a missing section, a text where a list belongs, a
    // step of zero, and a getter that throws while it is being read. The throw must not surface
    // from the call.
    const std::string junk[] = {"5", "null", "'text'", "[]", "{}", noSeek.dump(), badList.dump(), zeroStep.dump(),
                                "{get seek() { throw new Error('page trick'); }}"};
    for (const auto& j : junk) {
        EXPECT_EQ(p.eval("window.__orlenSetBindings(" + j + ")"), nullptr) << j;
        p.eval("document.getElementById('v').currentTime = 10");
        EXPECT_EQ(p.eval("window.__orlenDo('forward')"), "ok") << j;
        EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').textContent"), "+45s") << j;
    }
    // The accepted value is a copy: changing the caller's object later does nothing.
    p.eval("window.mine = " + orlen::ChannelKeyLayerSource::defaultBindings({10, 60, 120, 900}).dump() +
           "; window.__orlenSetBindings(window.mine); window.mine.seek.medium = 7");
    EXPECT_EQ(p.eval("window.__orlenDo('forward')"), "ok");
    // Had the script kept the caller's object, the step would now be 7 s and not 60.
    EXPECT_EQ(p.eval("document.querySelector('[data-orlen-osd]').textContent"), "+1m");
}

// The script runs three times here. If each run added its listeners, one change of rate would post
// three messages.
TEST_F(PageTest, InjectingTwiceLeavesOneSetOfListeners) {
    WebHarness& p = openWithVideo("/plain.html", {.injections = 2});
    // And once more by evaluation, as a careless caller might.
    p.eval(p.script());
    EXPECT_EQ(p.eval("window.__orlenKeys"), true);
    // Set on the element and not through an action, so the message can only come from a listener
    // for the change.
    p.eval("document.getElementById('v').playbackRate = 1.5");
    ASSERT_TRUE(p.waitForMessages("rate", 1));
    p.eval("void document.getElementById('v').requestFullscreen()");
    ASSERT_TRUE(p.waitForMessages("fullscreen", 1));
    p.pump(0.3);
    EXPECT_EQ(p.messagesOf("rate").size(), 1u);
    EXPECT_EQ(p.messagesOf("fullscreen").size(), 1u);
}
