// A channel whose page does not load: the card in the page's place says why
// (a refusing port, a server answering 503, a web process killed, a
// certificate nobody vouches for, this computer offline), its two actions
// answer the keyboard and the phone's D-pad, and "Try again" loads the page
// once the server is up; offline, the card tries once by itself when the
// network comes back. Real pages, real loopback servers, a real display.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtkmm.h>

#include "Platform/Timeline.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "MainWindow/ChannelScreen.hpp"
#include "MainWindow/ChannelsView.hpp"
#include "MainWindow/MainWindowGui/LocalPages.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/FakeService.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RefusedAddress.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"

// Xlib last: its macros would rename the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

ORLEN_TEST_FILE_DRAWS();
#undef Status
#undef None
#undef Bool

namespace orlen {
namespace {

constexpr const char* pageBody = "<!doctype html><title>Arrived</title><body>The channel's page</body>";

// This process's web processes (the engine's, inside its sandbox's own
// processes), by id.
std::set<int> webProcesses() {
    std::map<int, int> parents;
    std::set<int> web;
    DIR* proc = opendir("/proc");
    if (!proc) return {};
    while (dirent* e = readdir(proc)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        parents[pid] = parent;
        if (line.substr(open + 1, close - open - 1).starts_with("WebKitWebProces")) web.insert(pid);
    }
    closedir(proc);
    std::set<int> mine;
    for (int pid : web)
        for (int up = parents[pid], hops = 0; up > 1 && hops < 4; up = parents[up], ++hops)
            if (up == getpid()) mine.insert(pid);
    return mine;
}

struct NoScreens : ChannelScreens {
    Made home(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
    Made comingSoon(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
    Made history(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
};

// One window with the channels surface over pages that load for real.
class FailureCard : public ::testing::Test {
protected:
    void open(const std::vector<std::string>& urls) {
        root = test::freshFolder("failure-card");
        local = std::make_unique<test::LocalPages>(root, urls);
        state = std::make_unique<ChannelState>(std::nullopt, *local->defaults);
        window = new Gtk::Window();
        window->set_default_size(1180, 760);
        view = Gtk::make_managed<ChannelsView>(*state, facts, *local->pages, screens, *local->objects,
                                              std::make_shared<ManualTimeline>());
        window->set_child(*view);
        window->present();
        ASSERT_TRUE(MainQueue::runUntil([&] { return view->get_mapped(); }, test::waitCeiling));
    }
    void TearDown() override {
        if (window) {
            window->unset_child();
            delete window;
        }
        // The views go before the pages they show.
        EXPECT_TRUE(test::drainMainLoop());
        local.reset();
        EXPECT_TRUE(test::drainMainLoop());
    }

    ChannelScreen* screen() { return view->channelScreen(); }
    PageFailureCard& card() { return screen()->failureCard(); }
    // The card shows a failure of this cause (waits for it).
    bool cardFor(const Channel& c, PageFailure::Cause cause) {
        return MainQueue::runUntil(
            [&] {
                auto f = local->pages->failure(c.id);
                return screen() && f && f->cause == cause && card().get_mapped() && !screen()->pageHost().get_visible();
            },
            test::waitCeiling);
    }
    bool pageShown(const Channel& c) {
        return MainQueue::runUntil(
            [&] {
                WebKitWebView* web = local->web(c.id);
                const char* title = web ? webkit_web_view_get_title(web) : nullptr;
                return web && !local->pages->failure(c.id) && !card().get_visible() &&
                       screen()->pageHost().get_visible() && title && std::string(title) == "Arrived";
            },
            test::waitCeiling);
    }

    // Keys as the keyboard sends them, through the X server.
    Display* x11() { return gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window->gobj()))); }
    void focusWindow() {
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 2));
        if (window->is_active()) return;
        ::Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window->gobj())));
        XRaiseWindow(x11(), xid);
        XSetInputFocus(x11(), xid, RevertToParent, CurrentTime);
        XSync(x11(), False);
        ASSERT_TRUE(MainQueue::runUntil([&] { return window->is_active(); }, test::waitCeiling));
    }
    void key(KeySym sym) {
        KeyCode code = XKeysymToKeycode(x11(), sym);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(x11(), code, True, CurrentTime);
        XTestFakeKeyEvent(x11(), code, False, CurrentTime);
        XSync(x11(), False);
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }
    std::string shots() {
        const char* folder = std::getenv("ORLEN_TEST_SHOTS");
        return folder ? folder : root.string();
    }

    std::filesystem::path root;
    WindowFacts facts;
    NoScreens screens;
    std::unique_ptr<test::LocalPages> local;
    std::unique_ptr<ChannelState> state;
    Gtk::Window* window = nullptr;
    ChannelsView* view = nullptr;
    test::LogCatcher log;
};

// A port nobody listens on: the card says the service did not answer, in its
// words and not the engine's; Try again has the focus; Return on it, once
// the server is up, brings the page; the card and the log tell the same load.
TEST_F(FailureCard, ARefusingPortThenTryAgainFromTheKeyboard) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    std::string url = test::refusedURL();
    ASSERT_FALSE(url.empty());
    open({url + "page.html"});
    const Channel& c = local->channels[0];
    state->open(c);
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::noAnswer));
    EXPECT_EQ(std::string(card().title().get_text()), c.name + " didn\u2019t answer");
    for (Gtk::Label* label : {&card().title(), &card().detail()})
        EXPECT_EQ(std::string(label->get_text()).find("onnect"), std::string::npos) << std::string(label->get_text());
    EXPECT_EQ(log.countContaining("ORLEN_CHANNEL page did not arrive:"), 1) << "the engine's words are logged";
    EXPECT_TRUE(MainQueue::runUntil([&] { return card().tryAgainButton().has_focus(); }, test::waitCeiling));
    EXPECT_EQ(local->objects->onScreen.standIn(), &card()) << "the remote's D-pad goes to the card";

    // Tab moves to the other action and an arrow back, as on any row of buttons.
    focusWindow();
    key(XK_Tab);
    EXPECT_TRUE(card().backButton().has_focus());
    key(XK_Left);
    ASSERT_TRUE(card().tryAgainButton().has_focus());

    // Still refused: the card stays, tried again.
    key(XK_Return);
    EXPECT_TRUE(MainQueue::runUntil([&] { return log.countContaining("page did not arrive:") == 2; }, test::waitCeiling));
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::noAnswer));
    // The failure that came back reaches the card on a later turn of the main
    // loop than the engine's line in the log: wait for the card to take it.
    EXPECT_TRUE(MainQueue::runUntil([&] { return !card().note().get_visible(); }, test::waitCeiling))
        << "the failure came back: no more trying";

    // The server comes up on that port: Try again brings the page.
    test::FakeService server("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    server.route("/page.html", test::FakeReply{200, {{"Content-Type", "text/html"}}, pageBody});
    ASSERT_TRUE(card().tryAgainButton().has_focus());
    key(XK_Return);
    ASSERT_TRUE(pageShown(c));
    EXPECT_EQ(server.count(), 1u);
    EXPECT_EQ(local->objects->onScreen.standIn(), nullptr) << "the page takes the D-pad again";
}

// A server answering 503, then a killed web process: each card names its
// cause; the phone's D-pad moves to Back to channels and presses it, and
// Select on Try again brings the page once the server answers.
TEST_F(FailureCard, A503AndAKilledPageAnswerThePhonesDPad) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    test::FakeService server;
    server.script("/page.html", {test::FakeReply{503, {{"Content-Type", "text/html"}}, "<title>Down</title>Busy"},
                                 test::FakeReply{200, {{"Content-Type", "text/html"}}, pageBody}});
    std::set<int> before = webProcesses();
    open({server.origin() + "/page.html"});
    const Channel& c = local->channels[0];
    state->open(c);
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::serviceError));
    EXPECT_EQ(local->pages->failure(c.id)->status, 503);
    EXPECT_NE(std::string(card().detail().get_text()).find("503 (Service Unavailable)"), std::string::npos);
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    EXPECT_FALSE(qx::QXRender::png(std::filesystem::path(shots()) / "failure-card-window.png", *view));

    PageStandIn* pad = local->objects->onScreen.standIn();
    ASSERT_EQ(pad, &card());
    EXPECT_EQ(pad->press("right"), "on Back to channels");
    EXPECT_TRUE(card().backButton().has_focus());
    EXPECT_EQ(pad->press("left"), "on Try again");
    EXPECT_EQ(pad->press("select"), "trying the page again");
    EXPECT_TRUE(card().note().get_visible()) << card().note().get_text();
    ASSERT_TRUE(pageShown(c));
    EXPECT_EQ(server.count(), 2u);

    // The page's web process is killed: the card says the page stopped.
    std::set<int> after = webProcesses();
    std::vector<int> mine;
    for (int pid : after)
        if (!before.count(pid)) mine.push_back(pid);
    ASSERT_FALSE(mine.empty()) << "no web process of this page";
    for (int pid : mine) ::kill(pid, SIGKILL);
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::stopped));
    EXPECT_EQ(local->objects->standIns.failures, 1) << "a stopped page is counted as a failed page";

    // In television mode the same card, larger.
    facts.television = true;
    ASSERT_TRUE(MainQueue::runUntil([&] { return card().has_css_class("orlen-failure-tv"); }, test::waitCeiling));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    EXPECT_FALSE(qx::QXRender::png(std::filesystem::path(shots()) / "failure-card-television.png", *view));
    facts.television = false;

    // Back leaves for the channels.
    EXPECT_EQ(pad->press("back"), "back to the channels");
    EXPECT_FALSE(state->active.get().has_value());
}

// A certificate no authority this computer trusts vouches for: the card says
// the connection could not be checked, and nothing is sent past the handshake.
TEST_F(FailureCard, AnUncheckedCertificate) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    auto ca = test::TestCA::make(test::freshFolder("failure-ca"));
    test::FakeService server(&ca);
    server.route("/page.html", test::FakeReply{200, {{"Content-Type", "text/html"}}, pageBody});
    open({server.origin() + "/page.html"});
    const Channel& c = local->channels[0];
    state->open(c);
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::insecure));
    EXPECT_EQ(server.count(), 0u);
}

// Offline: the card says so; when the network comes back it tries once by
// itself, and a second return of the network tries nothing more.
TEST_F(FailureCard, AnOfflineCardTriesOnceWhenTheNetworkComesBack) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    std::string url = test::refusedURL();
    ASSERT_FALSE(url.empty());
    open({url + "page.html"});
    local->objects->online(false);
    ASSERT_TRUE(test::drainPosted());
    const Channel& c = local->channels[0];
    state->open(c);
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::offline));
    EXPECT_EQ(card().title().get_text(), "This computer is offline");

    // The network comes back but the service still refuses: one try, then
    // the card names the service's own failure and waits for the user.
    local->objects->online(true);
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::noAnswer));
    EXPECT_EQ(log.countContaining("the network is back"), 1);

    // Offline again and back, with the server up now: the new offline card
    // tries by itself once more and the page arrives.
    local->objects->online(false);
    ASSERT_TRUE(test::drainPosted());
    card().tryAgainButton().activate();
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::offline));
    test::FakeService server("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    server.route("/page.html", test::FakeReply{200, {{"Content-Type", "text/html"}}, pageBody});
    local->objects->online(true);
    ASSERT_TRUE(pageShown(c));
    EXPECT_EQ(server.count(), 1u);
    local->objects->online(false);
    local->objects->online(true);
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(log.countContaining("the network is back"), 2) << "a page that shows is not tried again";
}

// Run by the test below inside a network namespace of its own, where no
// interface is up and no name server can be reached: the channel's name does
// not resolve, and the card says the service cannot be found.
TEST_F(FailureCard, DISABLED_AnAddressThatDoesNotResolveInItsOwnNamespace) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    open({"http://orlen-card.invalid/page.html"});
    const Channel& c = local->channels[0];
    state->open(c);
    ASSERT_TRUE(cardFor(c, PageFailure::Cause::notFound));
    EXPECT_EQ(std::string(card().title().get_text()), c.name + " can\u2019t be found");
    EXPECT_EQ(std::string(card().detail().get_text()).find("orlen-card.invalid"), std::string::npos);
}

// The name's lookup happens in a network namespace this test makes (this
// program again, under unshare), never through the machine's name servers.
TEST(FailureCardNamespace, AnAddressThatDoesNotResolve) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    auto probe = test::run({"/usr/bin/unshare", "--net", "--", "/bin/true"}, {}, 20);
    if (probe.status != 0) GTEST_SKIP() << "no network namespace here: " << probe.err;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto ran = test::run({"/usr/bin/unshare", "--net", "--", self,
                          "--gtest_filter=FailureCard.DISABLED_AnAddressThatDoesNotResolveInItsOwnNamespace",
                          "--gtest_also_run_disabled_tests"},
                         {}, 120);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out;
}

}  // namespace
}  // namespace orlen
