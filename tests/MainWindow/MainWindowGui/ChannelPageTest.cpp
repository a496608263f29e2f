#include <gtest/gtest.h>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "Platform/Timeline.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "MainWindow/ChannelScreen.hpp"
#include "MainWindow/ChannelsView.hpp"
#include "MainWindow/MainWindowGui/LocalPages.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "support/Waits.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "QXMenuKit/QXRender.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

// The channels surface over real pooled pages: opening a channel shows its
// live page under the bar; a warm channel comes back as the same page without
// a new load; another channel has a page of its own.
TEST(ChannelPage, LivePagesComeFromThePool) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    auto root = test::freshFolder("pages");
    test::LocalPages local(root, 2);
    ChannelState state({}, *local.defaults);
    WindowFacts facts;
    // The home grid is not this test's business.
    struct NoScreens : ChannelScreens {
        Made home(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
        Made comingSoon(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
        Made history(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
    } screens;
    auto* window = new Gtk::Window();
    window->set_default_size(1180, 760);
    auto* view = Gtk::make_managed<ChannelsView>(state, facts, *local.pages, screens, *local.objects,
                                                 std::make_shared<ManualTimeline>());
    window->set_child(*view);
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return view->get_mapped(); }, test::waitCeiling));
    auto settle = [&] { EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()))); };
    settle();

    const Channel& a = local.channels[0];
    const Channel& b = local.channels[1];
    state.open(a);
    settle();
    ChannelScreen* screen = view->channelScreen();
    ASSERT_NE(screen, nullptr);
    WebKitWebView* pageA = local.web(a.id);
    ASSERT_NE(pageA, nullptr);
    EXPECT_EQ(screen->pageHost().page(), GTK_WIDGET(pageA));
    EXPECT_EQ(local.objects->onScreen.page(), pageA);
    ASSERT_TRUE(test::LocalPages::loaded(pageA));
    settle();
    EXPECT_EQ(local.loads[a.startURL], 1);
    EXPECT_STREQ(webkit_web_view_get_title(pageA), "Local channel");
    // Under the bar.
    graphene_rect_t r;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(pageA), GTK_WIDGET(screen->gobj()), &r));
    EXPECT_GT(r.origin.y, screen->dockedBar().get_height());
    auto folder = std::getenv("ORLEN_TEST_SHOTS") ? std::filesystem::path(std::getenv("ORLEN_TEST_SHOTS")) : root;
    EXPECT_FALSE(qx::QXRender::png(folder / "live-channel-page.png", *view));

    state.open(b);
    settle();
    WebKitWebView* pageB = local.web(b.id);
    ASSERT_NE(pageB, nullptr);
    EXPECT_NE(pageB, pageA);
    EXPECT_EQ(view->channelScreen()->pageHost().page(), GTK_WIDGET(pageB));
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(pageA)), nullptr);
    ASSERT_TRUE(test::LocalPages::loaded(pageB));

    // Back to the first: the same page, still loaded, no new request.
    state.home();
    settle();
    state.open(a);
    settle();
    EXPECT_EQ(local.web(a.id), pageA);
    EXPECT_EQ(view->channelScreen()->pageHost().page(), GTK_WIDGET(pageA));
    EXPECT_FALSE(webkit_web_view_is_loading(pageA));
    EXPECT_EQ(local.loads[a.startURL], 1);
    EXPECT_EQ(local.objects->onScreen.page(), pageA);

    // Reload asks the page on screen to load again.
    view->channelScreen()->reloadButton(0).activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return webkit_web_view_is_loading(pageA); }, test::waitCeiling));
    EXPECT_TRUE(MainQueue::runUntil([&] { return !webkit_web_view_is_loading(pageA); }, test::waitCeiling));

    window->unset_child();
    delete window;
    EXPECT_TRUE(test::drainMainLoop());
}

}  // namespace
}  // namespace orlen
