// The viewing-activity probe under Xvfb on loopback pages: the read-back 6 s
// after a finished load (on a manual time line), a sign-in address ending it
// at once, a page that finishes twice giving one result, a throwing read-back,
// a page that cannot be reached timing out, and the runs that answer at once.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "Platform/Timeline.hpp"
#include "Playback/NetflixHistory.hpp"
#include "Playback/ProbeWebView.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RefusedAddress.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"

// Drives one NetflixHistory probe per test through two independent clocks. Pages really load on
// the GTK main loop, while the probe's own delays pass just when a test advances the manual time
// line. A test calls make, then start, then usually countLoads, which needs the probe's view to be
// in the host already. Answers collect in one vector, so a test can check how often the probe
// answered as well as what it said.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using Result = NetflixHistory::Result;

class History : public ::testing::Test {
protected:
    // A skip returns from here but TearDown still runs, so the window and the session stay null
    // until made and are tested there before they are released.
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{ORLEN_PLAYBACK_PAGES});
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
        host = ProbeWebView::makeHost();
        gtk_window_set_child(GTK_WINDOW(window), host);
        gtk_window_present(GTK_WINDOW(window));
        // An ephemeral session keeps its data in memory, so no cookie or cache carries over from
        // one test to the next. The fixture owns the reference and drops it in TearDown.
        session = webkit_network_session_new_ephemeral();
    }
    void TearDown() override {
        // The probe goes first, while the window that owns its host, and the session it was given,
        // still exist.
        probe.reset();
        if (window) gtk_window_destroy(GTK_WINDOW(window));
        if (session) g_object_unref(session);
    }
    void make(const std::string& page, bool channel = true) {
        NetflixHistory::Setup s;
        s.host = host;
        s.time = time;
        // With channel false the probe gets a null session, which it reports as having no channel.
        s.session = [this, channel]() -> WebKitNetworkSession* { return channel ? session : nullptr; };
        s.userAgent = "test Version/26.6 Safari/605.1.15";
        s.page = page;
        // On a second call the new probe is built before the old one is destroyed, so for a moment
        // both share the host.
        probe = std::make_unique<NetflixHistory>(s);
    }
    void start() {
        probe->fetch([this](Result r) { results.push_back(r); });
    }
    // Counts the probe view's finished loads (the view is the host's child).
    void countLoads() {
        GtkWidget* web = gtk_widget_get_first_child(host);
        // A fatal assertion in a helper leaves just the helper. The count would stay 0 and the
        // caller's wait for a load would then fail.
        ASSERT_TRUE(web);
        // The plus sign turns the lambda into a plain function pointer, which the G_CALLBACK cast
        // needs.
        g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                             if (e == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(p);
                         }),
                         &finishedLoads);
    }

    std::unique_ptr<webharness::FixtureServer> server;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    GtkWidget* window = nullptr;
    GtkWidget* host = nullptr;
    WebKitNetworkSession* session = nullptr;
    std::unique_ptr<NetflixHistory> probe;
    std::vector<Result> results;
    int finishedLoads = 0;
};

TEST_F(History, ReadsOnePageSixSecondsAfterItsLoad) {
    make(server->urlA("/history.html"));
    start();
    countLoads();
    ASSERT_TRUE(test::waitFor([&] { return finishedLoads == 1; }));
    // Stops 0.1 s short of the delay and turns the main loop, so a read-back asked for too early
    // would have time to arrive and be seen.
    time->advance(5.9);
    test::drainMainLoop(1);
    EXPECT_TRUE(results.empty()) << "read before 6 s";
    time->advance(0.1);
    ASSERT_TRUE(test::waitFor([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok) << results[0].note;
    EXPECT_EQ(results[0].note, "read one page of activity");
    ASSERT_TRUE(results[0].payload);
    auto j = nlohmann::json::parse(*results[0].payload);
    EXPECT_EQ(j["url"], server->urlA("/history.html"));
    EXPECT_EQ(j["profile"], "Household");
    // The page's row count and the rows handed back are separate figures: five counted here, four
    // returned.
    EXPECT_EQ(j["domRowCount"], 5);
    ASSERT_EQ(j["rows"].size(), 4u);
    EXPECT_EQ(j["rows"][0]["rowAttrs"]["data-row"], "1");
    EXPECT_EQ(j["rows"][0]["dateText"], "3/1/26");
    EXPECT_EQ(j["rows"][0]["links"], nlohmann::json::array({"/title/80100172"}));
    EXPECT_EQ(j["rows"][0]["timeish"], nlohmann::json::array({"2026-03-01T20:00:00Z"}));
    // A numeric stamp comes back as text, just like the ISO stamp in the row before.
    EXPECT_EQ(j["rows"][1]["timeish"], nlohmann::json::array({"1772300000"}));
    EXPECT_EQ(j["rows"][1]["titleText"], "Black Mirror");
    EXPECT_EQ(j["rows"][2]["links"], nlohmann::json::array());
    EXPECT_EQ(j["rows"][2]["dateText"], "2/27/26");
    EXPECT_EQ(j["requestCount"], 2);
    EXPECT_EQ(j["activityish"], nlohmann::json::array({"/viewingactivity/api?page=0", "/history-shakti"}));
    EXPECT_FALSE(probe->running());
}

TEST_F(History, SignInAddressEndsAtOnce) {
    make(server->urlA("/signin.html?next=/login"));
    start();
    // The time line has not moved since start, so this answer cannot come from any delay.
    ASSERT_TRUE(test::waitFor([&] { return !results.empty(); })) << "without the 6 s wait";
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].note, "NOT SIGNED IN: the Netflix jar redirected to " + server->urlA("/signin.html?next=/login"));
    EXPECT_FALSE(results[0].payload);
}

TEST_F(History, TwoFinishedLoadsGiveOneResult) {
    make(server->urlA("/history-hop.html"));
    start();
    countLoads();
    ASSERT_TRUE(test::waitFor([&] { return finishedLoads == 2; }));
    time->advance(6);
    ASSERT_TRUE(test::waitFor([&] { return !results.empty(); }));
    test::drainMainLoop(1);
    // Runs far past both the 6 s delay and the 45 s limit, so a timer left over from either load
    // would show up as a second result.
    time->advance(60);
    test::drainMainLoop(1);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(History, ThrowingReadBackIsNoteAndPayload) {
    make(server->urlA("/history-throw.html"));
    start();
    countLoads();
    ASSERT_TRUE(test::waitFor([&] { return finishedLoads == 1; }));
    time->advance(6);
    ASSERT_TRUE(test::waitFor([&] { return !results.empty(); }));
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].note, "ERROR: rows are gone");
    // The error text is handed on as the payload too, so a payload alone does not mean a
    // successful read.
    EXPECT_EQ(results[0].payload, "ERROR: rows are gone");
}

TEST_F(History, NothingReachableTimesOut) {
    make(test::refusedURL() + "viewingactivity");
    start();
    countLoads();
    // The failure's FINISHED comes and is no page: no read-back is armed.
    ASSERT_TRUE(test::waitFor([&] { return finishedLoads == 1; }));
    test::drainMainLoop(1);
    EXPECT_EQ(time->waiting(), 1u) << "only the 45 s limit waits";
    time->advance(44.9);
    test::drainMainLoop(1);
    EXPECT_TRUE(results.empty());
    time->advance(0.1);
    // No wait on the main loop is needed here: the limit answers from inside advance.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].note, "timed out after 45 s with no page load");
    EXPECT_FALSE(results[0].ok);
}

TEST_F(History, AnswersAtOnceWithoutChannelOrWhileRunning) {
    make(server->urlA("/history.html"), false);
    start();
    ASSERT_EQ(results.size(), 1u) << "before fetch returns";
    EXPECT_EQ(results[0].note, "no netflix channel in the catalog");

    results.clear();
    make(server->urlA("/history.html"));
    start();
    // The second fetch is refused through its own callback before it returns, so the one result so
    // far is the refusal and not the first run's answer.
    start();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].note, "already running");
    EXPECT_TRUE(probe->running()) << "the first run goes on";
    // The limit of the first run is still armed after the refusal and brings its answer, the
    // second result.
    time->advance(45);
    ASSERT_EQ(results.size(), 2u);
}

}  // namespace
}  // namespace orlen
