// Follow offers and automatic following: the offers the watch evidence
// gives, the keys worth following on their own, "Not this one" across a
// restart, accepting an offer and following on its own against loopback TMDB
// and TVmaze services, over a real ledger store.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScheduleFakes.hpp"
#include "UpNext/FollowOffers.hpp"
#include "UpNextFixture.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::upnexttest {
namespace {

using ledgertest::seed;
using test::FakeReply;

// Tests the follow rules at two levels. The FollowOfferRules tests hand hand-made evidence
// straight to the functions of FollowOffers and involve no store or service. The FollowOffersTest
// tests write evidence to disk, route answers on the fake services and then start a store, which
// reads the evidence and does its look-ups in the background; they therefore poll for a result
// before checking it. Days in the evidence are counted back from the fixed time below, so the
// limits of each time window can be hit exactly.
constexpr double kNow = 1'800'000'000.0;  // the ledger fixture's start
constexpr double kDay = 86400;

// Gives the local ISO date, the form in which the evidence keys its days; 0 is the day of kNow
// itself.
std::string dayBefore(int days) { return LocalDays().isoDate(kNow - days * kDay); }

FollowedShow followedAs(const std::string& name) {
    FollowedShow s;
    s.name = name;
    return s;
}

// Evidence of the test's own, handed to the rules as the store hands it.
struct Record {
    FollowOffers::WatchSeconds seconds;
    FollowOffers::HouseholdSeconds household;
    EvidenceRecord record;
    std::vector<FollowedShow> shows;
    std::vector<WatchedTitles::Entry> recent;
    FollowOffers::Evidence evidence() const { return {seconds, household, record, shows, recent}; }
    // The date is the first day that counts: 29 days back plus today makes a window of 30 days.
    std::vector<FollowOffer> offers() const { return FollowOffers::offers(evidence(), dayBefore(29)); }
    std::vector<std::string> candidateKeys() const {
        std::vector<std::string> keys;
        // Six days back plus today makes a window of seven days, shorter than the one for offers.
        for (const auto& c : FollowOffers::candidates(evidence(), dayBefore(6), WatchEvidence::publicDomains(), kNow))
            keys.push_back(c.key);
        return keys;
    }
};

TEST(FollowOfferRules, DaysOfTwentyMinutesMakeAnOfferMostDaysFirst) {
    Record r;
    // A day counts from 1200 seconds and an offer needs two such days. Both of these count; the
    // 1199 seconds of "lost" on the next line do not.
    r.seconds["netflix|dark"] = {{dayBefore(1), 1300}, {dayBefore(2), 1250}};
    r.seconds["netflix|lost"] = {{dayBefore(1), 1300}, {dayBefore(2), 1199}};
    r.seconds["hulu|three days"] = {{dayBefore(1), 1200}, {dayBefore(2), 1200}, {dayBefore(3), 1200}};
    r.seconds["netflix|old"] = {{dayBefore(1), 1300}, {dayBefore(30), 5000}};  // a day outside the 30
    // Both this key and the nameless one have far more than enough seconds on two days, so it is
    // the generic title here, and the missing channel there, that keeps them out.
    r.seconds["netflix|for you"] = {{dayBefore(1), 9000}, {dayBefore(2), 9000}};
    r.seconds["|nameless"] = {{dayBefore(1), 9000}, {dayBefore(2), 9000}};
    // The household's seconds count where they are larger.
    r.seconds["netflix|lost"][dayBefore(3)] = 100;
    r.household["netflix|lost"] = {{dayBefore(3), 1000}};
    // Day 4 counts through the household's 1200 seconds and day 5 through the 1200 in the other
    // map, so the two sources together give the two days.
    r.household["peacock|household"] = {{dayBefore(4), 1200}, {dayBefore(5), 1100}};
    r.seconds["peacock|household"] = {{dayBefore(5), 1200}};
    r.record.urls["netflix|dark"] = "https://www.netflix.com/watch/1";
    const auto offers = r.offers();
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0], (FollowOffer{"hulu", "Three Days", "three days", "", 3}));
    EXPECT_EQ(offers[1], (FollowOffer{"netflix", "Dark", "dark", "https://www.netflix.com/watch/1", 2}));
    EXPECT_EQ(offers[1].id(), "netflix|dark");
    EXPECT_EQ(offers[2], (FollowOffer{"peacock", "Household", "household", "", 2}));
}

TEST(FollowOfferRules, FollowedNamesDismissedKeysAndTheHistorysTitle) {
    Record r;
    // Two full days for every key, so only the names and the dismissal decide which offers are
    // left.
    const FollowOffers::WatchSeconds::mapped_type twoDays = {{dayBefore(0), 1500}, {dayBefore(1), 1500}};
    for (const char* key : {"netflix|the office", "netflix|you", "netflix|young", "netflix|young sheldon",
                            "netflix|young sheldon returns", "netflix|dismissed"})
        r.seconds[key] = twoDays;
    // A followed name rules out keys that match it word by word in either direction: "young" is
    // the start of it, and "young sheldon returns" begins with it.
    r.shows = {followedAs("Young Sheldon")};
    r.record.dismissed = {"netflix|dismissed"};
    std::vector<std::string> keys;
    for (const auto& o : r.offers()) keys.push_back(o.id());
    // "You" is a word of its own, not the start of "Young Sheldon".
    EXPECT_EQ(keys, (std::vector<std::string>{"netflix|the office", "netflix|you"}));
    // With no history, the title is the key's own with its words capitalised.
    EXPECT_EQ(r.offers()[0].title, "The Office");

    // The Hulu entry belongs to another channel than the offer; the episode part after the name is
    // not taken into the title.
    r.recent = {{"hulu", "The Office - S1E1"}, {"netflix", "The Office - S1E2"}};
    EXPECT_EQ(r.offers()[0].title, "The Office");
    // The history's spelling wins over the capitalised key: the result is the lower-case "the
    // office", without the episode part.
    r.recent = {{"netflix", "THE OFFICE (US) - S1E2"}, {"netflix", "the office: S2E1"}};
    EXPECT_EQ(r.offers()[0].title, "the office");
}

TEST(FollowOfferRules, ACandidateWasWatchedFifteenMinutesOnAPlaybackPageAndNotTriedThisWeek) {
    // Each row differs from the accepted "900 s" row in one respect, so a failure points at a
    // single rule. A try blocks the key for six days and frees it on the seventh; a date that
    // cannot be read blocks nothing.
    struct Case {
        const char* name;
        double seconds;
        int daysAgo;
        const char* url;
        std::optional<std::string> tried;
        bool candidate;
    } cases[] = {
        {"899 s", 899, 0, "https://www.netflix.com/watch/1", std::nullopt, false},
        {"900 s", 900, 0, "https://www.netflix.com/watch/1", std::nullopt, true},
        {"a browse page", 900, 0, "https://www.netflix.com/browse", std::nullopt, false},
        {"8 days ago", 5000, 8, "https://www.netflix.com/watch/1", std::nullopt, false},
        {"tried 6 days ago", 900, 0, "https://www.netflix.com/watch/1", dayBefore(6), false},
        {"tried 7 days ago", 900, 0, "https://www.netflix.com/watch/1", dayBefore(7), true},
        {"tried on a day that does not exist", 900, 0, "https://www.netflix.com/watch/1", "2026-02-30", true},
        {"tried on x", 900, 0, "https://www.netflix.com/watch/1", "x", true},
    };
    for (const auto& c : cases) {
        Record r;
        r.seconds["netflix|dark"] = {{dayBefore(c.daysAgo), c.seconds}};
        r.record.urls["netflix|dark"] = c.url;
        // The map of tried days is optional and stays unset for rows without a try, so that state
        // is covered as well.
        if (c.tried) r.record.autoTried = std::map<std::string, std::string>{{"netflix|dark", *c.tried}};
        EXPECT_EQ(r.candidateKeys().size(), c.candidate ? 1u : 0u) << c.name;
    }
    // Followed (by exact name only), dismissed, generic or without a page: none.
    Record r;
    // "lost in space" survives although "Lost" is followed: the word-prefix rule that holds back
    // offers does not apply to candidates. "nopage" is left out of the addresses below and drops
    // out for that reason.
    for (const char* key : {"netflix|dark", "netflix|lost", "netflix|for you", "netflix|nopage", "netflix|lost in space"})
        r.seconds[key] = {{dayBefore(0), 900}};
    for (const char* key : {"netflix|dark", "netflix|lost", "netflix|for you", "netflix|lost in space"})
        r.record.urls[key] = "https://www.netflix.com/watch/1";
    r.record.dismissed = {"netflix|dark"};
    r.shows = {followedAs("Lost")};
    EXPECT_EQ(r.candidateKeys(), (std::vector<std::string>{"netflix|lost in space"}));
}

TEST(FollowOfferRules, AnAcceptedOfferNeedsAnExactNameOrAWordPrefixWithVotes) {
    auto result = [](std::int64_t id, const char* name, std::int64_t votes) {
        TMDBSeries s;
        s.tmdbID = id;
        s.name = name;
        s.voteCount = votes;
        return s;
    };
    using Results = std::vector<TMDBSeries>;
    // A name that merely shares its leading words needs at least five votes, whichever of the two
    // is longer. An exact name, compared without regard to case, needs none and beats a prefix
    // match that stands earlier in the list with 900 votes.
    struct Case {
        const char* title;
        Results results;
        std::optional<std::int64_t> chosen;
    } cases[] = {
        {"Dark", {result(1, "Dark Matter", 4)}, std::nullopt},
        {"Dark", {result(1, "Dark Matter", 5)}, 1},
        {"Dark", {result(1, "Dark Matter", 900), result(2, "DARK", 0)}, 2},
        {"Dark Matter 2024", {result(1, "Dark Matter", 900)}, 1},
        {"You", {result(1, "Young Sheldon", 9000)}, std::nullopt},
        {"Dark", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto chosen = FollowOffers::acceptable(c.results, c.title);
        EXPECT_EQ(chosen ? std::optional(chosen->tmdbID) : std::nullopt, c.chosen) << c.title;
    }
    EXPECT_EQ(FollowOffers::capitalised("the office"), "The Office");
    // The first letter lies outside ASCII, so capitalising byte by byte would leave it small.
    EXPECT_EQ(FollowOffers::capitalised("élite 2"), "Élite 2");
}

// Runs stores whose TMDB and TVmaze clients talk to the fakes. Evidence is read when a store
// starts, so a test that depends on it has to call evidence() before makeStore().
class FollowOffersTest : public UpNextFixture {
protected:
    ScheduleFakes fakes;

    void SetUp() override {
        clients = fakes.clients();
        madeWithoutOlderFiles();
    }
    // Watch evidence on file before the store starts.
    void evidence(const std::map<std::string, std::map<std::string, double>>& seconds,
                  const std::map<std::string, std::string>& urls = {}) {
        // Dismissals and tried days are left unset, so any that a test finds later were put there
        // by the store.
        EvidenceRecord record;
        record.seconds = seconds;
        record.urls = urls;
        write(support / EvidenceRecord::fileName, record.encode());
    }
    // Takes a JSON array as text. The answer is the same whatever is searched for, and a later
    // call replaces it.
    void searchAnswers(const std::string& results) {
        fakes.tmdb.route("/3/search/tv", FakeReply::json(R"({"page":1,"results":)" + results + "}"));
    }
    // Accepts the offer and waits for the answer.
    bool accepted(UpNextLedgerStore& store, const FollowOffer& offer) {
        // Stays empty until the callback runs, which tells an answer of false from no answer at
        // all; a time-out fails the test.
        std::optional<bool> answer;
        store.accept(offer, [&](bool ok) { answer = ok; });
        EXPECT_TRUE(test::pollFor([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }
    static FollowOffer offer(const std::string& title) {
        // The key has to be the normalised title, as in the evidence, since it makes up the
        // offer's id together with the channel.
        return {"netflix", title, UpNextStore::normalize(title), "", 2};
    }
    // TVmaze's requests of show `id` by the client (not the redirect's own).
    std::vector<test::FakeRequest> showRequests(std::int64_t id) const {
        // The look-up's redirect leads to the show's address without a query, so a request that
        // has one was built by the client.
        std::vector<test::FakeRequest> out;
        for (const auto& r : fakes.tvmaze.requests())
            if (r.path == "/shows/" + std::to_string(id) && !r.query.empty()) out.push_back(r);
        return out;
    }
    // "Dark" on TMDB (id 7) and on TVmaze (id 70).
    void darkEverywhere() {
        // Three votes are too few for a prefix match, so this result is accepted for its exact
        // name alone. The id "tt7" is what links the TMDB show to the TVmaze one.
        searchAnswers(R"([{"id":7,"name":"Dark","vote_count":3}])");
        fakes.tmdbShow(7, "Dark", R"(,"status":"Ended")", "tt7");
        fakes.tvmazeLookup(70);
        fakes.tvmazeShow(70, "Dark", "Ended", "[]", "tt7");
    }
};

TEST_F(FollowOffersTest, NotThisOneRemovesTheOfferForGood) {
    evidence({{"netflix|dark", {{dayBefore(1), 1300}, {dayBefore(2), 1300}}}});
    defaults.set("orlen.upnext.autoFollow", false);
    {
        // The scope ends this store before the next one starts, so whatever the second knows of
        // the dismissal came from disk.
        auto store = makeStore();
        ASSERT_TRUE(test::pollFor([&] { return store->offers->size() == 1; }));
        store->dismissOffer(store->offers->front());
        EXPECT_TRUE(store->offers->empty());
    }
    auto store = makeStore();
    // An empty list proves nothing until the work posted at the start has run; an offer that came
    // back would show up by then.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_TRUE(store->offers->empty());
    EXPECT_EQ(store->evidence().dismissed, (std::vector<std::string>{"netflix|dark"}));
}

TEST_F(FollowOffersTest, AcceptingFollowsTheMatchWithEnoughVotes) {
    auto store = makeStore();
    // Four votes are one short for a prefix match; the same result with five is accepted below.
    searchAnswers(R"([{"id":5,"name":"Dark Matter","vote_count":4}])");
    EXPECT_FALSE(accepted(*store, offer("Dark")));
    EXPECT_TRUE(store->shows->empty());

    searchAnswers(R"([{"id":5,"name":"Dark Matter","vote_count":5}])");
    fakes.tmdb.route("/3/tv/5", FakeReply::withStatus(500));  // the search result stands in
    ASSERT_TRUE(accepted(*store, offer("Dark")));
    ASSERT_EQ(store->shows->size(), 1u);
    EXPECT_EQ(store->shows->front().name, "Dark Matter");
    EXPECT_EQ(store->shows->front().channelID, "netflix");
    EXPECT_EQ(store->shows->front().addedHow, "watched");
    for (const auto& r : fakes.tmdb.requests())
        if (r.path == "/3/search/tv") { EXPECT_EQ(r.param("query"), "Dark"); }

    // A follow the ledger refuses is no success.
    searchAnswers(R"([{"id":6,"name":"Dark","vote_count":1}])");
    // A directory with something in it now stands where the ledger's file belongs, so the write
    // fails. The name matches exactly, which leaves the ledger as the only ground for refusal.
    fs::remove(support / "ledger.json");
    fs::create_directories(support / "ledger.json" / "inside");
    EXPECT_FALSE(accepted(*store, offer("Dark")));
    EXPECT_EQ(store->shows->size(), 1u);
}

TEST_F(FollowOffersTest, AcceptingAnswersFalseAtEveryDoubt) {
    auto store = makeStore();
    // The first and third rows have an exact name, so it is the missing key and the vote count
    // given as text that turn them down. An empty results string stands for a failed search.
    struct Case {
        const char* name;
        bool key;
        std::string results;
        const char* title;
    } cases[] = {
        {"no key", false, R"([{"id":1,"name":"Dark","vote_count":50}])", "Dark"},
        {"a prefix inside a word", true, R"([{"id":2,"name":"Young Sheldon","vote_count":5000}])", "You"},
        {"votes as text", true, R"([{"id":3,"name":"Dark","vote_count":"5"}])", "Dark"},
        {"TMDB fails", true, "", "Dark"},
    };
    for (const auto& c : cases) {
        fakes.withKey = c.key;
        if (c.results.empty())
            fakes.tmdb.route("/3/search/tv", FakeReply::withStatus(404));
        else
            searchAnswers(c.results);
        EXPECT_FALSE(accepted(*store, offer(c.title))) << c.name;
    }
    EXPECT_TRUE(store->shows->empty());
    // The ledger is checked too, as a follow could have been written there without reaching the
    // store's list.
    EXPECT_EQ(ledger->ledger().materialize().shows.size(), 0u);
}

TEST_F(FollowOffersTest, AShowWatchedOnAPlaybackPageIsFollowedOnItsOwn) {
    darkEverywhere();
    evidence({{"netflix|dark", {{dayBefore(0), 900}}}}, {{"netflix|dark", "https://www.netflix.com/watch/1"}});
    auto store = makeStore();
    // The show can be in the list while the look-up is still finishing, so both conditions are
    // awaited.
    ASSERT_TRUE(test::pollFor([&] { return store->shows->size() == 1 && !store->autoResolving(); }));
    EXPECT_EQ(store->shows->front().tmdbID, 7);
    EXPECT_EQ(store->shows->front().addedHow, "auto");
    EXPECT_EQ(store->evidence().autoTried, (std::map<std::string, std::string>{{"netflix|dark", dayBefore(0)}}));
    // The look-up asked TVmaze without the episodes (the refresh that
    // follows asks with them).
    auto asked = showRequests(70);
    // The first request is the look-up's; later ones may belong to the refresh and do carry the
    // episodes.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(std::count(asked[0].query.begin(), asked[0].query.end(), std::pair<std::string, std::string>{"embed[]", "episodes"}), 0);
}

TEST_F(FollowOffersTest, AShowTheHouseholdUnfollowedIsNotFollowedAgain) {
    darkEverywhere();
    // Following and then unfollowing leaves a trace in the ledger that a show never followed does
    // not have, and automatic following has to respect it.
    ASSERT_TRUE(ledger->follow(7, seed("Dark")));
    ASSERT_TRUE(ledger->unfollow(7));
    evidence({{"netflix|dark", {{dayBefore(0), 900}}}}, {{"netflix|dark", "https://www.netflix.com/watch/1"}});
    auto store = makeStore();
    // The list of shows is meant to stay empty and so cannot signal the end; the recorded try can.
    ASSERT_TRUE(test::pollFor([&] { return store->evidence().autoTried.has_value() && !store->autoResolving(); }));
    EXPECT_TRUE(store->shows->empty());
    // The try is noted although nothing was followed, so the same key is not looked up again at
    // each start during the week.
    EXPECT_EQ(store->evidence().autoTried, (std::map<std::string, std::string>{{"netflix|dark", dayBefore(0)}}));
    auto saved = EvidenceRecord::decode(read(support / EvidenceRecord::fileName));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->autoTried, store->evidence().autoTried);
}

TEST_F(FollowOffersTest, CandidatesAreLookedUpOneAfterTheOther) {
    // Both searches get this same list, and the exact name picks the right show out of it.
    searchAnswers(R"([{"id":7,"name":"Dark","vote_count":3},{"id":8,"name":"Lost","vote_count":3}])");
    fakes.tmdbShow(7, "Dark", "", "tt7");
    fakes.tmdbShow(8, "Lost", "", "tt8");
    fakes.tvmaze.route("/lookup/shows", [this](const test::FakeRequest& r, std::size_t) {
        const std::string id = r.param("imdb") == "tt7" ? "70" : "80";
        return FakeReply::withStatus(301, {{"Location", fakes.tvmaze.origin() + "/shows/" + id}});
    });
    fakes.tvmazeShow(70, "Dark", "Running", "[]");
    fakes.tvmazeShow(80, "Lost", "Ended", "[]");
    const std::string page = "https://www.netflix.com/watch/1";
    evidence({{"netflix|dark", {{dayBefore(0), 900}}}, {"netflix|lost", {{dayBefore(0), 900}}}},
             {{"netflix|dark", page}, {"netflix|lost", page}});
    auto store = makeStore();
    ASSERT_TRUE(test::pollFor([&] { return store->autoResolving(); }));
    // Read while the first look-up is under way: a key is marked as tried when its turn comes, not
    // all of them at the start.
    EXPECT_EQ(store->evidence().autoTried->size(), 1u);
    ASSERT_TRUE(test::pollFor([&] { return store->shows->size() == 2 && !store->autoResolving(); }));
    // The second search comes after the first show's last TVmaze answer.
    std::vector<double> searches;
    for (const auto& r : fakes.tmdb.requests())
        if (r.path == "/3/search/tv") searches.push_back(r.at);
    ASSERT_EQ(searches.size(), 2u);
    // Relies on Dark going first, as its key sorts before Lost's. Were the two looked up side by
    // side, the second search could come before this request.
    auto firstShow = showRequests(70);
    ASSERT_FALSE(firstShow.empty());
    EXPECT_LT(firstShow[0].at, searches[1]);
}

TEST_F(FollowOffersTest, TheSwitchIsReadAtEachUseAndIsOnUnlessABooleanSaysOff) {
    auto store = makeStore();
    EXPECT_TRUE(store->autoFollowOn());
    // Text is no boolean, so it does not switch the feature off, whatever it says.
    defaults.set("orlen.upnext.autoFollow", "no");
    EXPECT_TRUE(store->autoFollowOn());
    defaults.set("orlen.upnext.autoFollow", false);
    EXPECT_FALSE(store->autoFollowOn());

    // Off: a candidate is left alone.
    darkEverywhere();
    // The old store has to be gone before the evidence file is written and the next store opens
    // the same folder. Assigning straight over it would start the new one while the old one still
    // ran.
    store.reset();
    evidence({{"netflix|dark", {{dayBefore(0), 900}}}}, {{"netflix|dark", "https://www.netflix.com/watch/1"}});
    store = makeStore();
    ASSERT_TRUE(test::drainPosted());
    EXPECT_FALSE(store->autoResolving());
    EXPECT_EQ(store->evidence().autoTried, std::nullopt);
    // No request in the whole test: the first store had no evidence to look up and the second had
    // the switch off.
    EXPECT_EQ(fakes.tmdb.count(), 0u);
}

}  // namespace
}  // namespace orlen::upnexttest
