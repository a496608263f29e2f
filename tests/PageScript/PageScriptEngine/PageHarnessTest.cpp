#include "webharness/PageTest.hpp"

#include <gtk/gtk.h>

#include "support/TestEnv.hpp"

using namespace pagetest;

// The harness itself, as later page tests rely on it: a snapshot is what is on
// screen.
TEST_F(PageTest, SnapshotsShowThePageAsDrawn) {
    WebHarness& p = open("/empty.html");
    p.eval("document.body.innerHTML = ''; document.body.style.background = 'rgb(255, 0, 0)'");
    p.pump(0.3);
    const auto png = orlen::test::freshFolder("shots") / "red.png";
    ASSERT_TRUE(p.snapshot(png));
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), &error);
    ASSERT_TRUE(texture) << (error ? error->message : "");
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(w) * 4);
    g_object_unref(texture);
    // Memory order B, G, R, A.
    const guchar* middle = &pixels[(static_cast<std::size_t>(h / 2) * w + w / 2) * 4];
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(middle[2], 255);
}

// The fixture pages imitate what later tests lean on: each page, without the
// page script, is the page as its service would serve it. One test per page,
// so that a loaded machine's slow page loads add up against no single test's
// time.
struct FixturePage {
    const char* name;
    const char* path;
    const char* check;  // truthy once the page behaves
};

class FixturePageTest : public PageTest, public ::testing::WithParamInterface<FixturePage> {};

TEST_P(FixturePageTest, BehavesAsTheServiceItImitates) {
    const FixturePage& c = GetParam();
    WebHarness& p = openWithVideo(c.path, {.installScript = false});
    EXPECT_TRUE(p.waitFor(c.check, 30)) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FixturePageTest,
    ::testing::Values(
        FixturePage{"watch", "/watch.html",
                    "!document.getElementById('v').paused && document.getElementById('v').currentTime > 0.3"},
        FixturePage{"paused", "/paused.html",
                    "document.getElementById('v').readyState >= 2 && document.getElementById('v').paused"},
        FixturePage{"live", "/live.html", "document.getElementById('v').duration === Infinity"},
        FixturePage{"selfToggle", "/self-toggle.html",
                    "(() => { const v = document.getElementById('v'); const was = v.paused;"
                    " document.body.dispatchEvent(new KeyboardEvent('keydown', {key: ' ', bubbles: true}));"
                    " return window.siteToggles === 1 && v.paused !== was; })()"},
        FixturePage{"youtube", "/youtube.html", "document.getElementById('movie_player').getPlayerState() === 2"},
        FixturePage{"netflix", "/netflix.html",
                    "netflix.appContext.state.playerApp.getAPI().videoPlayer.getAllPlayerSessionIds().length === 2"},
        FixturePage{"twoVideos", "/two-videos.html", "document.querySelectorAll('video').length === 2"}),
    [](const ::testing::TestParamInfo<FixturePage>& info) { return std::string(info.param.name); });

// The cross-origin frame really is on the other origin.
TEST_F(PageTest, TheFixtureFrameIsOnTheOtherOrigin) {
    WebHarness& p = open("/frames.html");
    ASSERT_TRUE(p.waitFor("window.frames.length === 1"));
    EXPECT_EQ(p.eval("(() => { try { return window.frames[0].document ? 'same' : 'none'; }"
                     " catch (e) { return 'cross'; } })()"),
              "cross");
    EXPECT_TRUE(p.eval("document.getElementById('player-frame').src").get<std::string>().starts_with(server->originB()));
}

// A view closed while the engine's own full screen is on must not take the
// next view down with it.
TEST_F(PageTest, AViewClosedInTheEnginesFullScreenLeavesTheNextOneWorking) {
    for (int round = 0; round < 2; ++round) {
        WebHarness& p = openWithVideo("/fullscreen.html", {.fullscreenInPlace = false});
        p.eval("void document.getElementById('wrap').requestFullscreen().catch(() => {})");
        ASSERT_TRUE(p.waitFor("document.fullscreenElement !== null")) << round;
    }
    WebHarness& next = open("/frames.html");
    EXPECT_TRUE(next.waitFor("window.frames.length === 1"));
    page.reset();
    WebHarness& last = open("/empty.html");
    EXPECT_EQ(last.eval("document.title"), "No video");
}
