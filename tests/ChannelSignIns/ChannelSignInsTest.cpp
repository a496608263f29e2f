// Channel sign-ins on real WebKitGTK stores (under Xvfb): a page of store A
// sets a sign-in cookie and a local-storage value; the capture carries both,
// sealed as the account holds it, into store B, whose page reads them back;
// again into a store whose page is open while the bundle arrives. A store
// that never answers makes the capture give nothing.
#include <gtest/gtest.h>

#include <thread>

#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit/webkit.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelSignIns/ChannelJarRead.hpp"
#include "ChannelSignIns/ChannelSignIns.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "Channels/PageViews/PageTestSupport.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "Platform/AtomicFile.hpp"
#include "SignInData/SignInSealing.hpp"
#include "SignInData/SiteArchive.hpp"
#include "SignInData/WebKitOrigin.hpp"
#include "SignInSync/SignInProvenance.hpp"
#include "support/TestEnv.hpp"
#include "webharness/FixtureServer.hpp"
#include "SignInStores.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

// Handed to every import here as the account the bundle came from, and read back from the
// provenance afterwards.
constexpr const char* kBinding = "0123456789abcdef01234567";

class ChannelSignInsPages : public ::testing::Test {
protected:
    // The toolkit has to be started before a test builds its first web view; once for the suite is
    // enough.
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        server = std::make_unique<webharness::FixtureServer>(std::vector<fs::path>{test::freshFolder("www")});
        server->addRoute("/ping", "text/plain", "pong");
        server->addRoute("/page", "text/html", "<!doctype html><title>page</title>");
        // Needs the defaults, which the member initializer has already made by the time SetUp
        // runs. The dereference relies on the catalogue knowing this id.
        netflix = *ChannelCatalog::channel("netflix", *defaults);
    }

    // Store A's page signs in and keeps a value; the capture's netflix jar once it carries both.
    Bytes capturedFromA(Computer& a) {
        WebKitWebView* web = a.open(netflix, server->urlA("/page"));
        // A max-age makes this a lasting cookie instead of one that ends with the browsing
        // session. The closing 1 is the script's value, which gives EXPECT_TRUE something true to
        // see.
        EXPECT_TRUE(test::evalJs(web, "document.cookie = 'NetflixId=v%3D3%26ct%3D" + std::string(24, 'x') +
                                          "; max-age=86400; path=/'; localStorage.setItem('fx', 'tokenA'); 1"));
        EXPECT_TRUE(a.jarGets(netflix, "NetflixId"));
        // Local storage reaches the store's database a moment after the page wrote it.
        const std::string origin = server->originA();
        const WebKitOrigin site{"http", "127.0.0.1", static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)))};
        EXPECT_TRUE(MainQueue::runUntil([&] { return storeHolds(a.sessions.dataFolder("A-netflix"), site, "fx"); },
                                        orlen::test::loopWaitCeiling));
        std::optional<ChannelSignIns::Jars> jars;
        // A flag of its own, because an empty optional is a valid answer of collect and could not
        // be told from no answer yet.
        bool done = false;
        a.signIns.collect(SiteArchive::Kind::account, [&](std::optional<ChannelSignIns::Jars> j) {
            jars = std::move(j);
            done = true;
        });
        EXPECT_TRUE(MainQueue::runUntil([&] { return done; }, orlen::test::loopWaitCeiling));
        a.close();
        // A capture that gave nothing ends here with empty bytes, before the search below would
        // dereference it.
        if (!jars) return {};
        auto carried = std::find_if(jars->begin(), jars->end(), [](auto& j) { return j.id == "netflix"; });
        // Both kinds of data are checked before sealing, so a later failure in the receiving store
        // points at the import and not at a capture that was already incomplete.
        EXPECT_TRUE(carried != jars->end() && carried->websiteData && !carried->cookies.empty());
        return SignInSealing::sealBundle(*jars, SignInSealing::Account{}, "A", clock->wall());
    }

    ChannelSignIns::ImportResult import(Computer& b, const Bytes& sealed) {
        std::optional<ChannelSignIns::ImportResult> result;
        b.signIns.importBundle("", sealed, kBinding, nullptr, [&](ChannelSignIns::ImportResult r) { result = r; });
        EXPECT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, orlen::test::loopWaitCeiling));
        // If the wait ran out there is no result to return; an unexpected with a null exception
        // takes its place, so the caller's has_value check fails instead of reading an empty
        // optional.
        return result.value_or(std::unexpected(nullptr));
    }

    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<Defaults> defaults = test::freshDefaults();
    std::shared_ptr<Clock> clock = Clock::system();
    Channel netflix;
};

TEST_F(ChannelSignInsPages, ACookieAndLocalStorageTravelIntoAnotherStore) {
    Computer a("A", *defaults, clock);
    Bytes sealed = capturedFromA(a);

    // A second computer with its own store name but the same defaults and clock. Its page can show
    // the cookie and the value only if the import put them there, as nothing was set on it.
    Computer b("B", *defaults, clock);
    auto result = import(b, sealed);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 1);  // the other channels' jars hold no live sign-in
    // The import also notes where the sign-in came from: the binding it was given is now the
    // channel's source.
    EXPECT_EQ(b.provenance.source("netflix"), kBinding);
    WebKitWebView* page = b.open(netflix, server->urlA("/page"));
    EXPECT_EQ(test::evalJs(page, "localStorage.getItem('fx')"), nlohmann::json("tokenA"));
    EXPECT_EQ(test::evalJs(page, "document.cookie.includes('NetflixId=')"), nlohmann::json(true));

    // Again into a store whose page is open and holds a value of its own.
    bool released = false;
    // Declared empty and filled on the next line because the release callback uses c itself. The
    // callback captures the pointer by reference and runs during the import, when c already holds
    // the computer.
    std::unique_ptr<Computer> c;
    c = std::make_unique<Computer>("C", *defaults, clock, [&](const std::string& store) {
        EXPECT_EQ(store, "netflix");
        released = true;
        c->close();
    });
    WebKitWebView* live = c->open(netflix, server->urlA("/page"));
    // A value under the same key as the one in the bundle. Reading tokenA after the import then
    // proves that the open page's value was replaced, where an empty store would prove nothing of
    // the kind.
    EXPECT_TRUE(test::evalJs(live, "localStorage.setItem('fx', 'stale'); 1"));
    result = import(*c, sealed);
    ASSERT_TRUE(result.has_value());
    // Shows that the import asked for the open page to be let go; without this the reopened page
    // could pass while the callback was never used.
    EXPECT_TRUE(released);
    WebKitWebView* reopened = c->open(netflix, server->urlA("/page"));
    EXPECT_EQ(test::evalJs(reopened, "localStorage.getItem('fx')"), nlohmann::json("tokenA"));
}

// A store read that never answers.
class StalledJarRead : public ChannelJarRead {
public:
    using ChannelJarRead::ChannelJarRead;
    // Drops the callback unheard, so the time limit is the one thing left that can end a read
    // built on it.
    void cookies(const std::string&, std::function<void(Cookies)>) override {}
};

TEST_F(ChannelSignInsPages, AStalledStoreMakesTheCaptureGiveNothingAfterTenSeconds) {
    fs::path folder = test::freshFolder("stalled");
    ChannelSessions sessions({folder / "WebsiteData", folder / "cache", [](const Channel& c) { return c.storeChannelID(); }});
    std::vector<std::pair<double, std::function<void()>>> timers;
    // Stands in for the real timer: it records the delay and the closure and returns an empty
    // timer, so the test fires the limits itself and need not sit through ten seconds.
    StalledJarRead stalled(sessions, [&](double seconds, std::function<void()> fn) {
        timers.emplace_back(seconds, std::move(fn));
        return MainQueue::Timer{};
    });
    SignInProvenance provenance(*defaults, [](const std::string& id) { return id; }, clock);
    ChannelPresence presence(*defaults, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    PagesTold pages;
    ChannelSignIns signIns({sessions, stalled, *defaults, provenance, presence, pages, folder, "host", clock});
    bool done = false;
    // Starts out holding an empty set of jars. The last check can then pass only if collect really
    // answered with nothing, not because the variable was never touched.
    std::optional<ChannelSignIns::Jars> jars = ChannelSignIns::Jars{};
    signIns.collect(SiteArchive::Kind::account, [&](std::optional<ChannelSignIns::Jars> j) {
        jars = std::move(j);
        done = true;
    });
    // The limits must be armed before collect returns, as the main loop has not turned yet. An
    // empty list would also make the loop below check nothing.
    ASSERT_FALSE(timers.empty());
    for (auto& [seconds, fire] : timers) {
        EXPECT_EQ(seconds, 10);
        fire();
    }
    EXPECT_TRUE(MainQueue::runUntil([&] { return done; }, orlen::test::loopWaitCeiling));
    EXPECT_FALSE(jars.has_value());
}

// A read asked from another thread moves to the main loop; a reader that is
// gone by the time it comes due reads nothing and never replies.
TEST_F(ChannelSignInsPages, AReadFromAnotherThreadComingDueAfterTheReadersEndDoesNothing) {
    fs::path folder = test::freshFolder("gone");
    ChannelSessions sessions({folder / "WebsiteData", folder / "cache", [](const Channel& c) { return c.storeChannelID(); }});
    using Ask = std::function<void(ChannelJarRead&, const std::string&, bool&)>;
    // The two ways to ask, brought to one signature so that both run through the same steps. They
    // differ in what they reply with: cookies gives the cookies, read gives an optional and takes
    // a time limit.
    const std::vector<std::pair<std::string, Ask>> kinds{
        {"cookies", [](ChannelJarRead& jar, const std::string& id, bool& replied) {
             jar.cookies(id, [&replied](ChannelJarRead::Cookies) { replied = true; });
         }},
        {"read", [](ChannelJarRead& jar, const std::string& id, bool& replied) {
             jar.read(id, ChannelJarRead::timeLimit, [&replied](std::optional<ChannelJarRead::Cookies>) { replied = true; });
         }},
    };
    for (const auto& [name, ask] : kinds)
        for (bool alive : {true, false}) {
            SCOPED_TRACE(name + (alive ? ", the reader lives" : ", the reader is gone"));
            // A store id for each of the four cases, such as read-gone, so that a folder on disk
            // can be traced to one case and is not left over from another.
            const std::string id = name + (alive ? "-alive" : "-gone");
            auto jar = std::make_unique<ChannelJarRead>(sessions, MainQueue::after);
            bool replied = false;
            // The thread is joined while the main loop stands still, so the request is made but
            // has not come due. That gap is where the reader can be ended below.
            std::thread([&] { ask(*jar, id, replied); }).join();
            if (alive) {
                EXPECT_TRUE(MainQueue::runUntil([&] { return replied; }, orlen::test::loopWaitCeiling));
                // The living reader does create the store's folder, which is what gives the
                // missing folder in the other case its meaning.
                EXPECT_TRUE(fs::is_directory(sessions.dataFolder(id)));
            } else {
                jar.reset();
                // Lets the waiting work come due after the reader's end. Without the drain the
                // next two checks would pass simply because nothing had run.
                EXPECT_TRUE(test::drainMainLoop());
                EXPECT_FALSE(replied);
                EXPECT_FALSE(fs::exists(sessions.dataFolder(id))) << "the store was opened for a reader that is gone";
            }
        }
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

TEST(ChannelJarReadCookies, ConvertBothWays) {
    // The half second in the expiry is there to be lost: 1'900'000'000.5 comes back as
    // 1'900'000'000, and the expected value below is cut to match.
    SignInBundle::Cookie lax("sid", "v", ".example.com", "/", true, true, 1'900'000'000.5, "lax");
    SignInBundle::Cookie strict("a", "b", "example.com", "/x", false, false, std::nullopt, "strict");
    SignInBundle::Cookie none("a", "b", "example.com", "/", false, false, std::nullopt, "none");
    // The third cookie is kept out of this loop because its policy does not survive the trip: it
    // goes in as none and comes back as no value.
    for (auto* c : {&lax, &strict}) {
        SoupCookie* soup = ChannelJarRead::soupCookieOf(*c);
        ASSERT_TRUE(soup);
        SignInBundle::Cookie back = ChannelJarRead::cookieOf(soup);
        // The converted cookie belongs to the caller. It is freed once cookieOf has built its own
        // value from it, and before the comparison, so a mismatch cannot leak it.
        soup_cookie_free(soup);
        SignInBundle::Cookie expected = *c;
        if (expected.expires) expected.expires = 1'900'000'000;  // whole seconds
        EXPECT_EQ(back, expected) << c->name;
    }
    SoupCookie* soup = ChannelJarRead::soupCookieOf(none);
    EXPECT_EQ(ChannelJarRead::cookieOf(soup).sameSite, std::nullopt);  // no policy is left out
    soup_cookie_free(soup);
    SignInBundle::Cookie noPath("a", "b", "example.com", "", false, false);
    // A cookie with an empty path is refused with null, so there is nothing to free here.
    EXPECT_EQ(ChannelJarRead::soupCookieOf(noPath), nullptr);
}

TEST(ChannelJarDomains, AWebsiteDataNameCoversItsHostAndTheHostsBelowIt) {
    struct Case {
        const char* domain;
        const char* host;
        bool covers;
    } cases[] = {{"netflix.com", "netflix.com", true},   {"netflix.com", "www.netflix.com", true},
                 {"flix.com", "netflix.com", false},     {"netflix.com", "netflix.com.evil", false},
                 {"127.0.0.1", "127.0.0.1", true},
                 {"", "netflix.com", false},             {"www.netflix.com", "netflix.com", false}};
    for (const auto& c : cases) EXPECT_EQ(ChannelJarRead::covers(c.domain, c.host), c.covers) << c.domain << " " << c.host;
}

}  // namespace
}  // namespace orlen
