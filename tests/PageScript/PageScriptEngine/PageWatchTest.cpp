#include "webharness/PageTest.hpp"

using namespace pagetest;

// The watch report: nothing while paused, one report when playback starts,
// one more when the title settles during playback (the 15 s repeat), never the
// same address and title twice.
TEST_F(PageTest, WatchReportsFollowPlaybackAndTitle) {
    WebHarness& p = openWithVideo("/paused.html");
    const std::string v = "document.getElementById('v')";
    ASSERT_TRUE(p.waitFor(v + ".readyState > 1"));
    p.pump(1.0);
    EXPECT_TRUE(p.messagesOf("watching").empty()) << "a paused video is not watched";

    p.eval("void " + v + ".play()");
    ASSERT_TRUE(p.waitForMessages("watching", 1));
    EXPECT_EQ(p.messagesOf("watching")[0],
              (json{{"action", "watching"}, {"title", "Paused film"}, {"url", server->urlA("/paused.html")}}));

    // Pausing and playing again under the same address and title: no repeat.
    p.eval(v + ".pause()");
    p.eval("void " + v + ".play()");
    ASSERT_TRUE(p.waitFor("!" + v + ".paused && " + v + ".currentTime > 0"));
    p.pump(0.5);
    EXPECT_EQ(p.messagesOf("watching").size(), 1u);

    // A single-page player settles its title after playback started.
    p.eval("document.title = 'Paused film: Episode 2'");
    ASSERT_TRUE(p.waitForMessages("watching", 2, 17)) << "the 15 s repeat reports the new title";
    EXPECT_EQ(p.messagesOf("watching")[1]["title"], "Paused film: Episode 2");
    p.pump(0.5);
    EXPECT_EQ(p.messagesOf("watching").size(), 2u);
}

