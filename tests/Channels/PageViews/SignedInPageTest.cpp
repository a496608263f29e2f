// Signed-in detection on real channel pages (WebKitGTK under Xvfb): a page
// sets its service's sign-in cookie in its own network session, the finished
// load reads the session through WebKit's cookie manager, and the channel
// reads as signed in; a hub follows its parent; a cleared cookie is a lost
// sign-in.
#include <gtest/gtest.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelSignInReader.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "Channels/ChannelWebView.hpp"
#include "PageTestSupport.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/AppObjects.hpp"
#include "support/Waits.hpp"
#include "webharness/FixtureServer.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Sets the cookies, makes sure the network process holds them (a request
// carries them), then moves on to the browse page, whose finished load is read.
std::string settingPage(const std::string& cookies) {
    return "<!doctype html><title>sign in</title><script>" + cookies +
           "fetch('/ping', {credentials: 'include'}).then(() => location.replace('/browse'));</script>";
}

class SignedInPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        server = std::make_unique<webharness::FixtureServer>(std::vector<fs::path>{test::freshFolder("www")});
        server->addRoute("/browse", "text/html", "<!doctype html><title>browse</title><p>rows</p>");
        server->addRoute("/ping", "text/plain", "pong");
        server->addRoute("/nf-in", "text/html",
                         settingPage("document.cookie = 'NetflixId=v%3D3%26ct%3Dabc; max-age=3600; path=/';"
                                     "document.cookie = 'nfvdid=" + std::string(20, 'x') + "; max-age=3600; path=/';"));
        server->addRoute("/nf-out", "text/html", settingPage("document.cookie = 'NetflixId=; max-age=0; path=/';"));
        server->addRoute("/dp-in", "text/html",
                         settingPage("document.cookie = 'dss_account=abc; max-age=3600; path=/';"));
    }

    // The catalogue's channel on a loopback start page.
    Channel on(const std::string& id, const std::string& url) {
        Channel c = *ChannelCatalog::channel(id, *defaults);
        c.startURL = url;
        return c;
    }
    // Loads `path` in a page of `channel`'s session and waits for the reading of its last load.
    void visit(const Channel& channel, const std::string& url, const std::string& reading) {
        auto coordinator = std::make_shared<ChannelPageCoordinator>(state, services);
        coordinator->channel = channel;  // as the view pool gives it
        auto web = ChannelWebView::build(channel, *coordinator, sessions, *defaults);
        host.put(web.get());
        int before = log.countContaining(reading);
        ChannelWebView::load(web.get(), url, objects.startPageTimeout);
        EXPECT_TRUE(MainQueue::runUntil([&] { return log.countContaining(reading) > before; }, test::waitCeiling))
            << reading;
        host.take();
    }

    std::unique_ptr<webharness::FixtureServer> server;
    fs::path folder = test::freshFolder("signedin");
    std::unique_ptr<Defaults> defaults = test::freshDefaults();
    ChannelSessions sessions{{folder / "WebsiteData", folder / "cache",
                              [](const Channel& c) { return c.storeChannelID(); }}};
    ChannelState state{{}, *defaults};
    test::AppObjects objects{*defaults, folder};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ChannelPresence presence{*defaults, {}, {folder / "signin-events.log", clock}};
    ChannelSignInReader reader{presence, [] { return PoolNote{"light", "netflix"}; }};
    ChannelPageServices services{objects.standIns, objects.standIns, reader, objects.standIns,
                                 objects.standIns.notifications, objects, objects.onScreen, objects.liveWork, objects.network,
                                 *objects.pageClock};
    test::PageHostWindow host;
    test::LogCatcher log;
};

TEST_F(SignedInPages, ASignInCookieInTheSessionReadsAsSignedInAndItsLossIsRecorded) {
    Channel netflix = on("netflix", server->urlA("/nf-in"));
    visit(netflix, server->urlA("/nf-in"), "ORLEN_PRESENCE netflix hit=1");
    EXPECT_TRUE(presence.signedIn->count("netflix"));
    EXPECT_EQ(defaults->value("orlen.channel.signedin.remembered"), json({{"netflix", true}}));
    // The log names the cookies, never their values.
    EXPECT_EQ(log.countContaining("v%3D3"), 0);

    visit(netflix, server->urlA("/nf-out"), "ORLEN_PRESENCE netflix hit=0");
    EXPECT_FALSE(presence.signedIn->count("netflix"));
    std::string events = AtomicFile::read(folder / "signin-events.log").value_or("");
    EXPECT_NE(events.find(" SIGNIN_LOST netflix warmLevel=light resident=netflix\n"), std::string::npos) << events;
}

TEST_F(SignedInPages, AHubIsNeverReadAndFollowsItsParent) {
    Channel marvel = on("marvel", server->urlB("/dp-in"));
    Channel disney = on("disneyplus", server->urlB("/dp-in"));
    auto coordinator = std::make_shared<ChannelPageCoordinator>(state, services);
    coordinator->channel = marvel;
    auto web = ChannelWebView::build(marvel, *coordinator, sessions, *defaults);
    host.put(web.get());
    ChannelWebView::load(web.get(), marvel.startURL, objects.startPageTimeout);
    ASSERT_TRUE(test::waitLoaded(web.get(), server->urlB("/browse")));
    test::drainMainLoop();
    host.take();
    EXPECT_EQ(log.countContaining("ORLEN_PRESENCE marvel"), 0);
    EXPECT_FALSE(presence.isSignedIn(marvel));

    // The parent's page reads the store the hub wrote into.
    visit(disney, server->urlB("/browse"), "ORLEN_PRESENCE disneyplus hit=1");
    EXPECT_TRUE(presence.isSignedIn(marvel));
    EXPECT_FALSE(presence.signedIn->count("marvel"));
}

}  // namespace
}  // namespace orlen
