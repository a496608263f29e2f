#include "webharness/PageTest.hpp"

using namespace pagetest;

// The watch report: nothing while paused, one report when playback starts,
// one more when the title settles during playback (the 15 s repeat), never the
// same address and title twice. The script's clock is the test's: each
// advance of 15 s runs the repeat once.
TEST_F(PageTest, WatchReportsFollowPlaybackAndTitle) {
    WebHarness& p = openWithVideo("/paused.html", {.pageClock = true});
    const std::string v = "document.getElementById('v')";
    ASSERT_TRUE(p.waitFor(v + ".readyState > 1"));
    p.advancePageClock(15);
    EXPECT_TRUE(p.messagesOf("watching").empty()) << "a paused video is not watched, not even by the repeat";

    p.eval("void " + v + ".play()");
    ASSERT_TRUE(p.waitForMessages("watching", 1));
    EXPECT_EQ(p.messagesOf("watching")[0],
              (json{{"action", "watching"}, {"title", "Paused film"}, {"url", server->urlA("/paused.html")}}));

    // Pausing and playing again under the same address and title: no repeat.
    p.eval(v + ".pause()");
    p.eval("void " + v + ".play()");
    ASSERT_TRUE(p.waitFor("!" + v + ".paused && " + v + ".currentTime > 0"));
    p.advancePageClock(15);
    EXPECT_EQ(p.messagesOf("watching").size(), 1u);

    // A single-page player settles its title after playback started.
    p.eval("document.title = 'Paused film: Episode 2'");
    p.advancePageClock(14.9);
    EXPECT_EQ(p.messagesOf("watching").size(), 1u) << "the new title waits for the repeat";
    p.advancePageClock(0.1);
    ASSERT_EQ(p.messagesOf("watching").size(), 2u) << "the 15 s repeat reports the new title";
    EXPECT_EQ(p.messagesOf("watching")[1]["title"], "Paused film: Episode 2");
    p.advancePageClock(15);
    EXPECT_EQ(p.messagesOf("watching").size(), 2u);
}

