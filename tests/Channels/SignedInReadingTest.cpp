// Signed-in detection from a store's cookies: the rule that judges them, and
// what a live reading changes (remembered state, the event log of lost
// sign-ins, the provenance record) for channels that are read at all.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelTestSupport.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {
namespace {
using nlohmann::json;

// A store whose cookies are given; it answers at once and counts the reads.
struct FixedJar : CookieJar {
    std::vector<StoreCookie> cookies;
    int reads = 0;
    void readAll(std::function<void(std::vector<StoreCookie>)> done) override {
        ++reads;
        done(cookies);
    }
};

const std::string longValue(20, 'v');

TEST(SignedInRule, DecideTable) {
    const std::vector<std::string> netflix = {"NetflixId", "SecureNetflixId"};
    struct Case {
        const char* what;
        StoreCookie cookie;
        std::string host;
        std::vector<std::string> names;
        bool hit;
    } cases[] = {
        {"own sign-in cookie", {".netflix.com", "NetflixId", "x"}, "www.netflix.com", netflix, true},
        {"own cookie on another's domain", {".disneyplus.com", "NetflixId", "x"}, "www.netflix.com", netflix, false},
        {"look-alike domain", {"notnetflix.com", "NetflixId", "x"}, "www.netflix.com", netflix, false},
        {"look-alike under the base", {".netflix.com.evil.io", "NetflixId", "x"}, "www.netflix.com", netflix, false},
        {"a subdomain of the base", {"assets.netflix.com", "NetflixId", "x"}, "www.netflix.com", netflix, true},
        {"names are case-sensitive", {".netflix.com", "netflixid", "x"}, "www.netflix.com", netflix, false},
        {"generic, 16 characters", {".britbox.com", "session", std::string(16, 'a')}, "www.britbox.com", {}, true},
        {"generic, 15 characters", {".britbox.com", "session", std::string(15, 'a')}, "www.britbox.com", {}, false},
        {"SID whole", {".britbox.com", "sid", longValue}, "www.britbox.com", {}, true},
        {"SID inside a name", {".britbox.com", "SAPISID", longValue}, "www.britbox.com", {}, false},
        {"user_session", {"britbox.com", "user_session", longValue}, "www.britbox.com", {}, true},
        {"AUTH_token", {"britbox.com", "AUTH_token", longValue}, "www.britbox.com", {}, true},
        {"accountId", {"britbox.com", "accountId", longValue}, "www.britbox.com", {}, true},
        {"tracking cookie", {"britbox.com", "OptanonConsent", longValue}, "www.britbox.com", {}, false},
        {"empty host: every cookie counts", {"anywhere.example", "session", longValue}, "", {}, true},
        {"one-label host", {"localhost", "NetflixId", "x"}, "localhost", netflix, true},
        {"an address is its own base", {"127.0.0.1", "NetflixId", "x"}, "127.0.0.1", netflix, true},
        {"no part of an address is a domain", {"0.0.1", "NetflixId", "x"}, "127.0.0.1", netflix, false},
        {"another address", {"127.0.0.2", "NetflixId", "x"}, "127.0.0.1", netflix, false},
    };
    for (auto& c : cases) EXPECT_EQ(ChannelPresence::decide({c.cookie}, c.host, c.names), c.hit) << c.what;
    EXPECT_FALSE(ChannelPresence::decide({}, "www.netflix.com", netflix));
}

TEST(SignedInRule, HostBase) {
    EXPECT_EQ(ChannelPresence::hostBase("www.netflix.com"), "netflix.com");
    EXPECT_EQ(ChannelPresence::hostBase("netflix.com"), "netflix.com");
    EXPECT_EQ(ChannelPresence::hostBase("localhost"), "localhost");
    EXPECT_EQ(ChannelPresence::hostBase(""), "");
    EXPECT_EQ(ChannelPresence::hostBase("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(ChannelPresence::hostBase("::1"), "::1");
}

class LiveReading : public ::testing::Test {
protected:
    std::unique_ptr<Defaults> prefs = test::freshDefaults();
    std::filesystem::path folder = test::freshFolder("signin");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'788'768'930.0);  // 2026-09-07T08:15:30Z
    EnvMap env;
    std::unique_ptr<ChannelPresence> make() {
        return std::make_unique<ChannelPresence>(*prefs, ChannelModelVerify::read(env).presence,
                                                 ChannelPresence::LiveSetup{folder / "signin-events.log", clock});
    }
    static PoolNote pool() { return {"balanced", "netflix,tubi(warm)"}; }
    Channel channel(const std::string& id, const std::string& start) {
        Channel c = *ChannelCatalog::channel(id, *prefs);
        c.startURL = start;
        return c;
    }
    json remembered() { return prefs->value("orlen.channel.signedin.remembered").value_or(json()); }
    std::string eventLog() { return AtomicFile::read(folder / "signin-events.log").value_or(""); }
};

TEST_F(LiveReading, ASignInIsRememberedAndALostOneIsRecordedOnce) {
    auto p = make();
    Channel netflix = channel("netflix", "https://www.netflix.com/browse");
    FixedJar jar;
    jar.cookies = {{".netflix.com", "NetflixId", "v=3&ct=abc"}, {".netflix.com", "nfvdid", longValue}};
    p->readLive(netflix, jar, pool);
    EXPECT_EQ(remembered(), json({{"netflix", true}}));
    EXPECT_TRUE(p->signedIn->count("netflix"));

    // A provenance mark older than the settle time goes with the sign-in.
    SignInProvenance(*prefs, [](const std::string& id) { return id; }, clock)
        .recordApplied({"netflix"}, "0123456789abcdef01234567");
    clock->advance(121);

    test::LogCatcher log;
    jar.cookies = {{".netflix.com", "nfvdid", longValue}};
    p->readLive(netflix, jar, pool);
    EXPECT_EQ(eventLog(), "2026-09-07T08:17:31Z SIGNIN_LOST netflix warmLevel=balanced resident=netflix,tubi(warm)\n");
    EXPECT_EQ(log.countContaining("ORLEN_SIGNIN_LOST 2026-09-07T08:17:31Z SIGNIN_LOST netflix"), 1);
    EXPECT_EQ(log.count("ORLEN_PRESENCE netflix hit=0 cookies=.netflix.com|nfvdid"), 1);  // names only, never values
    EXPECT_EQ(remembered(), json({{"netflix", false}}));
    EXPECT_FALSE(p->signedIn->count("netflix"));
    EXPECT_FALSE(p->provenance().source("netflix"));

    p->readLive(netflix, jar, pool);  // already forgotten: no second line
    std::string after = eventLog();
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1);
}

TEST_F(LiveReading, AnEmptyStoreChangesNothing) {
    prefs->set("orlen.channel.signedin.remembered", json({{"netflix", true}}));
    auto p = make();
    p->refresh();
    FixedJar empty;
    p->readLive(channel("netflix", "https://www.netflix.com/browse"), empty, pool);
    EXPECT_EQ(empty.reads, 1);
    EXPECT_EQ(remembered(), json({{"netflix", true}}));
    EXPECT_TRUE(p->signedIn->count("netflix"));
    EXPECT_EQ(eventLog(), "");
}

TEST_F(LiveReading, MarkedChannelsTubiSitesAndHubsAreNeverRead) {
    prefs->set("orlen.channel.signedin.override", json({{"netflix", false}}));
    auto p = make();
    FixedJar jar;
    jar.cookies = {{"", "session", longValue}};
    p->readLive(channel("netflix", ""), jar, pool);
    p->readLive(channel("tubi", ""), jar, pool);
    p->readLive(channel("marvel", ""), jar, pool);
    Channel site;
    site.id = "site-0123abcd";
    site.startURL = "https://example.org/";
    p->readLive(site, jar, pool);
    EXPECT_EQ(jar.reads, 0);
    EXPECT_FALSE(prefs->has("orlen.channel.signedin.remembered"));

    // Marvel follows Disney+.
    jar.cookies = {{".disneyplus.com", "dss_account", "x"}};
    p->readLive(channel("disneyplus", "https://www.disneyplus.com/"), jar, pool);
    EXPECT_TRUE(p->isSignedIn(channel("marvel", "")));
    EXPECT_FALSE(p->signedIn->count("marvel"));
}

TEST_F(LiveReading, AVerificationInstanceChangesTheSignedInSetOnly) {
    prefs->set("orlen.channel.signedin.remembered", json({{"netflix", true}}));
    env = {{"ORLEN_VERIFY_WARM", "1"}};
    auto p = make();
    p->refresh();
    SignInProvenance(*prefs, [](const std::string& id) { return id; }, clock).recordApplied({"netflix"}, "file");
    clock->advance(500);
    FixedJar jar;
    jar.cookies = {{".netflix.com", "nfvdid", longValue}};
    p->readLive(channel("netflix", "https://www.netflix.com/browse"), jar, pool);
    EXPECT_FALSE(p->signedIn->count("netflix"));
    EXPECT_EQ(remembered(), json({{"netflix", true}}));
    EXPECT_EQ(eventLog(), "");
    EXPECT_EQ(p->provenance().source("netflix"), "file");
}

}  // namespace
}  // namespace orlen
