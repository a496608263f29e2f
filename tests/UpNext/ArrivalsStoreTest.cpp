// The film arrivals store against a loopback Streaming Availability of the
// tests' own ("changes" of version 4, the key in "X-API-Key"), on a support
// folder of each test's own, a manual clock and the real main loop; keys in
// memory, or in the suite's keyring where the keyring itself is the point.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

// Drives a real ArrivalsStore over HTTP against an in-process fake service and checks what it
// lists, what it saves and how many requests it spends. A test sets the fake's pages, failure and
// gate, builds the store with make(), then calls refresh(), which runs the main loop until the
// fetch has ended. Results are read from the store's observable values, from the cache file
// through onDisk(), and from the requests the fake recorded. The store reads its cache file and
// key when built, so a test prepares the file, keychain and folder first. Two tests run this same
// program again as a child process, through gtest cases whose DISABLED_ prefix keeps them out of
// ordinary runs.
extern char** environ;

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/SecretKeychain.hpp"
#include "support/FakeService.hpp"
#include "support/Keyring.hpp"
#include "support/TestEnv.hpp"
#include "MediaMetadata/ProviderKeyState.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using SA = StreamingAvailability;
using test::FakeReply;
using test::FakeRequest;

// 2026-12-15 17:00 UTC.
constexpr double kStart = 1'797'354'000.0;
constexpr double kHour = 3600;

// One change of the service's reply.
struct Change {
    // Joins a change to its entry in the reply's "shows" object; two changes with the same id
    // share one entry, and the later title wins.
    std::string show;
    std::string title;
    // A day ahead of the manual clock unless a test says otherwise.
    std::int64_t timestamp = static_cast<std::int64_t>(kStart) + 86'400;
    std::string option = "subscription";
    std::string service = "netflix";
    // Zero leaves "tmdbId" out of the reply; 11 is sent as "movie/11".
    int tmdb = 0;
};

// Builds one reply body: the changes as a list, the titles and film ids in a separate object keyed
// by show id. The cursor is left out altogether when none is given, rather than written as null.
std::string page(const std::vector<Change>& changes, bool hasMore = false,
                 std::optional<std::string> cursor = std::nullopt) {
    json::Value list = json::Value::array();
    json::Value shows = json::Value::object();
    for (const auto& c : changes) {
        json::Value change = {{"changeType", "upcoming"},     {"itemType", "show"},       {"showId", c.show},
                              {"showType", "movie"},          {"timestamp", c.timestamp},
                              {"service", {{"id", c.service}, {"name", c.service}}},
                              {"streamingOptionType", c.option}};
        // The add-on object goes with this option alone, so the other options look like plain
        // offers.
        if (c.option == "addon") change["addon"] = {{"id", "a"}, {"name", "Add-on"}};
        list.push_back(change);
        json::Value show = {{"title", c.title}};
        if (c.tmdb) show["tmdbId"] = "movie/" + std::to_string(c.tmdb);
        shows[c.show] = show;
    }
    json::Value reply = {{"changes", list}, {"shows", shows}, {"hasMore", hasMore}};
    if (cursor) reply["nextCursor"] = *cursor;
    return json::write(reply);
}

// The loopback service: a reply per change kind and page, a failure switch, a
// gate that holds requests until opened, and the requests it saw.
class FakeArrivals {
public:
    // Both pause30 and quota answer 429; the Retry-After header is the one difference, and the
    // store is expected to tell them apart by it.
    enum class Failure { none, unauthorized, forbidden, pause30, quota, badJSON, serverError };

    // The handler captures this, so the object has to stay where it was built; its mutex already
    // rules out copying and moving.
    FakeArrivals() {
        service.route("/v4/changes", [this](const FakeRequest& request, std::size_t) { return answer(request); });
    }
    // The pages of one kind ("upcoming" or "new"), in order.
    void pages(const std::string& kind, std::vector<std::string> bodies) {
        std::lock_guard hold(lock_);
        pages_[kind] = std::move(bodies);
    }
    // Lets the next afterRequests requests through and fails those after them, until called again.
    // With 5 served and afterRequests 1, failAfter_ is 6: request number 5 (counted from zero) is
    // answered and number 6 fails.
    void fail(Failure failure, int afterRequests = 0) {
        std::lock_guard hold(lock_);
        failure_ = failure;
        failAfter_ = served_ + afterRequests;
    }
    // Holds requests that arrive from now on; they are still recorded by the service, which is how
    // a test knows that a fetch is in flight.
    void close() {
        std::lock_guard hold(lock_);
        open_ = false;
    }
    void open() {
        {
            // The inner scope drops the lock before the notify, so a woken handler does not run
            // straight into a mutex that is still held.
            std::lock_guard hold(lock_);
            open_ = true;
        }
        wake_.notify_all();
    }
    // Requests the service has received, including those held at the gate. served_ differs: it
    // rises once a request has passed the gate.
    std::size_t count() const { return service.count(); }

private:
    // Runs for each request to the changes route: waits at the gate, then applies the failure
    // switch, then picks the page by kind and cursor. Everything after the wait reads the current
    // state, so pages or failures set while a request is held apply to that request.
    FakeReply answer(const FakeRequest& request) {
        std::unique_lock hold(lock_);
        // The wait gives up the lock, so a test can still change pages or open the gate. After 60
        // seconds the request goes on even with the gate closed, so a test that ended early cannot
        // hang its handler for good.
        wake_.wait_for(hold, std::chrono::seconds(60), [this] { return open_; });
        const int n = served_++;
        if (failure_ != Failure::none && n >= failAfter_) {
            switch (failure_) {
                case Failure::unauthorized: return FakeReply::withStatus(401);
                case Failure::forbidden: return FakeReply::withStatus(403);
                case Failure::pause30: return FakeReply::withStatus(429, {{"Retry-After", "30"}});
                case Failure::quota: return FakeReply::withStatus(429);
                case Failure::badJSON: return FakeReply::json("{\"changes\": [");
                case Failure::serverError: return FakeReply::withStatus(500);
                case Failure::none: break;
            }
        }
        const std::string kind = request.param("change_type").value_or("");
        // A kind without pages gets an empty list here and so falls through to the empty reply
        // below.
        const auto& list = pages_[kind];
        const auto cursor = request.param("cursor");
        std::size_t index = 0;
        // A cursor "p1" means index 1, the second body in the list. No cursor means the first.
        if (cursor && cursor->starts_with("p")) index = std::stoul(cursor->substr(1));
        // Past the end the reply has no changes and hasMore false, which ends the paging.
        if (index >= list.size()) return FakeReply::json(page({}));
        return FakeReply::json(list[index]);
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::string, std::vector<std::string>> pages_;
    Failure failure_ = Failure::none;
    // Compared with served_, so it is a position in the run of answered requests, not a number of
    // failures.
    int failAfter_ = 0;
    int served_ = 0;
    bool open_ = true;

public:
    // Last: stopped (its handlers done) before the state they read goes.
    test::FakeService service;
};

// Each test gets a fresh folder, clock, keychain and fake service. A store made in a test is a
// local of that test, so it is gone before the members its log callback refers to.
class ArrivalsStoreTest : public ::testing::Test {
protected:
    fs::path support = test::freshFolder("arrivals");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
    std::shared_ptr<Keychain> keychain = std::make_shared<MemoryKeychain>();
    FakeArrivals fake;
    std::mutex logLock;
    std::vector<std::string> logged;

    // The default state is a valid key and one film of each kind: one due in a day, one that
    // arrived an hour ago. A complete fetch therefore costs two requests, the figure the counts
    // below are built on.
    void SetUp() override {
        keychain->set(SA::keychainService, SA::keychainAccount, "the-key");
        fake.pages("upcoming", {page({{"u1", "Upcoming One", static_cast<std::int64_t>(kStart) + 86'400, "subscription",
                                       "netflix", 11}})});
        fake.pages("new", {page({{"n1", "New One", static_cast<std::int64_t>(kStart) - 3600, "free", "tubi", 12}})});
    }

    // Builds a store wired to the fixture. It reports a missing key with EXPECT, because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<ArrivalsStore> make(bool fixtures = false, bool withKey = true) {
        ArrivalsStore::Services services;
        services.support = support;
        services.fixtures = fixtures;
        services.transport = SA::over();
        services.setup.base = *ServiceBase::parse(fake.service.origin());
        // The member is taken as it is at this moment, so a test that wants another keychain
        // replaces it before calling make().
        services.setup.keychain = keychain;
        services.setup.requestWait = 10;
        // The lambda holds its own reference to the clock, and the service client thus sees the
        // same manual time as the store.
        services.setup.now = [c = clock] { return c->wall(); };
        services.log = [this](std::string_view line) {
            // The same lock guards the search in loggedContaining(), so a line may arrive from
            // another thread.
            std::lock_guard hold(logLock);
            logged.emplace_back(line);
        };
        auto store = std::make_unique<ArrivalsStore>(clock, std::move(services));
        if (!fixtures && withKey) {
            // The start-up key check has come back.
            EXPECT_TRUE(MainQueue::runUntil([&] { return store->keyInstalled.get(); }, 30));
        }
        return store;
    }
    // Asks, and waits for the fetch (if one starts) to end.
    void refresh(ArrivalsStore& store, bool force = false) {
        // Relies on fetching being set by the time this returns. If nothing starts, the wait below
        // ends at once, which is why tests also compare request counts.
        store.refreshIfStale(force);
        // A failed ASSERT leaves this helper but not the calling test, which then carries on with
        // its own checks.
        ASSERT_TRUE(MainQueue::runUntil([&] { return !store.fetching.get(); }, 30));
    }
    // Empty both when there is no file and when the file does not decode.
    std::optional<ArrivalsStore::Cache> onDisk() const {
        auto bytes = AtomicFile::read(support / ArrivalsStore::fileName);
        return bytes ? ArrivalsStore::decode(*bytes) : std::nullopt;
    }
    void writeCache(const ArrivalsStore::Cache& cache) {
        // The write reports an error, so a false result means that the bytes were saved.
        ASSERT_FALSE(AtomicFile::write(support / ArrivalsStore::fileName, ArrivalsStore::encode(cache)));
    }
    // Keeps the store's order. The expected lists below run from the earliest timestamp to the
    // latest, whichever kind was fetched first.
    static std::vector<std::string> titles(const ArrivalsStore& store) {
        std::vector<std::string> out;
        for (const auto& a : store.arrivals.get()) out.push_back(a.title);
        return out;
    }
    bool loggedContaining(const std::string& text) {
        std::lock_guard hold(logLock);
        for (const auto& line : logged)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ArrivalsStoreTest, AtMostOnceADayAndNotBeforeTheRetryInstantUnlessForced) {
    auto store = make();
    refresh(*store);
    EXPECT_EQ(fake.count(), 2u) << "one page of each kind";
    EXPECT_EQ(store->fetchedAt.get(), kStart);
    EXPECT_EQ(titles(*store), (std::vector<std::string>{"New One", "Upcoming One"}));
    ASSERT_TRUE(onDisk());
    EXPECT_EQ(onDisk()->requestsUsed, 2);

    clock->advance(23 * kHour);
    refresh(*store);
    EXPECT_EQ(fake.count(), 2u) << "23 h after a good fetch";
    // The clock now stands at exactly 24 h after the fetch, so this checks that the limit itself
    // counts as stale.
    clock->advance(kHour);
    refresh(*store);
    EXPECT_EQ(fake.count(), 4u) << "24 h after it";

    fake.fail(FakeArrivals::Failure::serverError);
    refresh(*store, true);
    // A server error sets a pause of 10'800 seconds, three hours, counted from the failed attempt.
    EXPECT_EQ(store->retryAfter(), kStart + 24 * kHour + 10'800);
    EXPECT_EQ(store->fetchedAt.get(), kStart + 24 * kHour) << "a failure keeps the last success";
    clock->advance(30 * kHour - 10'800 + 60);
    const auto asked = fake.count();
    // Puts the wall clock one second short of the retry instant.
    clock->setWall(*store->retryAfter() - 1);
    refresh(*store);
    EXPECT_EQ(fake.count(), asked) << "a retry instant in the future holds off";
    refresh(*store, true);
    // Greater rather than an exact number, since this test does not fix how many requests a
    // failing fetch makes.
    EXPECT_GT(fake.count(), asked) << "forced";
}

TEST_F(ArrivalsStoreTest, TheMonthlyShareIsReservedBeforeAskingAndTheUnusedPartGivenBack) {
    const std::string month = StreamingAvailabilityPolicy::monthKey(kStart);
    // No fetch instant and no retry instant are saved, so the spent monthly count is the one thing
    // that can stop this fetch.
    writeCache({{}, std::nullopt, std::nullopt, false, 300, month});
    {
        // The scope ends the first store before the file is rewritten, and the next store starts
        // from the new count.
        auto store = make();
        refresh(*store);
        EXPECT_EQ(fake.count(), 0u);
        EXPECT_EQ(store->problem.get(), std::string(ArrivalsStore::budgetProblem));
    }
    // Four requests are left of 300. The reservation is cut to what remains: 296 + 4 = 300, where
    // a month with more room reserves six.
    writeCache({{}, std::nullopt, std::nullopt, false, 296, month});
    auto store = make();
    fake.close();
    // Called directly, because refresh() would wait for an end that the closed gate holds back.
    store->refreshIfStale(false);
    ASSERT_TRUE(fake.service.waitForRequests(1));
    // What a kill at this moment would leave: the whole reservation counted.
    ASSERT_TRUE(onDisk());
    // Read while the request is still held, so the higher count was on disk before any answer
    // came.
    EXPECT_EQ(onDisk()->requestsUsed, 300);
    EXPECT_EQ(onDisk()->requestsMonth, month);
    fake.open();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !store->fetching.get(); }, 30));
    EXPECT_EQ(store->requestsUsed(), 298) << "4 reserved, 2 made";
    EXPECT_EQ(onDisk()->requestsUsed, 298);

    // An earlier month's count starts again from nothing.
    writeCache({{}, std::nullopt, std::nullopt, false, 300, "2026-11"});
    // The saved month is not the clock's month, so the 300 is dropped and the two requests of this
    // fetch are the whole count.
    auto next = make();
    refresh(*next);
    EXPECT_EQ(next->requestsUsed(), 2);
    EXPECT_EQ(next->requestsMonth(), month);
}

// A run killed while its fetch waits for the service leaves its whole
// reservation counted: the store runs in a child, killed with SIGKILL once the
// service holds its first request.
TEST_F(ArrivalsStoreTest, AKillMidFetchLeavesTheReservationCounted) {
    writeCache({{}, std::nullopt, std::nullopt, false, 10, StreamingAvailabilityPolicy::monthKey(kStart)});
    fake.close();
    std::vector<std::string> environment;
    // The child gets exactly the environment passed to it, so the current one is copied and the
    // two variables it needs are added.
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.push_back("ORLEN_TEST_ARRIVALS_ORIGIN=" + fake.service.origin());
    environment.push_back("ORLEN_TEST_ARRIVALS_SUPPORT=" + support.string());
    // Starts this same test binary; the filter selects the one child case, and the flag is needed
    // for gtest to run a disabled test.
    const int pid = ProcessStart::inNewSession({fs::read_symlink("/proc/self/exe").string(),
                                                "--gtest_also_run_disabled_tests",
                                                "--gtest_filter=ArrivalsStoreKilled.DISABLED_Child"},
                                               environment);
    ASSERT_GT(pid, 0);
    // The outcome is kept and asserted later. An ASSERT here would return with the child still
    // running and the gate still closed.
    const bool asked = fake.service.waitForRequests(1, test::loopWaitCeiling);
    ::kill(pid, SIGKILL);
    // Reaps the child and shows that the signal ended it: a death by signal is reported as 128
    // plus its number, 137 for SIGKILL.
    EXPECT_EQ(ProcessStart::waitForExit(pid), 128 + SIGKILL);
    fake.open();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(onDisk());
    // 10 already used plus a full reservation of 6. The child never got as far as giving the
    // unused part back.
    EXPECT_EQ(onDisk()->requestsUsed, 16);
}

// Runs in the child, on the parent's support folder and fake service. The clock starts at the same
// instant, so the month matches the one the parent saved.
TEST(ArrivalsStoreKilled, DISABLED_Child) {
    const char* origin = std::getenv("ORLEN_TEST_ARRIVALS_ORIGIN");
    const char* folder = std::getenv("ORLEN_TEST_ARRIVALS_SUPPORT");
    // Without the parent's two variables the case fails here instead of touching some other
    // folder.
    ASSERT_TRUE(origin && folder);
    auto keychain = std::make_shared<MemoryKeychain>();
    keychain->set(SA::keychainService, SA::keychainAccount, "the-key");
    ArrivalsStore::Services services;
    services.support = folder;
    services.transport = SA::over();
    services.setup.base = *ServiceBase::parse(origin);
    services.setup.keychain = keychain;
    services.log = [](std::string_view) {};
    ArrivalsStore store(std::make_shared<ManualClock>(kStart), std::move(services));
    store.refreshIfStale(false);
    // Killed while this waits.
    (void)MainQueue::runUntil([&] { return !store.fetching.get(); }, 60);
}

TEST_F(ArrivalsStoreTest, AnUnsavableCountAsksNothing) {
    writeCache({{}, std::nullopt, std::nullopt, false, 3, StreamingAvailabilityPolicy::monthKey(kStart)});
    auto store = make();
    // The store has read its count of 3 by now. The file has to go first, because a folder cannot
    // be created over it.
    fs::remove(support / ArrivalsStore::fileName);
    // A folder with something in it now stands where the file belongs, so the reservation cannot
    // be saved and the fetch has to stop before its first request.
    fs::create_directories(support / ArrivalsStore::fileName / "inside");
    refresh(*store);
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_EQ(store->problem.get(), std::string(ArrivalsStore::unsavedCountProblem));
    // The failed reservation is taken back in memory too.
    EXPECT_EQ(store->requestsUsed(), 3);
}

TEST_F(ArrivalsStoreTest, CompleteFetchesReplacePartialOnesAddAndOnlyIncludedOffersShow) {
    fake.pages("upcoming", {page({{"a", "Included", static_cast<std::int64_t>(kStart), "subscription"},
                                  {"b", "Rented", static_cast<std::int64_t>(kStart), "rent"},
                                  {"c", "Bought", static_cast<std::int64_t>(kStart), "buy"},
                                  {"d", "Add-on", static_cast<std::int64_t>(kStart), "addon"}})});
    // Replaces the default film of this kind, which would otherwise be in the lists below.
    fake.pages("new", {});
    auto store = make();
    refresh(*store);
    EXPECT_EQ(titles(*store), (std::vector<std::string>{"Included"}));

    // Page one, then a failure: the old list keeps its entries, an entry
    // already listed wins over the new page's copy.
    fake.pages("upcoming", {page({{"a", "Included (new copy)", static_cast<std::int64_t>(kStart), "subscription"},
                                  {"e", "Fresh", static_cast<std::int64_t>(kStart) + 10, "subscription"}},
                                 true, "p1")});
    // The first request, page one of "upcoming", is answered, and the next one fails. "Fresh" can
    // appear below because that kind is asked for first.
    fake.fail(FakeArrivals::Failure::serverError, 1);
    refresh(*store, true);
    EXPECT_EQ(titles(*store), (std::vector<std::string>{"Included", "Fresh"}));
    EXPECT_NE(store->problem.get(), std::nullopt);

    // A kind read to its page cap without error: partial, added, with its text.
    fake.fail(FakeArrivals::Failure::none);
    // Both pages name "p1" as the next cursor, and "p1" is page two itself. The store has to
    // notice the repeat and stop, or it would keep asking for the same page.
    fake.pages("upcoming", {page({{"f", "Page 1", static_cast<std::int64_t>(kStart) + 20}}, true, "p1"),
                            page({{"g", "Page 2", static_cast<std::int64_t>(kStart) + 30}}, true, "p1")});
    refresh(*store, true);
    EXPECT_EQ(titles(*store), (std::vector<std::string>{"Included", "Fresh", "Page 1", "Page 2"}));
    EXPECT_EQ(store->problem.get(), std::string(ArrivalsStore::partialProblem)) << "a cursor that came back";

    // One page with nothing after it makes the fetch complete, so the four films gathered so far
    // give way to this one.
    fake.pages("upcoming", {page({{"h", "Only", static_cast<std::int64_t>(kStart)}})});
    refresh(*store, true);
    EXPECT_EQ(titles(*store), (std::vector<std::string>{"Only"}));
    EXPECT_EQ(store->problem.get(), std::nullopt);
}

// Walks one store through each failure, with a good fetch after each, so that every case starts
// from a cleared state.
TEST_F(ArrivalsStoreTest, EachFailureHasItsStateTextAndPause) {
    using F = FakeArrivals::Failure;
    struct Case {
        F failure;
        std::optional<ProviderKeyState> state;
        // Seconds from the failed attempt to the next unforced one. The service's 30 in
        // Retry-After becomes 60, while a 429 without that header waits a day.
        double pause;
        bool rejected;
    } cases[] = {
        {F::unauthorized, ProviderKeyState::invalid, 86'400, true},
        {F::forbidden, ProviderKeyState::invalid, 86'400, true},
        {F::pause30, ProviderKeyState::rateLimited, 60, false},
        {F::quota, ProviderKeyState::quotaUsed, 86'400, false},
        {F::badJSON, ProviderKeyState::serviceError, 10'800, false},
        {F::serverError, ProviderKeyState::serviceError, 10'800, false},
    };
    auto store = make();
    refresh(*store);
    const auto listed = titles(*store);
    for (const auto& c : cases) {
        fake.fail(c.failure);
        // Moves the wall clock on, so the retry instant checked below has to come from this
        // attempt and not from an earlier one.
        clock->advance(kHour);
        // Forced, because the last good fetch is one hour old and an ordinary call would not ask.
        refresh(*store, true);
        EXPECT_EQ(store->problem.get(), ProviderKeyCopy::watching(*c.state)) << static_cast<int>(c.failure);
        EXPECT_EQ(store->retryAfter(), clock->wall() + c.pause) << static_cast<int>(c.failure);
        EXPECT_EQ(store->keyRejected.get(), c.rejected) << static_cast<int>(c.failure);
        EXPECT_EQ(titles(*store), listed) << "a failure never clears the list";
        EXPECT_TRUE(loggedContaining("streaming availability refresh failed (" + std::string(rawValue(*c.state))));
        // A good fetch clears the rejection.
        fake.fail(F::none);
        refresh(*store, true);
        EXPECT_FALSE(store->keyRejected.get());
    }
    ASSERT_TRUE(onDisk());
    EXPECT_EQ(onDisk()->keyRejected, false);

    // Nothing answers: offline.
    test::FakeService gone;
    // The origin is noted before the stop, which leaves an address where nothing listens any more.
    const auto origin = gone.origin();
    gone.stop();
    ArrivalsStore::Services services;
    // A folder of its own keeps this store away from the first one's cache file and count.
    services.support = test::freshFolder("arrivals-offline");
    services.transport = SA::over();
    services.setup.base = *ServiceBase::parse(origin);
    services.setup.keychain = keychain;
    services.log = [](std::string_view) {};
    ArrivalsStore offline(clock, std::move(services));
    refresh(offline, true);
    EXPECT_EQ(offline.problem.get(), ProviderKeyCopy::watching(ProviderKeyState::offline));
    EXPECT_EQ(offline.retryAfter(), clock->wall() + 10'800);

    // No key at all: not installed, no text, no pause.
    keychain->remove(SA::keychainService, SA::keychainAccount);
    refresh(*store, true);
    EXPECT_FALSE(store->keyInstalled.get());
    EXPECT_EQ(store->problem.get(), std::nullopt);
    EXPECT_EQ(store->retryAfter(), std::nullopt);
}

TEST_F(ArrivalsStoreTest, AKeySavedDuringAFetchDropsItsResultAndFetchesAgain) {
    auto store = make();
    fake.close();
    store->refreshIfStale(false);
    ASSERT_TRUE(fake.service.waitForRequests(1));
    store->saveKey("  second-key \n");
    // The saved key is taken on the main loop while the first fetch still waits.
    ASSERT_TRUE(MainQueue::runUntil([&] { return store->keyGeneration() == 1; }, 30));
    EXPECT_EQ(keychain->get(SA::keychainService, SA::keychainAccount), "second-key");
    fake.pages("upcoming", {page({{"k", "With the new key", static_cast<std::int64_t>(kStart)}})});
    fake.open();
    // The count is part of the condition because fetching can be false for a moment between the
    // dropped fetch and its successor.
    ASSERT_TRUE(MainQueue::runUntil([&] { return fake.count() >= 4 && !store->fetching.get(); }, 30));
    EXPECT_EQ(titles(*store), (std::vector<std::string>{"New One", "With the new key"}));
    const auto requests = fake.service.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].header("x-api-key"), "the-key");
    EXPECT_EQ(requests[3].header("x-api-key"), "second-key");
    // The two requests of the dropped fetch stay counted: they were made, whatever became of their
    // result.
    EXPECT_EQ(store->requestsUsed(), 4);
}

// Saving a key starts a fetch by itself; nothing here calls refresh(). The first request already
// carries the trimmed second key, so the blank one caused none.
TEST_F(ArrivalsStoreTest, SavedKeysAreTrimmedAndBlankOnesIgnored) {
    auto store = make();
    store->saveKey(" \t\n ");
    store->saveKey("  pasted-key\r\n");
    // Waiting on fetching alone could end before the saved key has started anything, so two
    // requests are awaited as well.
    ASSERT_TRUE(MainQueue::runUntil([&] { return fake.count() >= 2 && !store->fetching.get(); }, 30));
    EXPECT_EQ(keychain->get(SA::keychainService, SA::keychainAccount), "pasted-key");
    EXPECT_EQ(fake.service.requests()[0].header("x-api-key"), "pasted-key");
    EXPECT_TRUE(store->keyInstalled.get());
    EXPECT_EQ(store->problem.get(), std::nullopt);
}

// The memory store, counting the reads the store makes of it.
class CountingKeychain final : public Keychain {
public:
    // Atomic, so that reads made on a thread other than the test's are counted correctly.
    std::atomic<int> reads{0};
    // Both this and get() can hand out the secret, so both count. Each goes straight to inner_,
    // and one call adds exactly one.
    KeychainLookup lookup(const std::string& service, const std::string& account) override {
        ++reads;
        return inner_.lookup(service, account);
    }
    KeychainRemoval erase(const std::string& service, const std::string& account) override {
        return inner_.erase(service, account);
    }
    KeychainUpdate update(const std::string& service, const std::string& account, const std::string& secret) override {
        return inner_.update(service, account, secret);
    }
    std::optional<std::string> get(const std::string& service, const std::string& account) override {
        ++reads;
        return inner_.get(service, account);
    }
    bool set(const std::string& service, const std::string& account, const std::string& secret) override {
        return inner_.set(service, account, secret);
    }
    bool remove(const std::string& service, const std::string& account) override {
        return inner_.remove(service, account);
    }
    std::vector<std::string> accounts(const std::string& service) override { return inner_.accounts(service); }

private:
    MemoryKeychain inner_;
};

TEST_F(ArrivalsStoreTest, ASavedKeyServesTheNextFetchOnlyWithoutAReadBack) {
    auto counting = std::make_shared<CountingKeychain>();
    // SetUp() put its key into the keychain that is replaced on the next line, so this one needs
    // its own.
    counting->set(SA::keychainService, SA::keychainAccount, "the-key");
    keychain = counting;
    auto store = make();
    // Taken after make() has waited for the start-up key check, so the reads of that check are not
    // held against the save.
    const int readsBefore = counting->reads.load();
    store->saveKey("fresh-key");
    ASSERT_TRUE(MainQueue::runUntil([&] { return fake.count() >= 2 && !store->fetching.get(); }, 30));
    // Has to come before the next line, whose own get() adds a read.
    EXPECT_EQ(counting->reads.load(), readsBefore);
    EXPECT_EQ(counting->get(SA::keychainService, SA::keychainAccount), "fresh-key");
    for (const auto& request : fake.service.requests()) EXPECT_EQ(request.header("x-api-key"), "fresh-key");
    EXPECT_TRUE(store->keyInstalled.get());

    // The key is not held past that fetch: one taken out of the keyring
    // since is missing at the next.
    counting->remove(SA::keychainService, SA::keychainAccount);
    // Forced, since the list was fetched a moment ago. The store looks for the key, finds none and
    // sends nothing, so the count stays at 2.
    refresh(*store, true);
    EXPECT_EQ(fake.count(), 2u);
    EXPECT_FALSE(store->keyInstalled.get());
}

// Calls the import function directly for each mode, then for a link, and last through a store's
// start-up.
TEST_F(ArrivalsStoreTest, TheImportFileIsTakenOnlyWhenPrivate) {
    const fs::path file = support / ArrivalsStore::importName;
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        std::optional<std::string> stored;
        const char* log;
    } cases[] = {
        {"readable by others", "k-644", 0644, std::nullopt, "readable by others (644)"},
        {"group-readable", "k-640", 0640, std::nullopt, "readable by others (640)"},
        {"private", "  k-600\n", 0600, "k-600", "import: stored by this app"},
        {"empty", " \n", 0600, std::nullopt, "import: empty file"},
    };
    for (const auto& c : cases) {
        // A new keychain for each case, so a key stored by one cannot be seen in the next.
        MemoryKeychain store;
        // The chmod after the write fixes the mode exactly, whatever the process's umask would
        // leave of it.
        ASSERT_FALSE(AtomicFile::write(file, c.content, c.mode));
        ::chmod(file.c_str(), c.mode);
        logged.clear();
        // No problem text comes back in any of these cases, refusals included; the log tells them
        // apart.
        EXPECT_EQ(ArrivalsStore::importKeyFile(file, store, [this](std::string_view l) { logged.emplace_back(l); }),
                  std::nullopt);
        EXPECT_EQ(store.get(SA::keychainService, SA::keychainAccount), c.stored) << c.name;
        EXPECT_TRUE(loggedContaining(c.log)) << c.name;
        // The file goes whether its key was stored or refused, so a key readable by others does
        // not stay on disk.
        EXPECT_FALSE(fs::exists(file)) << c.name;
    }
    // A link is refused and removed; what it pointed at stays.
    const fs::path target = support / "elsewhere";
    // The target is private, so the refusal below is due to the link and not to the mode.
    ASSERT_FALSE(AtomicFile::write(target, "k-link", 0600));
    fs::create_symlink(target, file);
    MemoryKeychain store;
    logged.clear();
    ArrivalsStore::importKeyFile(file, store, [this](std::string_view l) { logged.emplace_back(l); });
    EXPECT_EQ(store.get(SA::keychainService, SA::keychainAccount), std::nullopt);
    EXPECT_TRUE(loggedContaining("refused: not a regular file of this user"));
    // symlink_status looks at the link itself. A plain exists() would follow it to the target and
    // could not show whether the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(fs::exists(target));

    // At start-up: the key goes to the store's keyring.
    keychain->remove(SA::keychainService, SA::keychainAccount);
    ASSERT_FALSE(AtomicFile::write(file, "k-start\n", 0600));
    auto arrivals = make();
    EXPECT_EQ(keychain->get(SA::keychainService, SA::keychainAccount), "k-start");
    EXPECT_FALSE(fs::exists(file));
}

// Without a Secret Service the pasted or imported key is not lost: the file is
// set aside, private, and the user is told. Runs in a child on a private bus
// with no keyring.
TEST(ArrivalsStoreWithoutKeyring, TheKeyFileIsSetAsideAndTheUserTold) {
    // Yields the command line that starts a private bus; the test binary and its flags are
    // appended as the program to run there.
    auto argv = test::privateSessionBus();
    argv.insert(argv.end(), {fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=ArrivalsStoreWithoutKeyring.DISABLED_Child"});
    auto r = test::run(argv, {}, 60);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // gtest also exits with 0 when a filter matches nothing, so the output has to show that one
    // test really ran.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
}

TEST(ArrivalsStoreWithoutKeyring, DISABLED_Child) {
    // Confirms the setting first: with a working keyring, or one failing for another reason, the
    // checks below would not mean what they say.
    ASSERT_NE(test::keyringUnusable().find("no Secret Service"), std::string::npos) << test::keyringUnusable();
    const fs::path support = test::freshFolder("arrivals-nokeyring");
    const fs::path file = support / ArrivalsStore::importName;
    ASSERT_FALSE(AtomicFile::write(file, "the-only-copy\n", 0600));
    ArrivalsStore::Services services;
    services.support = support;
    services.transport = SA::over();
    services.setup.base = *ServiceBase::parse("http://127.0.0.1:9");
    services.setup.keychain = std::make_shared<SecretKeychain>();
    services.log = [](std::string_view) {};
    ArrivalsStore store(std::make_shared<ManualClock>(kStart), std::move(services));
    ASSERT_TRUE(MainQueue::runUntil([&] { return store.problem.get().has_value(); }, 30));
    EXPECT_EQ(store.problem.get(), std::string(ArrivalsStore::keyringProblem));
    EXPECT_FALSE(store.keyInstalled.get());
    EXPECT_FALSE(fs::exists(file));
    const fs::path aside = support / (std::string("refused-") + ArrivalsStore::importName);
    // The bytes are kept as they were, line end included; trimming belongs to storing a key, not
    // to setting the file aside.
    EXPECT_EQ(AtomicFile::read(aside), "the-only-copy\n");
    struct stat st {};
    ASSERT_EQ(::stat(aside.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Cleared so that the wait below can end only through a new problem, the one raised by
    // saveKey().
    store.problem = std::nullopt;
    store.saveKey("pasted");
    ASSERT_TRUE(MainQueue::runUntil([&] { return store.problem.get().has_value(); }, 30));
    EXPECT_EQ(store.problem.get(), std::string(ArrivalsStore::keyringProblem));
}

// With fixtures the films and the key state are there as soon as the store is built, so make()
// skips its wait for the key.
TEST_F(ArrivalsStoreTest, FixturesShowThreeFilmsAndAskNothing) {
    auto store = make(true);
    EXPECT_EQ(titles(*store),
              (std::vector<std::string>{"TEST: Sample film 1", "TEST: Sample film 3", "TEST: Sample film 6"}));
    EXPECT_TRUE(store->keyInstalled.get());
    EXPECT_EQ(store->fetchedAt.get(), kStart);
    EXPECT_EQ(store->arrivals->front().imdbID, "tt0000001");
    EXPECT_EQ(store->arrivals->front().tmdbMovieID, 900001);
    // Even a forced call sends nothing, and no cache file appears in the folder.
    refresh(*store, true);
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_FALSE(fs::exists(support / ArrivalsStore::fileName));
    store->saveKey("fixture-key");
    ASSERT_TRUE(MainQueue::runUntil([&] { return store->keyGeneration() == 1; }, 30));
    EXPECT_EQ(keychain->get(SA::keychainService, SA::keychainAccount), "fixture-key");
    // The saved key is stored and the generation rises as usual, but the fetch that normally
    // follows a save does not start.
    EXPECT_FALSE(store->fetching.get());
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(ArrivalsStoreTest, TheFileCountsFrom2001AndDropsInstantsBeyondTheCalendar) {
    ArrivalsStore::Cache cache;
    cache.fetchedAt = kStart;
    cache.requestsUsed = 7;
    cache.requestsMonth = "2026-12";
    SA::Arrival a;
    a.showID = "x";
    a.title = "X";
    a.serviceID = "netflix";
    a.serviceName = "Netflix";
    a.timestamp = static_cast<std::int64_t>(kStart);
    cache.arrivals = {a};
    const auto text = ArrivalsStore::encode(cache);
    auto value = *json::parse(text);
    // The file holds seconds since the start of 2001, which is 978'307'200 seconds after the Unix
    // epoch: 1'797'354'000 becomes 819'046'800.
    EXPECT_DOUBLE_EQ(value["fetchedAt"].get<double>(), kStart - 978'307'200);
    // An unset instant is left out of the file, not written as null.
    EXPECT_FALSE(value.contains("retryAfter"));
    EXPECT_EQ(value["keyRejected"], false);
    EXPECT_EQ(ArrivalsStore::decode(text), cache);

    // Below zero, one past the limit, and both ends of the integer range, where a careless
    // conversion could overflow.
    for (std::int64_t bad : {std::int64_t(-1), ArrivalsStore::latestTimestamp + 1, INT64_MAX, INT64_MIN})
        value["arrivals"].push_back([&] {
            auto b = a;
            b.timestamp = bad;
            return b.toJSON();
        }());
    auto edge = a;
    // The limit itself is still accepted.
    edge.timestamp = ArrivalsStore::latestTimestamp;
    value["arrivals"].push_back(edge.toJSON());
    auto read = ArrivalsStore::decode(json::write(value));
    ASSERT_TRUE(read);
    // Of six entries the first and the last remain. A bad instant costs its own entry and not the
    // file, unlike a missing "arrivals", which refuses the whole.
    ASSERT_EQ(read->arrivals.size(), 2u);
    EXPECT_EQ(read->arrivals[1].timestamp, ArrivalsStore::latestTimestamp);
    EXPECT_EQ(ArrivalsStore::decode(R"({"fetchedAt": 1})"), std::nullopt) << "no arrivals";

    // A file that does not read is set aside before the store writes.
    ASSERT_FALSE(AtomicFile::write(support / ArrivalsStore::fileName, "{not json"));
    auto store = make();
    // The unreadable file counts as empty at start; the first save then moves it to the "refused-"
    // name, so its bytes are not overwritten.
    EXPECT_TRUE(store->arrivals->empty());
    refresh(*store);
    EXPECT_EQ(AtomicFile::read(support / (std::string("refused-") + ArrivalsStore::fileName)), "{not json");
    EXPECT_TRUE(onDisk());
}

// The full list and the shown window differ: a film from five days back stays in arrivals, while
// upcoming() and arrival() both leave it out.
TEST_F(ArrivalsStoreTest, UpcomingFromThreeDaysBackAndTheFilmsInIt) {
    const auto t = static_cast<std::int64_t>(kStart);
    fake.pages("upcoming", {page({{"old", "Old", t - 5 * 86'400, "subscription", "netflix", 21},
                                  {"soon", "Soon", t + 86'400, "subscription", "disney", 22}})});
    fake.pages("new", {});
    auto store = make();
    refresh(*store);
    ASSERT_EQ(store->arrivals->size(), 2u);
    ASSERT_EQ(store->upcoming().size(), 1u);
    EXPECT_EQ(store->upcoming()[0].title, "Soon");
    EXPECT_EQ(store->arrival(21), std::nullopt) << "in the list, but before the window";
    ASSERT_TRUE(store->arrival(22));
    EXPECT_EQ(store->arrival(22)->showID, "soon");

    Channel disney;
    // The service calls itself "disney" and the channel is "disneyplus", so the match goes through
    // the arrival's channelID, which the store filled in.
    disney.id = "disneyplus";
    auto soon = *store->arrival(22);
    EXPECT_TRUE(ArrivalsStore::onYourChannels(soon, {disney}));
    // Without a channelID the arrival matches no channel, even though its service id is unchanged.
    soon.channelID.reset();
    EXPECT_FALSE(ArrivalsStore::onYourChannels(soon, {disney}));
}

// Days are counted by the calendar in New York, whatever zone the machine is in, and the words
// follow the given locale.
TEST(ArrivalsWhen, DaysAsTheServicesCountThem) {
    // 2026-12-16 (a Wednesday) 17:00 in New York.
    const double now = 1'797'458'400;
    struct Case {
        int days;
        const char* text;
    } cases[] = {{0, "today"},         {1, "tomorrow"},        {-1, "yesterday"},       {2, "Friday"},
                 {6, "Tuesday"},       {7, "Wed, Dec 23"},     {-2, "Mon, Dec 14"},     {30, "Fri, Jan 15"}};
    // Weekday names stand alone from two to six days ahead. At seven the name would be today's
    // own, so the date joins it, as it does for days before yesterday.
    for (const auto& c : cases) EXPECT_EQ(ArrivalsStore::when(now + c.days * 86'400.0, now, "en_US"), c.text) << c.days;
    EXPECT_EQ(ArrivalsStore::when(now + 2 * 86'400.0, now, "de_DE"), "Freitag");
    // 23:30 in New York is already the next day in UTC: still today.
    EXPECT_EQ(ArrivalsStore::when(now + 6.5 * 3600, now, "en_US"), "today");
}

}  // namespace
}  // namespace orlen

