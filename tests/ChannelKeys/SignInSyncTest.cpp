// The send cycle against a scripted account: which steps run, in what order,
// with which versions and jars, and how each send ends.
#include <gtest/gtest.h>

#include <deque>

#include "ChannelKeys/SignInSync.hpp"
#include "OrlenAccount/SignInBinding.hpp"

namespace orlen {
namespace {

// The least a jar needs for push(), which reaches its fields only through the callbacks in
// steps(). Equality lets whole jar lists be compared.
struct SyncJar {
    std::string id;
    // None stands for a jar without a session, which is not sent.
    std::optional<double> fresh;
    bool operator==(const SyncJar&) const = default;
};
using Read = SignInSync::Read<SyncJar>;
using Write = SignInSync::Write;
using Outcome = SignInSync::Outcome;

// The binding each send starts from. A check that returns anything else ends the send.
const SignInBinding kAna{"aaaaaaaaaaaaaaaaaaaaaaaa", "111111111111111111111111"};

// An account that answers from scripts and logs every step.
struct Script {
    std::deque<std::optional<SignInBinding>> bindings{};  // one per check; the last repeats
    // Reads and writes are used up like the bindings, with the last one repeating. Each script
    // needs at least one entry, since front() on an empty deque is undefined.
    std::deque<Read> reads{};
    std::deque<Write> writes{};
    std::vector<std::string> log{};
    // One entry per write, including writes that end in a conflict.
    std::vector<std::vector<SyncJar>> written{};

    // Empty until the send ends, which is how run() notices a second ending.
    std::optional<Outcome> outcome{};
    std::vector<SyncJar> result{};

    // The callbacks hold `this`, so the Script has to stay in place while a send runs. Each one
    // calls `next` before it returns, so a whole send, retries included, is over when push()
    // returns.
    SignInSync::Steps<SyncJar, SignInBinding> steps() {
        return {
            .current =
                [this] {
                    log.push_back("current");
                    auto now = bindings.front();
                    if (bindings.size() > 1) bindings.pop_front();
                    return now;
                },
            .read =
                [this](const SignInBinding&, std::function<void(Read)> next) {
                    log.push_back("read");
                    // Copied and popped before `next` is called, because `next` can lead straight
                    // into the following attempt and its read.
                    Read r = reads.front();
                    if (reads.size() > 1) reads.pop_front();
                    next(r);
                },
            .write =
                [this](const SignInBinding&, const std::vector<SyncJar>& jars, std::int64_t version,
                       std::function<void(Write)> next) {
                    log.push_back("write " + std::to_string(version));
                    written.push_back(jars);
                    Write w = writes.front();
                    if (writes.size() > 1) writes.pop_front();
                    next(w);
                },
            .id = [](const SyncJar& j) { return j.id; },
            .session = [](const SyncJar& j) { return j.fresh; },
            .travels = [](const SyncJar& j) { return j.id != "stays"; },
            .pause =
                [this](int attempt, std::function<void()> next) {
                    // Only logs the attempt and goes on at once, so retries cost the tests no
                    // waiting time.
                    log.push_back("pause " + std::to_string(attempt));
                    next();
                },
        };
    }
    void run(std::vector<SyncJar> mine) {
        SignInSync::push(mine, kAna, steps(), [this](Outcome o, std::vector<SyncJar> jars) {
            EXPECT_FALSE(outcome) << "ended twice";
            outcome = o;
            result = std::move(jars);
        });
    }
};

using Log = std::vector<std::string>;

TEST(SignInSyncPolicy, EachWayASendEnds) {
    // `renewed` keeps the account and changes the session, `other` does the reverse. A difference
    // in either half is enough to end the send.
    const SignInBinding renewed{kAna.account, "222222222222222222222222"};
    const SignInBinding other{"bbbbbbbbbbbbbbbbbbbbbbbb", kAna.session};
    struct Case {
        const char* name;
        std::deque<std::optional<SignInBinding>> bindings;
        std::deque<Read> reads;
        std::deque<Write> writes;
        Outcome outcome;
        Log log;
    };
    // Each attempt checks the binding twice, before the read and again before the write, and
    // writes with the version that its own read returned. The number in sent() is the attempt that
    // went through: two conflicts and then a success give 3. After a third conflict there is no
    // further pause.
    const std::vector<Case> cases = {
        {"signed out", {std::nullopt}, {Read::absent(0)}, {Write::written()}, Outcome::accountChanged(), {"current"}},
        {"sync token renewed", {renewed}, {Read::absent(0)}, {Write::written()}, Outcome::accountChanged(), {"current"}},
        {"account switched during the read",
         {kAna, other},
         {Read::absent(5)},
         {Write::written()},
         Outcome::accountChanged(),
         {"current", "read", "current"}},
        {"absent copy", {kAna}, {Read::absent(0)}, {Write::written(1)}, Outcome::sent(1),
         {"current", "read", "current", "write 0"}},
        {"unreadable copy", {kAna}, {Read::unreadable("bad")}, {Write::written()}, Outcome::readFailed("bad"),
         {"current", "read"}},
        {"write refused", {kAna}, {Read::absent(3)}, {Write::failed("401")}, Outcome::writeFailed("401"),
         {"current", "read", "current", "write 3"}},
        {"two conflicts",
         {kAna},
         {Read::held({}, 4), Read::held({}, 5), Read::held({}, 6)},
         {Write::conflict(), Write::conflict(), Write::written()},
         Outcome::sent(3),
         {"current", "read", "current", "write 4", "pause 1", "current", "read", "current", "write 5", "pause 2",
          "current", "read", "current", "write 6"}},
        {"three conflicts",
         {kAna},
         {Read::held({}, 4), Read::held({}, 5), Read::held({}, 6)},
         {Write::conflict()},
         Outcome::conflictsExhausted(3),
         {"current", "read", "current", "write 4", "pause 1", "current", "read", "current", "write 5", "pause 2",
          "current", "read", "current", "write 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script takes copies, as running it uses up the deques.
        Script s{c.bindings, c.reads, c.writes};
        s.run({{"netflix", 10.0}});
        // Fatal, because the lines below dereference the outcome.
        ASSERT_TRUE(s.outcome);
        EXPECT_EQ(*s.outcome, c.outcome);
        EXPECT_EQ(s.outcome->succeeded(), c.outcome.kind == Outcome::Kind::sent);
        // Compares the complete log, so an extra or reordered step fails as surely as a missing
        // one.
        EXPECT_EQ(s.log, c.log);
        if (!s.outcome->succeeded()) { EXPECT_TRUE(s.result.empty()); }
    }
}

TEST(SignInSyncPolicy, MergesTheAccountsJarsAfreshWithEachReadAndFiltersOnce) {
    Script s{{kAna},
             {Read::held({{"hulu", 5.0}, {"netflix", 30.0}}, 2), Read::held({{"max", 7.0}, {"netflix", 1.0}}, 3)},
             {Write::conflict(), Write::written()}};
    // Only netflix is left to send: one of the others does not travel and the last has no session.
    s.run({{"netflix", 10.0}, {"stays", 50.0}, {"gone", std::nullopt}});
    ASSERT_EQ(*s.outcome, Outcome::sent(2));
    ASSERT_EQ(s.written.size(), 2u);
    // The account's fresher netflix wins the first time; mine wins over the later, staler one.
    EXPECT_EQ(s.written[0], (std::vector<SyncJar>{{"hulu", 5.0}, {"netflix", 30.0}}));
    // The second merge starts again from my own jars. Had it built on the first one, hulu would
    // still be here and netflix would be at 30.0.
    EXPECT_EQ(s.written[1], (std::vector<SyncJar>{{"max", 7.0}, {"netflix", 10.0}}));
    // The caller gets back the merged list that was written last, not the list it passed in.
    EXPECT_EQ(s.result, s.written[1]);
}

TEST(SignInSyncPolicy, NothingTravellingStillWritesTheAccountsJarsBack) {
    // My only jar is filtered out, so the merge is the account's list unchanged, and it is still
    // written over version 8.
    Script s{{kAna}, {Read::held({{"hulu", 5.0}}, 8)}, {Write::written()}};
    s.run({{"stays", 10.0}});
    ASSERT_EQ(*s.outcome, Outcome::sent(1));
    EXPECT_EQ(s.log.back(), "write 8");
    EXPECT_EQ(s.written[0], (std::vector<SyncJar>{{"hulu", 5.0}}));
}

TEST(SignInSyncPolicy, ALockedCopyIsReplacedOnlyWhenAllowed) {
    // When replacing is allowed, the locked copy reads as an empty one that keeps its version, so
    // the merge takes nothing from it and the write still names version 7.
    EXPECT_EQ(SignInSync::unopenedLockedCopy<SyncJar>(7, true), Read::held({}, 7));
    // Otherwise it reads as unreadable, which ends a send with readFailed before any write.
    EXPECT_EQ(SignInSync::unopenedLockedCopy<SyncJar>(7, false),
              Read::unreadable("the account's sign-ins are locked with a code this computer does not have"));
}

}  // namespace
}  // namespace orlen
