// The live check: the ids of its list, its report against loopback TMDB and
// TVmaze services, the report file, and the store's live run; the calendar
// route through a real library server; the watch tick's reading.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../MediaMetadata/Fixtures.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "support/LoopbackGet.hpp"
#include "UpNextFixture.hpp"

namespace orlen::upnexttest {
namespace {

using test::FakeReply;
using test::FakeService;
using test::rawGet;

// Runs the live check against fake TMDB and TVmaze services and compares its text report, first by
// direct calls and then through a store that writes it to a file. The Services struct holds the
// fakes and makes the clients, whose clock is fixed at this moment, so the report's past and
// upcoming episodes never change. The remaining tests fetch the calendar over HTTP from a library
// server and read watch ticks from JSON.
constexpr double now = 1'781'000'000.0;  // 2026-06-09

struct Services {
    FakeService tmdb;
    FakeService tvmaze;
    ProviderCooldown cooldown;
    RequestPacer pacer{0};

    // Show 1396 has no route on purpose of the report's error line. Show 1400 lacks a status, an
    // air date, providers and an IMDb id, so it exercises the placeholders.
    Services() {
        tmdb.route("/3/tv/1399", FakeReply::json(R"({"id":1399,"name":"Thrones","status":"Ended",
            "last_episode_to_air":{"season_number":8,"episode_number":6,"name":"The Iron Throne","air_date":"2019-05-19"},
            "next_episode_to_air":null})"));
        // The report lists 8 and 337, the flatrate and free providers of the US; the GB entry 9
        // must not appear.
        tmdb.route("/3/tv/1399/watch/providers",
                   FakeReply::json(R"({"results":{"US":{"flatrate":[{"provider_id":8}],"free":[{"provider_id":337}]},
                                                  "GB":{"flatrate":[{"provider_id":9}]}}})"));
        tmdb.route("/3/tv/1399/external_ids", FakeReply::json(R"({"imdb_id":"tt0944947"})"));
        tmdb.route("/3/tv/1400", FakeReply::json(R"({"id":1400,"name":"Quiet","next_episode_to_air":
            {"season_number":2,"episode_number":1,"name":"Back"}})"));
        tmdb.route("/3/tv/1400/external_ids", FakeReply::json(R"({"imdb_id":null})"));
        // TVmaze answers a look-up with a redirect to the show.
        tvmaze.route("/lookup/shows",
                     FakeReply::withStatus(301, {{"Location", tvmaze.origin() + "/shows/82"}}));
        // Seen from 2026-06-09, episode 1 has aired, episode 2 is eleven days ahead, and episode 3
        // in December is too far off to be reported as upcoming.
        tvmaze.route("/shows/82", FakeReply::json(R"({"id":82,"name":"Thrones","status":"Running",
            "network":{"name":"HBO","country":{"code":"US"}},"_embedded":{"episodes":[
              {"season":1,"number":1,"name":"One","airdate":"2026-05-01"},
              {"season":1,"number":2,"name":"Two","airdate":"2026-06-20"},
              {"season":1,"number":3,"name":"Three","airdate":"2026-12-01"}]}})"));
    }
    // The client makers capture this object, so it must outlive whatever holds them, including a
    // store whose check is still running.
    LiveCheck::Clients clients(bool withKey = true) {
        LiveCheck::Clients c;
        c.tmdb = [this, withKey]() -> std::unique_ptr<TMDB> {
            // A null client is how a missing key is told to the check.
            if (!withKey) return nullptr;
            return test::tmdbOf(tmdb, cooldown);
        };
        c.tvmaze = [this] {
            // The wait function does nothing, so repeated attempts do not slow the tests.
            return std::make_unique<TVmaze>(TVmaze::over(), pacer, *ServiceBase::parse(tvmaze.origin()),
                                            Clock::system(), TVmaze::Timing{[](double) {}, 5});
        };
        c.now = [] { return now; };
        return c;
    }
};

TEST(LiveCheck, TheSpecsIdsAreTrimmedSignedDecimalsAndTheRestIsDropped) {
    // Blank entries vanish and the order of the rest is kept. One sign is allowed, so +5 is 5
    // while +-2 is dropped. A space inside, a trailing letter, a hex prefix or a value beyond 64
    // bits drops the whole entry instead of yielding its leading digits.
    struct Case {
        const char* idList;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"1399, x, ,1396", {1399, 1396}},
        {"", {}},
        {",,", {}},
        {" +5 ,-3,\t7\n", {5, -3, 7}},
        {"+-2,9x,1 2,99999999999999999999,0x10", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LiveCheck::parseIDs(c.idList), c.ids) << c.idList;
}

TEST(LiveCheck, TheReportOfEachShowFromTMDBAndTVmaze) {
    Services services;
    // A show that fails costs only its own line: 1396 reports its 404 and 1400 is still looked up.
    // Without an IMDb id TVmaze cannot be asked about 1400, which is reported as unavailable, not
    // as a failure.
    EXPECT_EQ(LiveCheck::report({1399, 1396, 1400}, services.clients()),
              "ids=[1399, 1396, 1400]\n"
              "show=1399 name=Thrones status=Ended tmdb_last=S8 E6 2019-05-19 tmdb_next=- - providers=[8, 337]\n"
              "  tvmaze=82 outlet=HBO kind=broadcast last_aired=S1 E1 2026-05-01 upcoming=[S1 E2 2026-06-20]\n"
              "show=1396 ERROR TMDB returned HTTP 404\n"
              "show=1400 name=Quiet status=? tmdb_last=- - tmdb_next=S2 E1 - providers=[]\n"
              "  tvmaze=unavailable (no IMDb id to find its schedule by)\n"
              "state=done\n");

    // A 404 from the look-up means TVmaze does not list the show, while another refusal such as
    // 403 is a failure and carries its HTTP status.
    services.tvmaze.route("/lookup/shows", FakeReply::withStatus(404));
    EXPECT_EQ(LiveCheck::report({1399}, services.clients()).find("  tvmaze=unavailable (not on TVmaze)\n") !=
                  std::string::npos,
              true);
    services.tvmaze.route("/lookup/shows", FakeReply::withStatus(403));
    EXPECT_NE(LiveCheck::report({1399}, services.clients()).find("  tvmaze=FAILED (TVmaze returned HTTP 403)\n"),
              std::string::npos);

    // The closing state line is written even when there is nothing to check or no client, so a
    // reader can tell a finished report from a partial one.
    EXPECT_EQ(LiveCheck::report({}, services.clients()), "ids=[]\nstate=done\n");
    EXPECT_EQ(LiveCheck::report({1399, 1396}, services.clients(false)),
              "ids=[1399, 1396]\n"
              "ERROR no TMDB client: " +
                  TMDB::Failures::describe(TMDB::Failures::Kind::noKey, "", 0) + "\nstate=done\n");
}

TEST(LiveCheck, TheReportIsPrivateAndReplacesALinkInItsPlace) {
    auto folder = test::freshFolder("upnext-report");
    auto path = folder / "orlen-upnext.txt";
    auto target = folder / "target.txt";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the link is made.
    std::ofstream(target) << "keep";
    fs::create_symlink(target, path);
    ASSERT_TRUE(LiveCheck::write(path, "ids=[]\nstate=done\n"));
    // Writing through the link would have left it in place and changed target.txt; both are
    // checked, here and by the target's text below.
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(*AtomicFile::read(path), "ids=[]\nstate=done\n");
    EXPECT_EQ(*AtomicFile::read(target), "keep");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps only the permission bits, since st_mode also holds the file type. 0600 lets
    // the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

using UpNextLiveRun = UpNextFixture;

TEST_F(UpNextLiveRun, ALiveRunStartsNormallyThenWritesItsReport) {
    // Declared before the store, so the fake services are still there while the store's destructor
    // waits for the check.
    Services remote;
    madeWithoutOlderFiles();
    auto s = services(*ledger, UpNextRun{false, "1399"});
    // The clients must be replaced before the store is built, because the run starts with it.
    s.clients = remote.clients();
    auto store = std::make_unique<UpNextLedgerStore>(std::move(s));
    EXPECT_EQ(time->waiting(), 2u);  // the normal start's timers
    store.reset();                   // waits for the check
    auto report = read(support / "live-report.txt");
    EXPECT_TRUE(report.starts_with("ids=[1399]\nshow=1399 name=Thrones")) << report;
    EXPECT_TRUE(report.ends_with("state=done\n")) << report;
}

TEST_F(UpNextLiveRun, TheCalendarRouteAnswersOnTheLibraryServer) {
    auto library = LibraryStore::open(support / "library.sqlite");
    ASSERT_TRUE(library);
    auto store = makeStore();
    MeshNode node(**library, "Test Library", support / "art", routes, std::make_shared<MeshStreamClock>(Clock::system()));
    // Port 0 lets the system pick a free port, so the request below asks the node which one it
    // got.
    ASSERT_TRUE(node.start(0, true, false));
    // The query must not keep the path from matching its route.
    auto answer = rawGet(node.port(), "/upnext.ics?x=1");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("Content-Type: text/calendar; charset=utf-8\r\n"), std::string::npos) << answer;
    node.stop();
}

TEST(WatchTickReading, TheStoreChannelWhenKnownElseThePagesOwn) {
    auto channelOf = [](const std::string& id) -> std::optional<Channel> {
        if (id != "netflix" && id != "peacock") return std::nullopt;
        Channel c;
        c.id = id;
        return c;
    };
    // The store's channel wins when channelOf knows it; an unknown id or a number in its place
    // falls back to channelID. With neither known the tick is dropped, as it is without a title or
    // with seconds given as text. Fractional seconds are accepted.
    struct Case {
        nlohmann::json info;
        const char* channel;  // none: dropped
    } cases[] = {
        {{{"storeChannelID", "peacock"}, {"channelID", "netflix"}, {"title", "T"}, {"url", "u"}, {"seconds", 5}},
         "peacock"},
        {{{"storeChannelID", "unknown"}, {"channelID", "netflix"}, {"title", "T"}, {"url", "u"}, {"seconds", 5}},
         "netflix"},
        {{{"storeChannelID", 7}, {"channelID", "netflix"}, {"title", "T"}, {"url", "u"}, {"seconds", 5.5}}, "netflix"},
        {{{"storeChannelID", "unknown"}, {"title", "T"}, {"url", "u"}, {"seconds", 5}}, nullptr},
        {{{"channelID", "netflix"}, {"title", "T"}, {"url", "u"}, {"seconds", "5"}}, nullptr},
        {{{"channelID", "netflix"}, {"url", "u"}, {"seconds", 5}}, nullptr},
        {{{"title", "T"}, {"url", "u"}, {"seconds", 5}}, nullptr},
    };
    for (const auto& c : cases) {
        auto tick = WatchTick::read(c.info, channelOf);
        if (!c.channel) {
            EXPECT_FALSE(tick) << c.info.dump();
            // A dropped tick holds no value, so the checks below must not run for it.
            continue;
        }
        ASSERT_TRUE(tick) << c.info.dump();
        EXPECT_EQ(tick->channel.id, c.channel);
        EXPECT_EQ(tick->title, "T");
    }
}

}  // namespace
}  // namespace orlen::upnexttest
