// The watch-link run with its real page reader under Xvfb: imitation Disney+
// and HBO Max pages on the loopback fixture server, each read in a probe view
// over the channel's own website data (a store in the test's folder, signed
// in by a cookie) or the fresh-jar control's, the waits on a manual time line
// and the reports in the test's folder.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/ProbeWebView.hpp"
#include "PlaybackVerify/WatchLinks.hpp"
#include "PlaybackVerify/WatchLinksPage.hpp"
#include "Shell/VerificationHooks.hpp"
#include "support/FileBytes.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RefusedAddress.hpp"
#include "support/TestEnv.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"

// Drives the watch-link reader and the run over it without real sign-ins or real seconds, and
// checks what they leave behind. A test signs in first if its page needs it, calls make(), then
// starts a run with links->run() or a bare read with fetchAlone(). Page loads happen in real time,
// so the test waits for the loaded stage before it moves the manual time line with pass(). The end
// of a read lands in `reads` and, in a run, goes on to WatchLinks, whose reports the helpers parse
// back from the test's folder. The tests share no folder, as each has a fixture object of its own.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using Found = WatchLinks::Found;
using nlohmann::json;

// The web processes running below this test program (directly or through
// the sandbox's launcher).
std::set<int> webProcesses() {
    // The process name stands in parentheses and may itself hold spaces or a ')', so parsing
    // starts after the last one: "42 (a) b) S 7 ..." gives 7. A text without ')' gives 0, which
    // ends the walk below.
    auto parentOf = [](int pid) {
        const std::string stat = test::slurp("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        int parent = 0;
        char state = 0;
        if (close != std::string::npos) std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent);
        return parent;
    };
    const int self = ::getpid();
    std::set<int> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        // Entries such as "self" must be skipped before std::stoi, which would throw on them.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        // Linux cuts this name at 15 characters, so the 16 of WebKitWebProcess come back without
        // the last "s".
        if (test::slurp(e.path() / "comm") != "WebKitWebProces\n") continue;
        // Climbs from the parent upwards until it meets this program, init or a parent of 0.
        // Processes may end or be replaced during the climb, so 16 hops bound it.
        for (int p = parentOf(pid), hops = 0; p > 1 && hops < 16; p = parentOf(p), ++hops)
            if (p == self) {
                found.insert(pid);
                break;
            }
    }
    return found;
}

// Takes `all` by value, so the caller's set stays as it was; ids in `old` that are not in it
// change nothing.
std::set<int> without(std::set<int> all, const std::set<int>& old) {
    for (int pid : old) all.erase(pid);
    return all;
}

// make() uses this as its default channel lookup; an unknown id gives nullopt.
std::optional<Channel> builtinChannel(const std::string& id) {
    for (const auto& c : ChannelCatalog::builtin())
        if (c.id == id) return c;
    return std::nullopt;
}

class WatchLinksPageTest : public ::testing::Test {
protected:
    // A skip here still leads to TearDown(), with the window and the smart pointers null, so
    // TearDown() must cope with a fixture that was never built.
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{ORLEN_PLAYBACK_PAGES});
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
        host = ProbeWebView::makeHost();
        gtk_window_set_child(GTK_WINDOW(window), host);
        gtk_window_present(GTK_WINDOW(window));
        sessions = std::make_unique<ChannelSessions>(ChannelSessions::Layout{
            folder / "data", folder / "cache", [](const Channel& c) { return "store-" + c.storeChannelID(); }, 0});
        // Only these two services are redirected from the start. A test that reads another one,
        // such as peacock, adds its own entry before the fetch, or the reader gets the rule's real
        // page.
        pages = {{"disneyplus", server->urlA("/watch-disney.html")}, {"hbomax", server->urlA("/watch-hbo.html")}};
    }
    // The run goes first, since it was built over *hooks and calls into the page. The sessions go
    // last, after the window is destroyed and the posted work has run, so that nothing still
    // pending finds its session gone.
    void TearDown() override {
        links.reset();
        page.reset();
        hooks.reset();
        if (window) gtk_window_destroy(GTK_WINDOW(window));
        EXPECT_TRUE(test::drainPosted());
        sessions.reset();
    }

    // The reader and the run over it; `channels` limits the catalogue.
    void make(EnvMap env = {}, bool freshJar = false,
              std::function<std::optional<Channel>(const std::string&)> channels = builtinChannel) {
        // Hooks, reader and run are built in that order because each later one uses an earlier
        // one. The time line, the sessions and `reads` belong to the fixture and carry over when a
        // test calls make() a second time.
        VerificationHooks::Setup hs;
        hs.folder = folder;
        hs.log = [this](const std::string& l) { log.push_back(l); };
        hooks = std::make_unique<VerificationHooks>(std::move(env), time, hs);
        WatchLinksPage::Setup s;
        s.host = host;
        s.time = time;
        s.channel = std::move(channels);
        // The same lookup as in signIn(), so the reader meets the cookie that was put there.
        s.session = [this](const Channel& c) { return sessions->session(c); };
        s.userAgent = std::string("test") + WatchLinksPage::agentSuffix;
        s.freshJar = freshJar;
        // Looked up at each call, so a test may change `pages` after make(). Only the address
        // loaded changes: the report's "page" still shows the rule's own address, while "finalURL"
        // shows the fixture server's.
        s.address = [this](const WatchLinkRules::Rule& rule) {
            auto it = pages.find(rule.channel);
            return it != pages.end() ? it->second : rule.page;
        };
        // `links` is filled only at the end of make(), so it is looked up when the text arrives;
        // the reader must not trace while it is being constructed.
        s.trace = [this](const std::string& text) { links->trace(text); };
        page = std::make_unique<WatchLinksPage>(s);
        WatchLinks::Setup w;
        // Every read's own end is recorded, also the ones the run ignores.
        w.fetch = [this](const std::string& id, WatchLinks::Progress p, WatchLinks::Completion c) {
            // The result is recorded before the run hears of it, because the run may start the
            // next leg from inside c(). By the time that leg shows, this read is already counted.
            page->fetch(id, p, [this, c](Found f) {
                reads.push_back(f);
                c(f);
            });
        };
        w.otherOrlenIsRunning = [] { return false; };
        // The hold is counted when taken and again when the returned function is called, so a test
        // can tell a missing release from a double one.
        w.holdActivity = [this](const std::string&) {
            ++held;
            return std::function<void()>([this] { ++released; });
        };
        w.log = [this](const std::string& l) { log.push_back(l); };
        links = std::make_unique<WatchLinks>(*hooks, std::move(w));
    }

    // A read outside a run, its progress texts recorded.
    void fetchAlone(const std::string& id) {
        // Bypasses WatchLinks, so there is no leg budget, heartbeat or per-service report: such
        // tests look at `reads` and `progress` instead.
        page->fetch(
            id, [this](const std::string& text) { progress.push_back(text); },
            [this](Found f) { reads.push_back(f); });
    }

    // The channel's own store holds a sign-in.
    void signIn(const std::string& id) {
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        auto channel = builtinChannel(id);
        ASSERT_TRUE(channel);
        WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(sessions->session(*channel));
        // The domain must be the fixture server's host, or the cookie would not be sent to its
        // pages. The last argument is the age in seconds, one hour.
        SoupCookie* cookie = soup_cookie_new("signed", "1", "127.0.0.1", "/", 3600);
        bool added = false;
        // The callback has no captures, so it converts to a plain C function and gets the address
        // of `added` as its data. The wait below keeps that local alive until the callback has
        // written to it.
        webkit_cookie_manager_add_cookie(
            cookies, cookie, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer done) {
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                *static_cast<bool*>(done) = true;
            },
            &added);
        // The call does not take the cookie over, so it is freed here.
        soup_cookie_free(cookie);
        ASSERT_TRUE(test::waitFor([&] { return added; }));
    }

    // Moves the time line on a second at a time; each step waits for what it
    // set going (a page evaluation re-arms its poll, or a read ends). A step
    // that set nothing going (the run has moved past its polls) finds neither:
    // the callers check the stage the run reached, not each step.
    void pass(int seconds) {
        // One big jump would not do: a page answers in real time, and its next poll is armed only
        // after the answer. In a lone read the 60 s limit and a poll make waiting() 2; when the
        // poll fires it drops to 1, and returns to 2 once the page has answered.
        for (int i = 0; i < seconds; ++i) {
            const auto armed = time->waiting();
            const auto ended = reads.size();
            time->advance(1);
            (void)test::waitFor([&] { return time->waiting() >= armed || reads.size() != ended; }, 10);
        }
    }

    // The leg must already be in the report, as indexing a const json array past its end is
    // undefined; waitStage() checks the size first.
    std::string stage(std::size_t leg) const { return summary()["results"][leg]["stage"].get<std::string>(); }
    // Read afresh at each call, so it shows the report as it is now; parsing throws if the file is
    // empty or cut short.
    json summary() const { return json::parse(test::slurp(folder / "orlen-watchlinks.json")); }
    json one(const std::string& id) const {
        return json::parse(test::slurp(folder / ("orlen-watchlinks-" + id + ".json")));
    }
    std::string trace() const { return test::slurp(folder / "orlen-watchlinks-trace.txt"); }
    int count(const std::string& piece) const {
        const std::string t = trace();
        int n = 0;
        for (auto at = t.find(piece); at != std::string::npos; at = t.find(piece, at + 1)) ++n;
        return n;
    }
    // Waits in real time while the manual time line stands still, so no poll or budget can fire
    // meanwhile. The size check covers a leg that is not in the report yet.
    bool waitStage(std::size_t leg, const std::string& text) {
        return test::waitFor([&] {
            auto s = summary();
            return s["results"].size() > leg && s["results"][leg]["stage"] == text;
        });
    }
    // The imitation Disney+ page draws its rows on a timer of its own after
    // the load: on a busy machine the first look at t = 6 s, which the manual
    // time line brings at once, could otherwise come before them.
    bool rowsDrawn() const {
        // The title is the page's own signal; a view that is gone or has no title yet counts as
        // not drawn.
        return test::waitFor([&] {
            WebKitWebView* v = view();
            const char* title = v ? webkit_web_view_get_title(v) : nullptr;
            return title && std::string_view(title).ends_with("rows drawn");
        });
    }
    // Null when no read has a view in the window. A view kept after its read is taken out of the
    // host, so it is not found here.
    WebKitWebView* view() const {
        GtkWidget* child = gtk_widget_get_last_child(host);
        return child ? WEBKIT_WEB_VIEW(child) : nullptr;
    }

    std::filesystem::path folder = test::freshFolder("watchlinks-page");
    std::unique_ptr<webharness::FixtureServer> server;
    // Shared by the hooks and the reader, so one advance() moves both the run's waits and the
    // page's polls.
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    GtkWidget* window = nullptr;
    GtkWidget* host = nullptr;
    std::unique_ptr<ChannelSessions> sessions;
    std::map<std::string, std::string> pages;
    std::unique_ptr<VerificationHooks> hooks;
    std::unique_ptr<WatchLinksPage> page;
    std::unique_ptr<WatchLinks> links;
    // In the order in which reads end, including reads the run had already given up.
    std::vector<Found> reads;
    std::vector<std::string> progress;
    std::vector<std::string> log;
    int held = 0, released = 0;
};

TEST_F(WatchLinksPageTest, ReadsEachLegsPageInTheChannelsStore) {
    signIn("disneyplus");
    signIn("hbomax");
    make();
    std::optional<std::vector<Found>> done;
    // Blanks around names are trimmed and the empty entry is dropped, which leaves the three
    // planned legs.
    links->run(" disneyplus ,, hbomax ,netflix ", [&](std::vector<Found> r) { done = r; });
    EXPECT_EQ(summary()["state"], "partial");
    EXPECT_EQ(summary()["planned"], 3);
    ASSERT_TRUE(waitStage(0, "loaded, waiting for the rows to build"));
    ASSERT_TRUE(rowsDrawn());
    // The first look at a page comes 6 s after its load and finds enough links, so the first leg
    // ends here and the second begins.
    pass(6);
    ASSERT_TRUE(waitStage(1, "loaded, waiting for the rows to build"));
    auto disney = one("disneyplus");
    EXPECT_EQ(disney["stage"], "done");
    EXPECT_EQ(disney["page"], "https://www.disneyplus.com/");
    EXPECT_EQ(disney["finalURL"], server->urlA("/watch-disney.html"));
    EXPECT_EQ(disney["url"], server->urlA("/play/resume-1"));
    EXPECT_EQ(disney["why"], "picked " + server->urlA("/play/resume-1") +
                                 " (part way through, resumes into the stream; matched \"/play/\" (rank 1 of 3); "
                                 "\"Bluey\")");
    // 27 anchors, one address twice; every /play/ and /browse/entity- one matches.
    EXPECT_EQ(disney["hrefsSeen"], 26);
    // All 24 matches are counted, but the report lists only 8 of them as candidates.
    EXPECT_EQ(disney["matched"], 24);
    EXPECT_EQ(disney["candidates"].size(), 8u);
    EXPECT_EQ(disney["note"], "");
    // The trace counts anchors before the repeated address is dropped, hence 27 here against 26 in
    // hrefsSeen.
    EXPECT_NE(trace().find("  disneyplus: reading the links (27 anchors after 1 tries)\n"), std::string::npos);

    // The second leg needs 6 s of its own. The third needs none: without a rule it ends at once,
    // still at stage "started".
    pass(6);
    ASSERT_TRUE(test::waitFor([&] { return done.has_value(); }));
    EXPECT_EQ(one("hbomax")["url"], server->urlA("/video/watch/episode-7/urn:hbo:episode:7"));
    EXPECT_EQ(one("netflix")["stage"], "started");
    EXPECT_EQ(one("netflix")["note"], "no watch-link rule for netflix");
    EXPECT_NE(std::find(log.begin(), log.end(), "ORLEN_PROBE_WATCHLINKS netflix: stage=started hrefs=0 matched=0 -> NONE ()"),
              log.end());
    EXPECT_EQ(summary()["state"], "done");
    // A leg without a rule counts as run but not as one that gave a link, so this is 3 and the
    // trace says 2 of 3.
    EXPECT_EQ(summary()["run"], 3);
    EXPECT_NE(trace().find("run done: 2 of 3 services gave a link"), std::string::npos);
    // One hold spans the whole run, not one for each leg.
    EXPECT_EQ(held, 1);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(page->holding()) << "a finished read lets its page go";
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(gtk_widget_get_first_child(host), nullptr);
}

TEST_F(WatchLinksPageTest, RowsThatComeLateAreWaitedForWithHeartbeats) {
    signIn("disneyplus");
    pages["disneyplus"] = server->urlA("/watch-disney.html?late");
    make();
    links->run("disneyplus");
    ASSERT_TRUE(waitStage(0, "loaded, waiting for the rows to build"));
    // Looks come at 6, 9, 12, 15 and 18 s, so the fifth try is the latest at 20 s. Heartbeats come
    // every 5 s, which makes four; the first, at 5 s, precedes the first look and so still names
    // the loaded stage.
    pass(20);
    EXPECT_EQ(count("\u2026disneyplus still "), 4);
    EXPECT_NE(trace().find("\u2026disneyplus still loaded, waiting for the rows to build at 5 s\n"), std::string::npos);
    EXPECT_NE(trace().find("\u2026disneyplus still looking for rows (try 5) at 20 s\n"), std::string::npos);
    EXPECT_TRUE(reads.empty());
    std::optional<ChannelWebView::ScriptAnswer> built;
    // Builds the rows by hand between two looks. Waiting for the answer makes sure they exist
    // before the sixth look at 21 s.
    ChannelWebView::callAsync(view(), "window.buildRows(); return 1;", nullptr,
                              [&](const ChannelWebView::ScriptAnswer& a) { built = a; });
    ASSERT_TRUE(test::waitFor([&] { return built.has_value(); }));
    pass(1);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_NE(trace().find("  disneyplus: reading the links (27 anchors after 6 tries)\n"), std::string::npos);
    EXPECT_EQ(reads[0].url, server->urlA("/play/resume-1"));
    // Reaches 31 s, past the heartbeats that would have been due at 25 and 30 s.
    pass(10);
    EXPECT_EQ(count("\u2026disneyplus still "), 4) << "no heartbeat after the leg";
}

TEST_F(WatchLinksPageTest, FreshJarReadsSignedOutAndLeavesNoStore) {
    // Signing in creates the channels' stores before the first listing, and also proves that the
    // control ignores those cookies.
    signIn("disneyplus");
    signIn("hbomax");
    // The stores' folders (two deep: "data/store-…", "cache/store-…"); what
    // the network process fills in below a store of the sign-ins it may do
    // late, on its own time.
    auto listing = [this] {
        std::set<std::string> names;
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            // Only folders are compared, since the run writes its report files into this same
            // folder.
            if (!it->is_directory()) continue;
            names.insert(it->path().string());
            // Depth 0 is "data" or "cache" and depth 1 a store within it; the walk goes no deeper.
            if (it.depth() >= 1) it.disable_recursion_pending();
        }
        return names;
    };
    const auto before = listing();
    make({}, true);
    std::optional<std::vector<Found>> done;
    links->run("disneyplus,hbomax", [&](std::vector<Found> r) { done = r; });
    // No pass() is needed: landing on the sign-in page ends a read without any look at its rows.
    ASSERT_TRUE(test::waitFor([&] { return done.has_value(); }));
    for (const char* id : {"disneyplus", "hbomax"}) {
        EXPECT_EQ(one(id)["note"], "NOT SIGNED IN: redirected to " + server->urlA("/signin.html?next=/login")) << id;
        EXPECT_EQ(one(id)["stage"], "done") << id;
        EXPECT_NE(trace().find(std::string("  ") + id + ": CONTROL, a fresh jar ("), std::string::npos) << id;
    }
    EXPECT_EQ(count("): expect NOT SIGNED IN\n"), 2);
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(listing(), before) << "no store folder made for the control";
}

TEST_F(WatchLinksPageTest, PagesWhoseLinksCannotBeRead) {
    const std::string tiles =
        "this page's tiles are not links: 0 anchors against 40 clickable elements. Nothing is wrong with the "
        "account. Drive this service with the play press (PlayPress) rather than a watch link.";
    struct Row {
        const char* page;
        int seconds;  // until the read: 6 s, then 3 s a try
        std::string lastProgress, note;
        const char* why;  // its start; none when the harvest gave no answer
    };
    // With 0 anchors the reader tries 12 times: 6 s, then 11 more tries 3 s apart, so the read
    // comes at 39 s. A page with 20 anchors is read at the first try.
    const Row rows[] = {
        {"/watch-tiles.html", 6 + 11 * 3, "reading the links (0 anchors after 12 tries)", tiles, "NOT MEASURED: "},
        {"/watch-throw.html", 6, "reading the links (20 anchors after 1 tries)", "", "NOT MEASURED: "},
        {"/watch-throw.html?nojson", 6, "reading the links (20 anchors after 1 tries)",
         "could not read the page's links: no result", nullptr},
    };
    make();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.page);
        // Both lists are emptied for each row, or the waits below would be met by the previous
        // row's entries.
        reads.clear();
        progress.clear();
        pages["peacock"] = server->urlA(r.page);
        fetchAlone("peacock");
        ASSERT_TRUE(test::waitFor([&] { return !progress.empty() && progress.back().starts_with("loaded"); }));
        // Stopping one second short and then adding it pins the read to the exact second.
        pass(r.seconds - 1);
        EXPECT_TRUE(reads.empty()) << "read a second early";
        pass(1);
        ASSERT_TRUE(test::waitFor([&] { return !reads.empty(); }));
        EXPECT_EQ(progress.back(), r.lastProgress);
        EXPECT_EQ(reads[0].note, r.note);
        EXPECT_EQ(reads[0].stage, "done");
        EXPECT_EQ(reads[0].hrefsSeen, 0);
        if (r.why) EXPECT_TRUE(reads[0].why.starts_with(r.why)) << reads[0].why;
        else EXPECT_EQ(reads[0].why, "");
    }
    EXPECT_EQ(progress.front(), "loading");
}

TEST_F(WatchLinksPageTest, EarlyEndsAndFailedLoads) {
    // Hides peacock from the catalogue while its watch-link rule remains, which sets the two early
    // ends apart.
    make({}, false, [](const std::string& id) { return id == "peacock" ? std::nullopt : builtinChannel(id); });
    fetchAlone("netflix");
    // The completion runs inside fetch() itself here, so a caller must be ready for it before the
    // call returns.
    ASSERT_EQ(reads.size(), 1u) << "before fetch returns";
    EXPECT_EQ(reads[0].note, "no watch-link rule for netflix");
    EXPECT_EQ(reads[0].stage, "started");
    fetchAlone("peacock");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].note, "no such channel in the catalog");
    // The rule was found, so its page is already filled in although nothing was loaded.
    EXPECT_EQ(reads[1].page, "https://www.peacocktv.com/watch/home");
    EXPECT_TRUE(progress.empty());

    reads.clear();
    pages["hbomax"] = test::refusedURL() + "home";
    fetchAlone("hbomax");
    ASSERT_TRUE(test::waitFor([&] { return !reads.empty(); }));
    EXPECT_TRUE(reads[0].note.starts_with("navigation failed before loading: ")) << reads[0].note;
    EXPECT_EQ(reads[0].stage, "done");
    // The FINISHED after the failure starts no polling; only the 60 s limit was armed, now gone.
    EXPECT_TRUE(test::drainPosted());
    // Passes the moment when the limit would have fired; a second completion would show as a
    // second entry in `reads`.
    time->advance(60);
    test::drainMainLoop(1);
    EXPECT_EQ(reads.size(), 1u);

    struct Address {
        const char* address;
        bool signIn;
    };
    // Case does not matter, and a word counts even inside a longer path part: "LOGIN" and
    // "login-help" both match.
    for (auto a : {Address{"https://x/LOGIN?a", true}, Address{"https://x/account/signin", true},
                   Address{"https://x/sign-in", true}, Address{"https://x/oauth/authorize", true},
                   Address{"https://x/welcome", true}, Address{"https://x/home", false},
                   Address{"https://x/login-help", true}, Address{"https://x/browse/movies", false}})
        EXPECT_EQ(WatchLinksPage::signInAddress(a.address), a.signIn) << a.address;
}

TEST_F(WatchLinksPageTest, NoPageWithinSixtySeconds) {
    signIn("disneyplus");
    pages["disneyplus"] = server->urlA("/watch-disney.html?late");
    make();
    fetchAlone("disneyplus");
    ASSERT_TRUE(test::waitFor([&] { return !progress.empty() && progress.back().starts_with("loaded"); }));
    // The first try comes late (the page's rows never reach 20 links), so
    // the twelfth would come after the limit.
    time->advance(30);
    ASSERT_TRUE(test::waitFor([&] { return time->waiting() == 2; })) << "the limit and the next poll";
    pass(29);
    EXPECT_TRUE(reads.empty());
    pass(1);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].note, "timed out after 60 s with no usable page");
    EXPECT_EQ(reads[0].stage, "done");
}

TEST_F(WatchLinksPageTest, AnAbandonedReadThatEndsLateLeavesTheNextLegAlone) {
    signIn("hbomax");
    pages["disneyplus"] = server->urlA("/watch-slow.html");
    // Gives each leg a budget of 10 s instead of the default.
    make(EnvMap{{WatchLinks::secondsVariable, "10"}});
    links->run("disneyplus,hbomax");
    ASSERT_TRUE(waitStage(0, "loaded, waiting for the rows to build"));
    // Uses advance() rather than pass(), as the stage awaited next is reached while the read is
    // still busy, with neither a new poll nor an end.
    time->advance(6);
    // Silencing the page holds it two seconds: the budget passes meanwhile.
    ASSERT_TRUE(waitStage(0, "reading the links (20 anchors after 1 tries)"));
    // Brings the time line to 10 s, and the report is already written when advance() returns.
    time->advance(4);
    EXPECT_EQ(one("disneyplus")["stage"], "timed out");
    EXPECT_EQ(one("disneyplus")["note"],
              "no answer after 10 s; the runner moved on (last stage: reading the links (20 anchors after 1 tries))");
    // The run ignores this end, but the wrapper in make() records it all the same.
    ASSERT_TRUE(test::waitFor([&] { return reads.size() == 1; })) << "the abandoned read's own end";
    EXPECT_EQ(reads[0].channel, "disneyplus");
    EXPECT_TRUE(page->holding()) << "the next leg's read is still held";
    ASSERT_TRUE(waitStage(1, "loaded, waiting for the rows to build"));
    pass(6);
    ASSERT_EQ(reads.size(), 2u);
    // The late end neither finished this leg early nor put its own result in its place.
    EXPECT_EQ(one("hbomax")["stage"], "done");
    EXPECT_EQ(one("hbomax")["url"], server->urlA("/video/watch/episode-7/urn:hbo:episode:7"));
    EXPECT_EQ(summary()["state"], "done");
}

// Reads over one channel store share one web process: the next read's view is
// related to the kept view of the store's first read. letGo() lets it go
// (whether the engine then ends its process or keeps it for later is its own
// choice). The fresh-jar control's reads have stores of their own: each has a
// process of its own and nothing is kept.
TEST_F(WatchLinksPageTest, ReadsOverOneStoreShareOneWebProcessUntilLetGo) {
    signIn("disneyplus");
    // Weak pointers: GObject sets them to null when the view is disposed of, which shows whether a
    // view was kept without holding it alive.
    gpointer firstView = nullptr, laterView = nullptr;
    auto read = [this, &firstView, &laterView] {
        const auto n = reads.size();
        progress.clear();
        fetchAlone("disneyplus");
        EXPECT_TRUE(test::waitFor([&] { return !progress.empty() && progress.back().starts_with("loaded"); }));
        // The first call watches firstView; later calls watch laterView, because firstView stays
        // set as long as that view is kept.
        gpointer& watched = firstView ? laterView : firstView;
        // The view is caught while its read is running, since the host is empty again afterwards.
        if ((watched = view())) g_object_add_weak_pointer(G_OBJECT(watched), &watched);
        EXPECT_TRUE(rowsDrawn());
        pass(6);
        EXPECT_TRUE(test::waitFor([&] { return reads.size() == n + 1; }));
        EXPECT_TRUE(test::drainPosted());
        // Returned rather than asserted, because ASSERT macros do not compile in a function that
        // returns a value; the caller asserts on it.
        return reads.size() == n + 1 && reads.back().url == server->urlA("/play/resume-1");
    };
    // Processes that were already running, for instance from earlier tests, are taken out of each
    // later count.
    const auto before = webProcesses();
    make();
    ASSERT_TRUE(read());
    const auto first = without(webProcesses(), before);
    ASSERT_EQ(first.size(), 1u) << "the first read starts one web process";
    EXPECT_EQ(page->keeping(), 1u);
    EXPECT_EQ(gtk_widget_get_first_child(host), nullptr) << "the kept view is out of the window";
    ASSERT_TRUE(read());
    EXPECT_EQ(without(webProcesses(), before), first) << "the second read started no web process";
    EXPECT_EQ(laterView, nullptr) << "a later read's view goes with its read";
    ASSERT_TRUE(read());
    EXPECT_EQ(without(webProcesses(), before), first) << "the third read started no web process";
    EXPECT_EQ(laterView, nullptr);
    EXPECT_NE(firstView, nullptr) << "the first read's view is kept through the run";
    EXPECT_EQ(page->keeping(), 1u);
    page->letGo();
    EXPECT_EQ(page->keeping(), 0u);
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(firstView, nullptr) << "the run's end lets the kept view go";

    make({}, true);
    // Starts from the processes alive now, whether or not the engine has ended the earlier one. It
    // grows with each read, so the second control read must show a process that the first did not
    // have.
    std::set<int> seen = webProcesses();
    for (int i = 0; i < 2; ++i) {
        const auto n = reads.size();
        fetchAlone("disneyplus");
        ASSERT_TRUE(test::waitFor([&] { return reads.size() == n + 1; }));
        EXPECT_EQ(reads.back().note, "NOT SIGNED IN: redirected to " + server->urlA("/signin.html?next=/login"));
        const auto now = webProcesses();
        EXPECT_FALSE(without(now, seen).empty()) << "control read " << i + 1 << " has a process of its own";
        seen.insert(now.begin(), now.end());
        EXPECT_EQ(page->keeping(), 0u);
        EXPECT_TRUE(test::drainPosted());
    }
}

}  // namespace
}  // namespace orlen
