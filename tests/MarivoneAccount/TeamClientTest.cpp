// The organisation requests end to end against the fake account service:
// the authorised request and how an answer is read, fetching a layer with
// its cache, opting out, publishing, and names that try to leave their
// segment or their folder.
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "Platform/AtomicFile.hpp"
#include "TeamFixture.hpp"
#include "support/EnvScope.hpp"

namespace orlen::accounttest {
namespace {

using namespace marivone::MarivoneTeam;
using test::FakeReply;

// Works for a Result of whatever value type, and gives a success a text of its own, so that an
// unexpected success shows up readably in a failed comparison.
std::string errorOf(const auto& result) { return result ? "success" : result.error().describe(); }

TEST(TeamRequests, RequestCarriesTheBearerAndRefusesWithoutOne) {
    TeamParts t;
    // request() only builds the call; nothing reaches the service until send().
    auto given = t.client.request("api/x", std::string("given"));
    ASSERT_TRUE(given) << errorOf(given);
    EXPECT_EQ(given->method, "GET");
    EXPECT_EQ(given->url, t.fake.origin() + "/api/x");
    EXPECT_EQ(given->timeout, 20);
    EXPECT_EQ(given->headers, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer given"}}));
    // Without a bearer the session's sync token is used. The space is escaped to %20 while the
    // slash between the segments stays a slash.
    auto fromSync = t.client.request("api/a b", std::nullopt);
    ASSERT_TRUE(fromSync);
    EXPECT_EQ(fromSync->headers.at(0).second, std::string("Bearer ") + kSync);
    EXPECT_EQ(fromSync->url, t.fake.origin() + "/api/a%20b");

    // An explicit empty bearer goes out as it is.
    t.fake.service().route("/api/echo", FakeReply::json("{}"));
    // An empty string is not the same as nullopt: nullopt falls back to the sync token, an empty
    // string replaces it.
    auto empty = t.client.request("api/echo", std::string());
    ASSERT_TRUE(empty);
    ASSERT_TRUE(t.client.send(*empty));
    EXPECT_EQ(t.fake.requests().back().header("authorization"), "Bearer ");

    t.kit.account.signOut();
    // The count is taken after the sign-out and compared below, which shows that both refusals
    // come before anything is sent.
    const auto before = t.fake.requests().size();
    EXPECT_EQ(t.client.request("api/x", std::nullopt).error(), TeamError::notSignedIn());
    EXPECT_EQ(t.client.fetchLayer(std::nullopt, std::nullopt).error(), TeamError::notSignedIn());
    EXPECT_EQ(t.fake.requests().size(), before);

    for (const char* hub : {"not a url", "ftp://127.0.0.1/", "http://example.com", "https://127.0.0.1:9/?q=1"}) {
        t.kit.kit.setHub(hub);
        EXPECT_EQ(t.client.request("api/x", std::string("b")).error(), TeamError::network()) << hub;
    }
}

TEST(TeamRequests, SendReadsStatusesAndBodies) {
    TeamParts t;
    struct Case {
        const char* name;
        FakeReply reply;
        // Statuses the caller wants to read itself; for these the usual turn into an error is
        // skipped, but the body must still be a JSON object.
        std::set<int> allow;
        std::optional<TeamError> error;
    };
    // A 2xx is a success only with an object as its body, so an empty body or an array gives
    // server(200). Allowing 429 lets its object through, yet the text "slow down" still ends as
    // server(429). Allowing 401 keeps it from becoming unauthorized.
    const std::vector<Case> cases = {
        {"200 object", FakeReply::json(R"({"a":1})"), {}, std::nullopt},
        {"201 object", FakeReply::json(R"({})", 201), {}, std::nullopt},
        {"200 empty", FakeReply::json("", 200), {}, TeamError::server(200)},
        {"200 array", FakeReply::json("[1,2]"), {}, TeamError::server(200)},
        {"401", FakeReply::json(R"({"a":1})", 401), {}, TeamError::unauthorized()},
        {"403", FakeReply::json(R"({"a":1})", 403), {}, TeamError::notAnAdmin()},
        {"404", FakeReply::json(R"({"a":1})", 404), {}, TeamError::server(404)},
        {"500", FakeReply::json(R"({"a":1})", 500), {}, TeamError::server(500)},
        {"429 allowed object", FakeReply::json(R"({"a":1})", 429), {429}, std::nullopt},
        {"429 allowed text", FakeReply{429, {}, "slow down"}, {429}, TeamError::server(429)},
        {"401 allowed", FakeReply::json(R"({"a":1})", 401), {401}, std::nullopt},
        {"not HTTP", FakeReply{.raw = std::string("hello\r\n\r\n")}, {}, TeamError::network()},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A path for each case keeps one canned reply from answering another.
        const std::string path = "/api/case" + std::to_string(i);
        t.fake.service().route(path, cases[i].reply);
        auto request = t.client.request(path, std::string("b"));
        ASSERT_TRUE(request);
        auto answer = t.client.send(*request, cases[i].allow);
        if (cases[i].error) {
            EXPECT_EQ(errorOf(answer), cases[i].error->describe()) << cases[i].name;
        } else {
            ASSERT_TRUE(answer) << cases[i].name << " " << errorOf(answer);
            EXPECT_TRUE(answer->is_object()) << cases[i].name;
        }
    }
    // Nothing listening.
    t.kit.kit.setHub("http://127.0.0.1:9");
    // Building succeeds, since a loopback address is acceptable; it is send() that fails, with the
    // same network error as a hub that can't be used.
    auto refused = t.client.request("api/x", std::string("b"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(t.client.send(*refused).error(), TeamError::network());
}

TEST(TeamRequests, FetchWritesTheCacheAndAFailureLeavesIt) {
    TeamParts t;
    t.fake.addMembership(kMember, {"org-1", "One", "admin"});
    // The first publish gives revision 1. value_or(-1) makes a failed call show as -1 instead of
    // throwing.
    ASSERT_EQ(t.client.publish("{\"k\":\"v\"}", 2, "org-1", std::nullopt, std::nullopt).value_or(-1), 1);

    auto fetched = t.client.fetchLayer(std::nullopt, std::nullopt);
    ASSERT_TRUE(fetched) << errorOf(fetched);
    EXPECT_EQ(fetched->reason, OrgReason::soleMembership);
    // Revision 1 comes from the service's count and 2 is the schema version passed to publish();
    // the two are easily swapped.
    EXPECT_EQ(fetched->layer, (Layer{"org-1", 1, 2, "{\"k\":\"v\"}", 1'800'000'000.5}));
    // The fetch time is read from the kit's test clock, so it can be compared exactly; the layer's
    // own time comes from the service.
    EXPECT_EQ(fetched->fetchedAt, kNow);
    EXPECT_EQ(t.fake.requests().back().target, "/api/settings/orlen-player");

    auto path = t.client.cacheURL(kTeamApp);
    ASSERT_EQ(path, t.cache / "marivone-team-orlen-player.json");
    struct stat st{};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    // Only the owner may read or write the cached layer.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Whole files by rename: no temporary left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.cache), {}), 1);
    auto cached = t.client.cachedLayer(std::nullopt);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->sameAs(*fetched));

    // The raw bytes are kept so that the checks below notice a rewrite with different text, even
    // one that would parse to the same layer.
    auto bytes = AtomicFile::read(*path);
    t.fake.service().route("/api/settings/orlen-player", FakeReply::withStatus(500));
    EXPECT_EQ(t.client.fetchLayer(std::nullopt, std::nullopt).error(), TeamError::server(500));
    EXPECT_EQ(AtomicFile::read(*path), bytes);

    // A time JSON cannot spell writes nothing over the good file.
    for (double odd : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // nlohmann::json writes NaN and infinity as null, so an unguarded save would replace the
        // good file with one whose time is no number.
        t.client.saveCache(Delivery{std::nullopt, OrgReason::none, odd}, kTeamApp);
        EXPECT_EQ(AtomicFile::read(*path), bytes);
    }

    // nullopt stands for the configured product, so this is the same file that was looked up by
    // kTeamApp above.
    t.client.clearCache(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(*path));
    t.client.clearCache(std::nullopt);  // nothing there: no complaint
}

TEST(TeamRequests, AnUnreadableCacheReadsAbsentAndIsSetAside) {
    TeamParts t;
    auto path = *t.client.cacheURL(kTeamApp);
    // write() returns an error when it fails, so false means the file was written. Its text is
    // valid JSON but not an acceptable delivery, so the refusal comes from the reader's checks and
    // not from the JSON parser.
    ASSERT_FALSE(AtomicFile::write(path, R"({"reason":"Seat","fetchedAt":1})"));
    // Reading is what moves the file: it is renamed with a "refused-" prefix, which keeps its
    // content and lets the next read find no cache.
    EXPECT_EQ(t.client.cachedLayer(std::nullopt), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(t.cache / "refused-marivone-team-orlen-player.json"));
    EXPECT_EQ(t.client.cachedLayer(std::nullopt), std::nullopt);  // missing: nothing more moves
}

TEST(TeamRequests, TheCacheFolderFollowsTheDataHome) {
    auto home = test::freshFolder("team-data-home");
    // The folder is worked out from the variable when asked for, so it must be set before the
    // call.
    test::EnvScope scope("XDG_DATA_HOME", home.c_str());
    EXPECT_EQ(Client::defaultCacheFolder("com.marivone.orlen"), home / "com.marivone.orlen");
    // Without an application id the cache still gets a folder of its own instead of landing
    // directly in the data home.
    EXPECT_EQ(Client::defaultCacheFolder(""), home / "marivone-team");
}

TEST(TeamRequests, OptOutAndPublish) {
    TeamParts t;
    t.fake.addMembership(kMember, {"org-1", "One", "owner"});
    ASSERT_TRUE(t.client.setOptOut(true, std::nullopt, std::nullopt));
    auto optout = t.fake.requests().back();
    EXPECT_EQ(optout.method, "POST");
    EXPECT_EQ(optout.target, "/api/settings/orlen-player/org-optout");
    EXPECT_EQ(nlohmann::json::parse(optout.body), (nlohmann::json{{"optout", true}}));
    EXPECT_EQ(optout.header("content-type"), "application/json");
    // The opt-out is kept for one account and one app, and sending false takes it back.
    EXPECT_TRUE(t.fake.optedOut(kMember, kTeamApp));
    ASSERT_TRUE(t.client.setOptOut(false, std::nullopt, std::nullopt));
    EXPECT_FALSE(t.fake.optedOut(kMember, kTeamApp));

    // Publishing takes two calls: a PUT stores the document and its schema version, then a POST
    // makes it the published one and answers with the revision.
    auto revision = t.client.publish("doc", 3, "org-1", std::nullopt, std::nullopt);
    ASSERT_TRUE(revision) << errorOf(revision);
    EXPECT_EQ(*revision, 1);
    EXPECT_EQ(t.client.publish("doc2", 3, "org-1", std::nullopt, std::nullopt).value_or(0), 2);
    // The log is a copy held in a local because the references below point into it. The last two
    // entries belong to the second publish, hence "doc2".
    auto log = t.fake.requests();
    const auto& put = log[log.size() - 2];
    const auto& post = log.back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/api/org/org-1/settings/orlen-player");
    EXPECT_EQ(nlohmann::json::parse(put.body), (nlohmann::json{{"blob", "doc2"}, {"schema_version", 3}}));
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/api/org/org-1/settings/orlen-player/publish");
    EXPECT_EQ(post.body, "");
    // The POST has no body, so the header is absent altogether, not empty.
    EXPECT_EQ(post.header("content-type"), std::nullopt);
    EXPECT_EQ(t.fake.published("org-1", kTeamApp)->blob, "doc2");

    // A failed store sends no publish step.
    const auto before = t.fake.requests().size();
    EXPECT_EQ(t.client.publish("doc", 1, "org-2", std::nullopt, std::nullopt).error(), TeamError::notAnAdmin());
    // Exactly one more request: the PUT was refused and the POST never followed, so a document
    // that wasn't stored can't be published.
    EXPECT_EQ(t.fake.requests().size(), before + 1);

    // Text that is not UTF-8 cannot be written as JSON: nothing goes out.
    const auto sent = t.fake.requests().size();
    // The exception comes from nlohmann::json while the body is being written and reaches the
    // caller as it is, not as a TeamError, so callers must pass UTF-8.
    EXPECT_THROW((void)t.client.publish("\xff", 1, "org-1", std::nullopt, std::nullopt), nlohmann::json::type_error);
    EXPECT_EQ(t.fake.requests().size(), sent);

    // A publish answer without an integer revision reads 0.
    for (const char* answer : {R"({})", R"({"revision":"4"})", R"({"revision":4.5})"}) {
        // The text "4" and the number 4.5 are not converted. The call still counts as a success,
        // as a failure would show as -1, so 0 means published with the revision unknown.
        t.fake.service().route("/api/org/org-1/settings/orlen-player/publish", FakeReply::json(answer));
        EXPECT_EQ(t.client.publish("doc", 1, "org-1", std::nullopt, std::nullopt).value_or(-1), 0) << answer;
    }
}

TEST(TeamRequests, HostileNamesStayInTheirSegmentAndFolder) {
    TeamParts t;
    const std::string app = "../../api/account";
    // The fake has to know the odd app and team, so that the calls succeed and the targets they
    // were sent to can be compared.
    t.fake.serveTeam(app, {"a/b"});
    t.fake.addMembership(kMember, {"a/b", "AB", "admin"});
    ASSERT_TRUE(t.client.fetchLayer(app, std::nullopt));
    // Escaping the slashes keeps the whole name in one segment: the dots remain, but "..%2F.." is
    // not a parent step.
    EXPECT_EQ(t.fake.requests().back().target, "/api/settings/..%2F..%2Fapi%2Faccount");
    ASSERT_TRUE(t.client.publish("doc", 1, "a/b", app, std::nullopt));
    auto log = t.fake.requests();
    // The team id is escaped in the same way, so "a/b" can't add a segment to the path.
    EXPECT_EQ(log[log.size() - 2].target, "/api/org/a%2Fb/settings/..%2F..%2Fapi%2Faccount");
    EXPECT_EQ(log.back().target, "/api/org/a%2Fb/settings/..%2F..%2Fapi%2Faccount/publish");
    // Unescaped, "?" would start a query, "#" a fragment and "%" an escape. The route is
    // registered under the escaped name, so the call succeeds only if the client escapes it alike.
    for (const char* odd : {"a?b", "a#b", "50%"}) {
        t.fake.service().route(std::string("/api/team/") + HttpClient::percentEncode(odd) + "/apps",
                               FakeReply::json("{}"));
        EXPECT_TRUE(t.client.teamApps(std::string(odd), std::nullopt)) << odd;
    }

    const auto before = t.fake.requests().size();
    // Escaping changes nothing in ".", ".." or an empty name, so they would still act as path
    // steps or vanish; they are refused before sending, for app names and team ids alike.
    for (const char* refused : {".", "..", ""}) {
        EXPECT_EQ(t.client.fetchLayer(std::string(refused), std::nullopt).error(), TeamError::network()) << refused;
        EXPECT_EQ(t.client.publish("d", 1, refused, std::nullopt, std::nullopt).error(), TeamError::network());
        EXPECT_EQ(t.client.teamApps(std::string(refused), std::nullopt).error(), TeamError::network());
    }
    // A ".." segment is refused in a path handed straight to request() too, not just in names the
    // client inserts.
    EXPECT_EQ(t.client.request("api/../native/renew", std::string("b")).error(), TeamError::network());
    EXPECT_EQ(t.fake.requests().size(), before);

    // Names that would leave the folder, or hide in it, are never cached.
    for (const char* name : {"../../api/account", "a/b", ".hidden", "", "x y"})
        EXPECT_EQ(t.client.cacheURL(name), std::nullopt) << name;
    // The longest name that gets a cache file has 100 characters; 101 gives none.
    EXPECT_TRUE(t.client.cacheURL(std::string(100, 'a')));
    EXPECT_FALSE(t.client.cacheURL(std::string(101, 'a')));
    EXPECT_TRUE(t.client.cacheURL("Orlen_Player-2.x"));
    // The fetch for "../../api/account" above succeeded, yet it wrote nothing: a name that can't
    // be cached doesn't fail the fetch, it only goes without a file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.cache), {}), 0);
    EXPECT_FALSE(std::filesystem::exists(t.cache.parent_path() / "api"));
}

}  // namespace
}  // namespace orlen::accounttest
