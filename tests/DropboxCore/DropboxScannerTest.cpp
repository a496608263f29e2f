// A listing pass against a loopback Dropbox, the GLib main loop run until the
// pass is done: the account failure, folders that fail or land in order, a
// sign-in that changes mid-pass, resume points and the requests of an idle pass.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Core/Ascii.hpp"
#include "DropboxCore/DropboxScanner.hpp"
#include "FakeDropbox.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeRequest;

// The manual clock begins at this wall time in seconds and moves on when a test advances it, so
// the age of a resume point is exact and does not depend on how long the test runs.
constexpr double start = 1'700'000'000;
// The raw id the account route answers with. The index and the folder selection hold the owner
// made from it by `DropboxCredentials::owner`, so tests compare those with `ScanWorld::owner`, not
// with this string.
const std::string accountID = "dbid:scanner";

// Decides what becomes a row: the returned word is stored as the row's kind, and nullopt leaves
// the file out. "/F1/x.mkv" gives "video", "/F1/y.txt" gives nothing. The suffix is compared case
// by case, so ".MKV" would not match.
std::optional<std::string> playable(std::string_view path) {
    if (path.ends_with(".mkv")) return std::string("video");
    return std::nullopt;
}

// One whole listing answer: `has_more` is false, so a single request finishes a folder, and an
// empty `paths` gives an empty entry list with a new cursor. Paths go into the JSON unescaped, so
// they must hold no quote or backslash.
std::string pageOf(const std::string& cursor, const std::vector<std::string>& paths) {
    std::string entries;
    for (const auto& path : paths)
        entries += (entries.empty() ? "" : ",") + std::string(R"({".tag":"file","path_display":")") + path +
                   R"(","path_lower":")" + Ascii::lower(path) + R"(","size":4})";
    return R"({"entries":[)" + entries + R"(],"cursor":")" + cursor + R"(","has_more":false})";
}

// Reads a string member of a request's JSON body. A body that does not parse, is no object, or
// lacks the member as a string gives "", so handlers can compare the result without further
// checks.
std::string field(const FakeRequest& request, const char* name) {
    auto body = json::parse(request.body).value_or(json::Value());
    return body.is_object() && body[name].is_string() ? body[name].get<std::string>() : "";
}

// One pass's world: the fake, credentials with a fixed token, an index, and
// what the callbacks saw.
struct ScanWorld {
    test::FakeDropbox fake;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    // The exchange function yields no token, so requests depend on the fixed "tok" from the later
    // callback. It must equal the token set on the fake in the constructor, or the API routes
    // answer 401.
    std::shared_ptr<DropboxCredentials> credentials = DropboxCredentials::make(
        std::nullopt, std::nullopt, [](const std::string&) { return std::optional<DropboxCredentials::AccessToken>(); },
        [](const std::optional<std::string>&) {}, [] { return std::optional<std::string>("tok"); }, clock);
    std::shared_ptr<DropboxIndex> index = std::make_shared<DropboxIndex>(DropboxIndex::inDirectory(std::nullopt));
    // A nullopt entry is the pass saying that no folder is being listed any more; `events` writes
    // it as "progress none". `events` puts the callbacks into one list, so their order relative to
    // each other can be compared.
    std::vector<std::optional<std::string>> progress;
    std::vector<std::string> events;  // "progress F", "changed", "done"
    int changed = 0;
    std::optional<DropboxScanner::Outcome> outcome;
    // `runPass` waits for this to rise above zero, so a test that runs a second pass in the same
    // world sets it back to 0 first; otherwise the wait would end at once on the old count.
    int doneCalls = 0;
    const std::string owner = *DropboxCredentials::owner(accountID);

    ScanWorld() {
        fake.setCurrentToken("tok");
        fake.api("users/get_current_account", FakeReply::json(R"({"account_id":")" + accountID + R"("})"));
    }

    // Builds a pass over this world that a test may still alter, such as its session, ticket or
    // selection, before running it. The callbacks hold a plain `this`, so the world has to outlive
    // the pass, which is why tests wait for `done`.
    DropboxScanner::Pass pass(std::vector<std::string> folders) {
        DropboxScanner::Pass p;
        p.folders = std::move(folders);
        p.credentials = credentials;
        p.session = fake.session();
        p.index = index;
        // Jobs are posted to the main queue, which runs while the test waits. The lists and
        // counters written by the callbacks have no lock of their own and are read from the test's
        // thread.
        p.main = [](std::function<void()> job) { MainQueue::post(std::move(job)); };
        // The ticket is read at the moment of the call rather than when the pass is built, so a
        // sign-in replaced in mid-pass shows up here.
        p.current = [c = credentials] { return c->ticket(); };
        p.now = [c = clock] { return c->wall(); };
        p.classify = playable;
        p.progress = [this](const std::optional<std::string>& folder) {
            progress.push_back(folder);
            events.push_back("progress " + folder.value_or("none"));
        };
        p.changed = [this] {
            ++changed;
            events.push_back("changed");
        };
        p.done = [this](const DropboxScanner::Outcome& o) {
            outcome = o;
            ++doneCalls;
            events.push_back("done");
        };
        return p;
    }

    void runPass(std::vector<std::string> folders) { runPass(pass(std::move(folders))); }
    // After the first `done` the posted jobs are drained, so that a second `done` would already be
    // counted when the last line checks for exactly one. A failed ASSERT leaves this function
    // only; the calling test runs on.
    void runPass(DropboxScanner::Pass p) {
        DropboxScanner::run(std::move(p));
        ASSERT_TRUE(test::waitFor([this] { return doneCalls > 0; }));
        ASSERT_TRUE(test::drainPosted());
        EXPECT_EQ(doneCalls, 1);
    }
};

// The account read fails before the folder stage, so the outcome must name both folders while the
// index keeps what it had. F1 starts with one row for that purpose, and F2 has none.
TEST(DropboxScanner, AnAccountFailureReportsEveryFolderOnceAndKeepsTheRows) {
    ScanWorld world;
    // Bound to the owner before: the failure marks its wanted folders.
    ASSERT_TRUE(world.credentials->confirm(world.owner, world.credentials->generation()));
    auto ticket = *world.credentials->ticket();
    world.index->adopt(world.owner);
    ASSERT_TRUE(world.index->apply("F1", {{{"F1/a.mkv", "a", "video", 1}}, "c", std::nullopt, 1}, ticket, ticket, start));
    // Leaves F1 as the wanted folder. The failure is then marked on F1 and not on F2, although the
    // pass names both.
    world.index->prune({"F1"});

    auto pass = world.pass({"F1", "F2"});
    std::string gone;
    {
        // The service lives just long enough to be given an address. When the scope closes nothing
        // listens there any more, so the connection is refused at once instead of running into a
        // timeout.
        test::FakeService nowhere;
        gone = nowhere.origin();
    }
    pass.session = {std::make_shared<HttpClient>(), *ServiceBase::parse(gone)};
    world.runPass(std::move(pass));

    const auto& outcome = *world.outcome;
    ASSERT_EQ(outcome.failed.size(), 2u);
    // Nothing listens at the address: the sentence says so, not "offline".
    const std::string refused = "nothing answered at Dropbox's address; it may be down, try again later";
    EXPECT_EQ(outcome.failed, (std::vector<std::string>{"F1 (" + refused + ")", "F2 (" + refused + ")"}));
    EXPECT_TRUE(outcome.landed.empty());
    EXPECT_TRUE(outcome.dropped.empty());
    EXPECT_FALSE(outcome.stale);
    // No "progress" entry: the pass ended before it came to a folder. The one "changed" goes with
    // the failure being marked on F1.
    EXPECT_EQ(world.events, (std::vector<std::string>{"changed", "done"}));
    auto state = world.index->state("F1");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, DropboxIndex::RootState::Kind::previous);
    EXPECT_EQ(state->reason, refused);
    EXPECT_EQ(world.index->state("F2"), std::nullopt) << "not a wanted folder";
    EXPECT_EQ(world.index->rows(world.owner, {"F1"}).size(), 1u);

    // An account without an id is unreadable.
    ScanWorld blank;
    blank.fake.api("users/get_current_account", FakeReply::json(R"({"account_id":""})"));
    blank.runPass(std::vector<std::string>{"F"});
    EXPECT_EQ(blank.outcome->failed, std::vector<std::string>{"F (Dropbox returned something unreadable)"});
}

TEST(DropboxScanner, FoldersAreListedInOrderAndOneFailureStopsNothing) {
    ScanWorld world;
    // Folders are named without a leading slash but asked for with one. "/F3" is answered with the
    // cursor "cF3" and two files, and F2 alone gets an error.
    world.fake.api("files/list_folder", [](const FakeRequest& request, std::size_t) {
        auto path = field(request, "path");
        if (path == "/F2") return FakeReply::json(R"({"error_summary":"path/not_found/"})", 409);
        return FakeReply::json(pageOf("c" + path.substr(1), {path + "/x.mkv", path + "/y.txt"}));
    });
    world.runPass(std::vector<std::string>{"F1", "F2", "F3"});

    const auto& outcome = *world.outcome;
    EXPECT_EQ(outcome.landed, (std::vector<std::string>{"F1", "F3"}));
    EXPECT_EQ(outcome.failed, std::vector<std::string>{"F2 (the folder is no longer in this Dropbox (it answered 409))"});
    EXPECT_TRUE(outcome.dropped.empty());
    EXPECT_EQ(outcome.fromCursors, 0);
    EXPECT_FALSE(outcome.stale);
    // One "changed" comes before the first folder. Then each folder gives its progress and a
    // "changed", the failed F2 included, and the empty progress comes before "done".
    EXPECT_EQ(world.events, (std::vector<std::string>{"changed", "progress F1", "changed", "progress F2", "changed",
                                                      "progress F3", "changed", "progress none", "done"}));
    EXPECT_EQ(world.index->owner(), world.owner);
    // Two files were served for each folder but one row is kept: `playable` turned down "y.txt".
    // The stored path has lost its leading slash.
    EXPECT_EQ(world.index->rows(world.owner, {"F1", "F3"}),
              (std::vector<DropboxIndex::Row>{{"F1/x.mkv", "x", "video", 4}, {"F3/x.mkv", "x", "video", 4}}));
    EXPECT_EQ(world.index->savedCursor("F3"), "cF3");
    EXPECT_EQ(world.index->state("F2")->kind, DropboxIndex::RootState::Kind::previous);
}

TEST(DropboxScanner, ASignInChangedDuringTheFolderStageDropsTheRestAndEndsStale) {
    ScanWorld world;
    // A gate that holds the fake's answer for F2. It lets the test change the sign-in at a known
    // point, after F1 has landed and before F2's answer is sent.
    std::mutex lock;
    std::condition_variable released;
    bool open = false;
    world.fake.api("files/list_folder", [&](const FakeRequest& request, std::size_t) {
        auto path = field(request, "path");
        if (path == "/F2") {
            std::unique_lock l(lock);
            released.wait(l, [&] { return open; });
        }
        return FakeReply::json(pageOf("c", {path + "/x.mkv"}));
    });
    // Started directly and not through `runPass`, which would block until the pass is done; this
    // test has to act in the middle of it.
    DropboxScanner::run(world.pass({"F1", "F2", "F3"}));
    // While F2 is being listed, the sign-in moves on from another thread.
    ASSERT_TRUE(test::waitFor([&] { return world.progress.size() == 2; }));
    // Joined at once, so the sign-in has certainly moved on before the gate opens and F2's answer
    // goes out.
    std::thread([&] { world.credentials->replace(std::nullopt, std::nullopt); }).join();
    {
        // The flag is set under the mutex the handler waits with. Without it the handler could
        // test the flag, miss the notification and then sleep on.
        std::lock_guard g(lock);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(test::waitFor([&] { return world.doneCalls > 0; }));

    const auto& outcome = *world.outcome;
    EXPECT_EQ(outcome.landed, std::vector<std::string>{"F1"});
    // F2's answer was a good one but belongs to the earlier sign-in, so F2 counts as dropped, not
    // failed, and leaves nothing in the index. F3 is dropped with it.
    EXPECT_EQ(outcome.dropped, (std::vector<std::string>{"F2", "F3"}));
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_TRUE(outcome.stale);
    EXPECT_FALSE(world.index->has("F2", world.owner));
    EXPECT_EQ(world.progress.back(), std::nullopt);
}

TEST(DropboxScanner, ASignInChangedBeforeTheFoldersEndsThePassUntouched) {
    // The account read under a generation that moved on: stale, nothing listed.
    ScanWorld world;
    // The sign-in is replaced while the account request is being answered, so a valid answer
    // arrives under a generation that is no longer current.
    world.fake.api("users/get_current_account", [&](const FakeRequest&, std::size_t) {
        world.credentials->replace(std::nullopt, std::nullopt);
        return FakeReply::json(R"({"account_id":")" + accountID + R"("})");
    });
    world.runPass(std::vector<std::string>{"F1"});
    EXPECT_TRUE(world.outcome->stale);
    EXPECT_TRUE(world.outcome->failed.empty() && world.outcome->landed.empty() && world.outcome->dropped.empty());
    EXPECT_EQ(world.events, std::vector<std::string>{"done"});
    EXPECT_EQ(world.index->owner(), std::nullopt);

    // `current` answers another ticket when the folder stage would start.
    ScanWorld other;
    auto pass = other.pass({"F1"});
    pass.current = [] { return std::optional<DropboxTicket>(DropboxTicket{"dbx-other", 99}); };
    other.runPass(std::move(pass));
    EXPECT_TRUE(other.outcome->stale);
    EXPECT_EQ(other.events, std::vector<std::string>{"done"});
    EXPECT_EQ(other.index->owner(), std::nullopt);
}

TEST(DropboxScanner, YoungCursorsResumeAndAnIdlePassAsksOncePerFolder) {
    ScanWorld world;
    // Counted in the fake's request handler and read by the test, hence atomic.
    std::atomic<int> fullListings{0};
    world.fake.api("files/list_folder", [&](const FakeRequest& request, std::size_t) {
        ++fullListings;
        auto path = field(request, "path");
        return FakeReply::json(pageOf(path.substr(1) + "-1", {path + "/a.mkv"}));
    });
    world.fake.api("files/list_folder/continue", [&](const FakeRequest& request, std::size_t) {
        auto cursor = field(request, "cursor");
        // Keeps the folder's name and changes the number: "Young-1" becomes "Young-2". The page
        // has no entries, as when nothing changed since the last cursor.
        return FakeReply::json(pageOf(cursor.substr(0, cursor.find('-')) + "-2", {}));
    });
    world.runPass(std::vector<std::string>{"Young", "Old"});
    EXPECT_EQ(world.outcome->fromCursors, 0);
    EXPECT_EQ(fullListings.load(), 2);

    // Young's chain began 23 h ago, Old's 24 h ago.
    world.clock->advance(23 * 3600);
    world.outcome.reset();
    world.doneCalls = 0;
    // The count before the pass is taken off afterwards, because the service has been counting
    // since the first pass.
    auto before = world.fake.service.count();
    auto pass = world.pass({"Young"});
    world.runPass(std::move(pass));
    EXPECT_EQ(world.outcome->fromCursors, 1);
    EXPECT_EQ(world.outcome->landed, std::vector<std::string>{"Young"});
    // The account read and one continue: what an idle pass costs.
    EXPECT_EQ(world.fake.service.count() - before, 2u);
    EXPECT_EQ(world.index->savedCursor("Young"), "Young-2");
    // The continue answer listed nothing, and the row from the first full listing is still there.
    EXPECT_EQ(world.index->rows(world.owner, {"Young"}).size(), 1u);

    // Now both chains are 24 h old. Young was resumed an hour ago and is still listed in full, so
    // the age runs from the start of the chain, not from its last use. Two more full listings make
    // four.
    world.clock->advance(3600);
    world.outcome.reset();
    world.doneCalls = 0;
    world.runPass(std::vector<std::string>{"Young", "Old"});
    EXPECT_EQ(world.outcome->fromCursors, 0);
    EXPECT_EQ(fullListings.load(), 4);

    // A selection gives the folders once the owner is confirmed; an empty one ends at once.
    int selectionChanged = 0;
    auto selection = std::make_shared<DropboxFolderSelection>(DropboxFolderLists{}, std::nullopt, FolderList{},
                                                              std::nullopt, [&] {
                                                                  ++selectionChanged;
                                                                  world.events.push_back("selection changed");
                                                              });
    world.outcome.reset();
    world.doneCalls = 0;
    world.events.clear();
    pass = world.pass({"Young"});
    pass.selection = selection;
    world.runPass(std::move(pass));
    EXPECT_EQ(selection->owner(), world.owner);
    // The selection learns the owner before the index reports its change. Its empty folder list
    // takes the place of the "Young" given to the pass, so no folder progress appears.
    EXPECT_EQ(world.events, (std::vector<std::string>{"selection changed", "changed", "progress none", "done"}));
    EXPECT_EQ(world.outcome->fromCursors, 0);
    EXPECT_TRUE(world.outcome->landed.empty());
}

}  // namespace
}  // namespace orlen
