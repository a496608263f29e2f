// The remote's first D-pad press on a real channel page with nothing ringed:
// the ring starts where the playback automation's hints say, as the
// application binds them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ChannelKeys/ChannelNavHints.hpp"
#include "Platform/MainQueue.hpp"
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

TEST(FirstStop, TheFirstDownRingsWhatAViewerWants) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
    webharness::FixtureServer server({ORLEN_PLAYBACK_PAGES});
    PagePointer pointer(PagePointer::system([](const std::string&) {}));
    RemoteNav::Hooks hooks;
    hooks.firstStop = &ChannelNavHints::firstStop;
    RemoteNav nav(pointer, hooks);
    struct Case {
        const char* path;
        const char* ringed;
    };
    // The home page's logo sits at (16, 8) and "Trending Now" above "Continue
    // Watching"; the title page's hero is above its Play; the sign-in page's
    // header is above its button.
    for (const Case c : {Case{"/home.html", "Half-watched Film"}, Case{"/title.html", "Play"},
                         Case{"/signin.html", "Sign in"}}) {
        SCOPED_TRACE(c.path);
        webharness::WebHarness page;
        ASSERT_TRUE(page.load(server.urlA(c.path)));
        auto note = std::make_shared<std::optional<std::string>>();
        nav.press("down", page.view()).start([note](std::string s) { *note = std::move(s); });
        ASSERT_TRUE(MainQueue::runUntil([&] { return note->has_value(); }, test::waitCeiling));
        EXPECT_EQ(**note, c.ringed);
        EXPECT_EQ(page.eval("document.querySelector('[data-orlen-nav-current]').textContent.trim()"), c.ringed);
    }
}

}  // namespace
}  // namespace orlen
