// The user's teams and their apps, and requests to administrators: the
// readers of the service's answers, the stored forms, the texts, and the
// three calls against the fake account service.
#include "TeamFixture.hpp"

namespace orlen::accounttest {
namespace {

using namespace marivone::MarivoneTeam;
using nlohmann::json;
using test::FakeReply;

// A bad entry costs only itself: its neighbours keep their place in the list and the call still
// returns a TeamApps, since the parser has no failure result.
TEST(TeamApps, ParseTeamAppsSkipsMalformedEntries) {
    // Of the five orgs, the numeric id 7 and the bare text are dropped, o1 gets the role "member"
    // because it names none, and o2 gets an empty name. Of the three apps, the one without "app"
    // goes and a2 stays with empty team fields.
    const json answer = json::parse(R"({
        "orgs": [{"id": "o1", "name": "One"}, {"id": 7, "name": "numeric"}, "text",
                 {"id": "o2", "role": "Admin"}, {"id": "o3", "name": "Three", "role": "owner"}],
        "apps": [{"app": "a1", "organization_id": "o1", "org_name": "One"}, {"organization_id": "o2"},
                 {"app": "a2"}]})");
    const TeamApps apps = parseTeamApps(answer);
    EXPECT_EQ(apps.orgs, (std::vector<TeamOrg>{{"o1", "One", "member"}, {"o2", "", "Admin"}, {"o3", "Three", "owner"}}));
    EXPECT_EQ(apps.apps, (std::vector<TeamApp>{{"a1", "o1", "One"}, {"a2", "", ""}}));
    std::vector<bool> admins;
    for (const auto& org : apps.orgs) admins.push_back(org.isAdmin());
    // Role matching is case-sensitive. The "Admin" of o2 is kept as written but gives no admin
    // rights; "owner" and "admin" in lower case do.
    EXPECT_EQ(admins, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE((TeamOrg{"x", "", "admin"}.isAdmin()));
    EXPECT_FALSE((TeamOrg{"x", "", "OWNER"}.isAdmin()));
    // A missing list and values of the wrong shape both come out as an empty TeamApps, so a caller
    // can't tell them from a user without teams.
    EXPECT_EQ(parseTeamApps(json::object()), TeamApps{});
    EXPECT_EQ(parseTeamApps(json{{"orgs", "x"}, {"apps", {{"app", 1}}}}), TeamApps{});
}

TEST(TeamApps, ParseRequestReadsTheWireWithItsDefaults) {
    // A text id is the one field a request can't do without: a kind alone is refused, and so is a
    // numeric id, which isn't converted.
    EXPECT_EQ(parseRequest(json{{"kind", "install"}}), std::nullopt);
    EXPECT_EQ(parseRequest(json{{"id", 5}}), std::nullopt);
    auto bare = parseRequest(json{{"id", "r1"}});
    ASSERT_TRUE(bare);
    // Missing texts get defaults ("other" for the kind, "open" for the status, otherwise empty)
    // and the creation time becomes 0, while app, admin note and resolution time stay absent so
    // that they differ from empty ones.
    EXPECT_EQ(*bare, (TeamRequest{"r1", "", std::nullopt, "other", "", "open", std::nullopt, 0, std::nullopt}));
    EXPECT_TRUE(bare->isOpen());
    EXPECT_EQ(bare->statusLine(), "Waiting for your team admin");

    // "wallpaper" is no RequestKind, yet it is kept: the request holds its kind as plain text, so
    // a kind this client doesn't know still reads.
    auto full = parseRequest(json::parse(R"({"id":"r2","organization_id":"o","app":"x","kind":"wallpaper",
        "body":"please","status":"declined","admin_note":"not now","created_at":5,"resolved_at":6.5})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (TeamRequest{"r2", "o", "x", "wallpaper", "please", "declined", "not now", 5, 6.5}));
    // JSON tells 5 from 5.0, so the reader has to accept both number types and give the same time.
    EXPECT_EQ(parseRequest(json::parse(R"({"id":"r","created_at":5})"))->createdAt,
              parseRequest(json::parse(R"({"id":"r","created_at":5.0})"))->createdAt);

    struct Line {
        const char* status;
        std::optional<std::string> note;
        const char* line;
    };
    // The admin's note is added only to "Done" and "Declined"; an open request ignores it. A
    // status that isn't known, such as "Done" with a capital, shows the waiting line although
    // isOpen() is false, so the line alone doesn't prove a request open.
    for (const Line& l : std::vector<Line>{{"done", std::nullopt, "Done"},
                                           {"done", "added", "Done: added"},
                                           {"declined", std::nullopt, "Declined"},
                                           {"declined", "no", "Declined: no"},
                                           {"open", "seen", "Waiting for your team admin"},
                                           {"Done", std::nullopt, "Waiting for your team admin"}}) {
        TeamRequest request{"r", "", std::nullopt, "other", "", l.status, l.note, 0, std::nullopt};
        EXPECT_EQ(request.statusLine(), l.line) << l.status;
        EXPECT_EQ(request.isOpen(), std::string(l.status) == "open");
    }

    const json three = json::parse(R"({"requests":[{"id":"a"},{"body":"no id"},{"id":"c"}]})");
    auto listed = parseRequests(three);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "a");
    EXPECT_EQ(listed[1].id, "c");
}

TEST(TeamApps, KindsAndStoredForms) {
    std::vector<std::string> raw, labels;
    // Walking allCases takes a newly added kind through both round trips, and the exact lists
    // below then fail until its raw value and label are added, in enum order.
    for (RequestKind kind : RequestKinds::allCases) {
        raw.push_back(RequestKinds::rawValue(kind));
        labels.push_back(RequestKinds::label(kind));
        EXPECT_EQ(RequestKinds::fromRawValue(raw.back()), kind);
        EXPECT_EQ(storedRequestKind(stored(kind)), kind);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"shortcut", "install", "setting", "other"}));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"A shortcut", "An app installed", "A setting changed", "Something else"}));
    EXPECT_EQ(RequestKinds::fromRawValue("Other"), std::nullopt);

    // Going through dump() and parse() tests the text form that would be read back, not just the
    // json value in memory.
    const TeamApps apps{{{"o", "One", "admin"}}, {{"a", "o", "One"}}};
    EXPECT_EQ(storedTeamApps(json::parse(stored(apps).dump())), apps);
    const TeamRequest full{"r", "o", "x", "install", "b", "done", "ok", 5, 6};
    const TeamRequest bare{"r", "o", std::nullopt, "other", "", "open", std::nullopt, 0, std::nullopt};
    EXPECT_EQ(storedTeamRequest(json::parse(stored(full).dump())), full);
    EXPECT_EQ(storedTeamRequest(json::parse(stored(bare).dump())), bare);
    // An absent optional leaves its key out instead of storing null.
    EXPECT_FALSE(stored(bare).contains("adminNote"));
    // The stored form spells its keys organizationID and adminNote, the wire organization_id and
    // admin_note, so the reader of one can't stand in for the reader of the other.
    EXPECT_EQ(stored(full)["organizationID"], "o");
    // Each pass erases one key from a fresh copy, so the refusal is due to that key alone. The
    // stored reader fills in no defaults, unlike the wire reader, which needs just the id.
    for (const char* key : {"id", "organizationID", "kind", "body", "status", "createdAt"}) {
        json missing = stored(full);
        missing.erase(key);
        EXPECT_EQ(storedTeamRequest(missing), std::nullopt) << key;
    }
    // An optional field may be missing but not of the wrong type: the number 3 as a note refuses
    // the whole record.
    json wrong = stored(full);
    wrong["adminNote"] = 3;
    EXPECT_EQ(storedTeamRequest(wrong), std::nullopt);
    // The wire reader would turn a missing role into "member"; the stored form must already carry
    // it.
    EXPECT_EQ(storedTeamOrg(json{{"id", "o"}, {"name", "n"}}), std::nullopt);
    EXPECT_EQ(storedTeamApp(json{{"app", "a"}, {"organizationID", "o"}}), std::nullopt);
}

TEST(TeamApps, TeamAppsAgainstTheService) {
    TeamParts t;
    // The empty role of org-1 is there to come back as "member".
    t.fake.addMembership(kMember, {"org-1", "One", ""});
    t.fake.addMembership(kMember, {"org-2", "Two", "admin"});
    auto apps = t.client.teamApps(std::nullopt, std::nullopt);
    ASSERT_TRUE(apps) << apps.error().describe();
    EXPECT_EQ(apps->orgs, (std::vector<TeamOrg>{{"org-1", "One", "member"}, {"org-2", "Two", "admin"}}));
    // The same app is listed once for each team that has it, so an app id alone doesn't identify
    // an entry.
    EXPECT_EQ(apps->apps, (std::vector<TeamApp>{{kTeamApp, "org-1", "One"}, {kTeamApp, "org-2", "Two"}}));
    EXPECT_EQ(t.fake.requests().back().method, "GET");
    EXPECT_EQ(t.fake.requests().back().target, "/api/team/orlen-player/apps");
    // A bearer given by the caller is used instead of the session's sync token, so this fails
    // although the kit is signed in.
    EXPECT_EQ(t.client.teamApps(std::nullopt, std::string("stranger")).error(), TeamError::unauthorized());
}

TEST(TeamApps, SendRequestReadsEveryAnswer) {
    TeamParts t;
    // No team yet.
    EXPECT_EQ(t.client.sendRequest(RequestKind::install, "an app", std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt)
                  .error(),
              TeamError::noTeam());
    // Exact equality shows that arguments left as nullopt add no key to the body.
    EXPECT_EQ(json::parse(t.fake.requests().back().body), (json{{"kind", "install"}, {"body", "an app"}}));
    EXPECT_EQ(t.fake.requests().back().header("content-type"), "application/json");

    t.fake.addMembership(kMember, {"org-1", "One", "member"});
    t.fake.addMembership(kMember, {"org-2", "Two", "member"});
    auto choose = t.client.sendRequest(RequestKind::setting, "x", std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt);
    // With two teams and none named, the error carries the teams themselves, so a caller can offer
    // the choice without another call.
    EXPECT_EQ(choose.error(),
              TeamError::chooseTeam({{"org-1", "One", "member"}, {"org-2", "Two", "member"}}));

    auto sent = t.client.sendRequest(RequestKind::shortcut, "a shortcut to the news", std::string("org-2"),
                                     std::string("news-app"), std::nullopt, std::nullopt);
    ASSERT_TRUE(sent) << sent.error().describe();
    EXPECT_EQ(sent->organizationID, "org-2");
    EXPECT_EQ(sent->app, "news-app");
    EXPECT_EQ(sent->kind, "shortcut");
    EXPECT_TRUE(sent->isOpen());
    // The chosen team goes out as "org_id" and the app the request is about as "about_app".
    EXPECT_EQ(json::parse(t.fake.requests().back().body),
              (json{{"kind", "shortcut"}, {"body", "a shortcut to the news"}, {"org_id", "org-2"},
                    {"about_app", "news-app"}}));

    auto mine = t.client.myRequests(std::nullopt, std::nullopt);
    ASSERT_TRUE(mine);
    // One request, not three: the two refused attempts above stored nothing.
    ASSERT_EQ(mine->size(), 1u);
    EXPECT_EQ(mine->front(), *sent);

    struct Case {
        const char* name;
        FakeReply reply;
        TeamError error;
    };
    // The body is read for 400 and 429, where "error" picks the result, but not for 409, which
    // stays a plain server error with the same kind of body. A 403 is notAnAdmin whatever its body
    // says. A 200 without a usable request reports server(200).
    const std::vector<Case> cases = {
        {"429 slow_down", FakeReply::json(R"({"error":"slow_down"})", 429), TeamError::refused("slow_down")},
        {"400 choose without orgs", FakeReply::json(R"({"error":"choose_team"})", 400), TeamError::chooseTeam({})},
        {"200 request without id", FakeReply::json(R"({"request":{"body":"x"}})"), TeamError::server(200)},
        {"200 neither", FakeReply::json(R"({"ok":true})"), TeamError::server(200)},
        {"409 not allowed", FakeReply::json(R"({"error":"x"})", 409), TeamError::server(409)},
        {"400 text", FakeReply{400, {}, "bad"}, TeamError::server(400)},
        {"403", FakeReply::json(R"({"error":"x"})", 403), TeamError::notAnAdmin()},
    };
    for (const auto& c : cases) {
        // From here on the path gives canned answers, so the calls that need the fake's own
        // handling of requests have to come before this loop.
        t.fake.service().route("/api/team/orlen-player/requests", c.reply);
        auto answer = t.client.sendRequest(RequestKind::other, "x", std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name << ": " << answer.error().describe();
    }
    // An "error" that is no text is passed over for the request.
    t.fake.service().route("/api/team/orlen-player/requests",
                           FakeReply::json(R"({"error":5,"request":{"id":"r9","status":"done"}})"));
    auto read = t.client.sendRequest(RequestKind::other, "x", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, "r9");
    EXPECT_EQ(read->statusLine(), "Done");
}

TEST(TeamApps, CallsRunLaterOnTheClientsWorkers) {
    TeamParts t;
    t.fake.addMembership(kMember, {"org-1", "One", "owner"});
    std::optional<Result<TeamApps>> answer;
    std::mutex lock;
    // The first function does the blocking call on a worker, the second receives its result. Both
    // capture locals by reference, so the test waits for the answer before going on.
    t.client.later([&c = t.client] { return c.teamApps(std::nullopt, std::nullopt); },
                   [&](Result<TeamApps> result) {
                       std::lock_guard g(lock);
                       answer = std::move(result);
                   });
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            std::lock_guard g(lock);
            return answer.has_value();
        },
        30));
    // The optional tells that the callback ran, the Result inside it whether the call succeeded;
    // hence the two steps to reach the orgs.
    ASSERT_TRUE(*answer);
    EXPECT_TRUE((*answer)->orgs.at(0).isAdmin());
}

}  // namespace
}  // namespace orlen::accounttest
