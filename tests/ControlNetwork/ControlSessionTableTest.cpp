// The control server's connection table without a network: whose place a
// newcomer takes when it is full, and the standing a signed request gives.
#include <gtest/gtest.h>

#include <vector>

#include "ControlNetwork/ControlSessionTable.hpp"

namespace orlen {
namespace {

using Table = ControlSessionTable;
using Verdict = Table::Admission::Verdict;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// An hour past the clock's zero, so the earlier times the tests take, down to eleven minutes
// before, stay above Table::Time{}.
const Table::Time start = Table::Time{} + std::chrono::hours(1);

// "paired" signed a minute before `start`, "lapsed" eleven minutes before;
// every other address has no history.
struct Connection {
    std::string address;
    // False leaves the connection in its handshake: check() then reports progress for it without
    // ever marking it established.
    bool established;
    milliseconds idle;  // how long before the newcomer it last got anywhere (or was answered)
    bool atWork = false;
    bool answered = false;  // its answer written in full, waiting for its client's close
};

struct Case {
    const char* name;
    // Its size also becomes the table's capacity, so the newcomer always finds no free place.
    std::vector<Connection> open;  // the full table, in acceptance order
    std::string newcomer;
    Verdict verdict;
    // Left at -1, the case expects nobody to lose a place, as in the outranked and allAtWork
    // cases.
    int displaced = -1;  // index into `open`
};

// Fills a table with `c.open` and admits its newcomer.
void check(const Case& c) {
    // The limit of 8 per address is above what any case opens, so only the overall limit decides
    // here.
    Table table({c.open.size(), 8});
    table.signedFrom("paired", start - minutes(1));
    table.signedFrom("lapsed", start - minutes(11));
    // Ten seconds after the acceptances, more than the longest idle time in the cases (9 s), so no
    // connection's last progress falls before it was admitted. "paired" signed 70 s before this
    // moment, "lapsed" 11 min 10 s before.
    const Table::Time now = start + seconds(10);
    std::vector<Table::Id> ids;
    for (const Connection& o : c.open) {
        // Everyone is admitted at the same instant, so where idle times tie too, only the order of
        // admission tells the oldest.
        auto admitted = table.admit(o.address, false, start);
        // A failed ASSERT returns from check() alone and the calling loop goes on to its next
        // case, hence the case name on each message.
        ASSERT_EQ(admitted.verdict, Verdict::admitted) << c.name;
        ids.push_back(admitted.id);
        if (o.established)
            table.established(admitted.id, now - o.idle);
        else
            table.progressed(admitted.id, now - o.idle);
        if (o.atWork) table.atWork(admitted.id);
        if (o.answered) table.answered(admitted.id, now - o.idle);
    }
    auto newcomer = table.admit(c.newcomer, false, now);
    EXPECT_EQ(newcomer.verdict, c.verdict) << c.name;
    if (c.displaced >= 0) {
        // Stops here when nothing was displaced, since the lines below dereference the id.
        ASSERT_TRUE(newcomer.displaced) << c.name;
        EXPECT_EQ(*newcomer.displaced, ids[static_cast<std::size_t>(c.displaced)]) << c.name;
        // admit() has already taken the displaced entry out; no remove() call is needed for it.
        EXPECT_FALSE(table.entries().contains(*newcomer.displaced)) << c.name;
        // Tells the caller whether the connection that lost its place had been answered in full or
        // was cut short of that.
        EXPECT_EQ(newcomer.displacedAnswered, c.open[static_cast<std::size_t>(c.displaced)].answered) << c.name;
    } else {
        EXPECT_FALSE(newcomer.displaced) << c.name;
    }
    // The size holds either way: an admitted newcomer replaces one entry, a refused one adds none.
    EXPECT_EQ(table.entries().size(), c.open.size()) << c.name;
    EXPECT_EQ(table.entries().contains(newcomer.id), c.verdict == Verdict::admitted) << c.name;
}

// Standing is weighed before staleness. In the first case "paired" last progressed at start + 2 s
// and "a" at start + 9 s, yet "a" goes. A refusal is outranked when some connection is not at work
// but its address stands above the newcomer's, and allAtWork when every one is at work.
TEST(ControlSessionTable, WhosePlaceANewcomerTakes) {
    // Handshakes are judged by standing too: one from an address without history goes first at
    // 1500 ms idle but not at 20 ms, while a paired device's goes before its established one at
    // only 5 ms. In the crowded case "b" holds two places, so its staler one (2 ms) goes although
    // "a" has been idle for 9 s.
    const Case cases[] = {
        {"an attacker's connection goes before a paired one staler than it",
         {{"paired", true, seconds(8)}, {"a", true, seconds(1)}}, "b", Verdict::admitted, 1},
        {"a newcomer with no history never takes a paired device's place",
         {{"paired", true, seconds(8)}, {"a", true, seconds(1), true}}, "b", Verdict::outranked},
        {"nor the place of a paired device's connection in its handshake",
         {{"paired", false, seconds(8)}, {"a", true, seconds(1), true}}, "b", Verdict::outranked},
        {"nor of one from an address whose standing has lapsed",
         {{"lapsed", true, seconds(8)}, {"a", true, seconds(1), true}}, "b", Verdict::outranked},
        {"a paired device's newcomer may, when nothing else can go",
         {{"paired", true, seconds(8)}, {"a", true, seconds(1), true}}, "paired", Verdict::admitted, 0},
        {"a paired device's connections in their handshake go before its established ones",
         {{"paired", true, seconds(8)}, {"paired", false, milliseconds(5)}}, "paired", Verdict::admitted, 1},
        {"no history goes before lapsed standing, however stale",
         {{"lapsed", true, seconds(9)}, {"a", true, milliseconds(1)}}, "lapsed", Verdict::admitted, 1},
        {"lapsed goes before a paired device's connection",
         {{"paired", false, seconds(9)}, {"lapsed", true, milliseconds(1)}}, "paired", Verdict::admitted, 1},
        {"stuck in its handshake goes before established and idle",
         {{"a", true, seconds(5)}, {"b", false, milliseconds(1500)}}, "c", Verdict::admitted, 1},
        {"a handshake under way is not stuck: the idle one goes",
         {{"a", true, seconds(5)}, {"b", false, milliseconds(20)}}, "c", Verdict::admitted, 0},
        {"the crowded address gives one up first",
         {{"a", true, seconds(9)}, {"b", true, milliseconds(1)}, {"b", true, milliseconds(2)}}, "c",
         Verdict::admitted, 2},
        {"then the stalest",
         {{"a", true, milliseconds(10)}, {"b", true, milliseconds(30)}, {"c", true, milliseconds(20)}}, "d",
         Verdict::admitted, 1},
        {"then the oldest", {{"a", true, milliseconds(10)}, {"b", true, milliseconds(10)}}, "c", Verdict::admitted, 0},
        {"one at work is never closed",
         {{"a", true, seconds(9), true}, {"b", true, seconds(9), true}}, "paired", Verdict::allAtWork},
    };
    for (const Case& c : cases) check(c);
}

// The newcomer is left empty in the cases and filled in by the loop below, giving 21 runs from
// seven cases.
TEST(ControlSessionTable, AnAnsweredConnectionGivesItsPlaceFirst) {
    // Each case for a newcomer of every standing: an answered connection has
    // done its work, whatever its address's standing.
    const Case cases[] = {
        {"an answered connection goes before a stuck handshake",
         {{"a", false, seconds(5)}, {"a", true, milliseconds(1), false, true}}, "", Verdict::admitted, 1},
        {"and before a paired device's connection",
         {{"paired", true, seconds(8)}, {"a", true, milliseconds(1), false, true}}, "", Verdict::admitted, 1},
        {"a paired device's answered connection goes before an attacker's stuck one",
         {{"a", false, seconds(5)}, {"paired", true, milliseconds(1), false, true}}, "", Verdict::admitted, 1},
        {"a lapsed address's answered connection goes before a trickler",
         {{"a", true, seconds(9)}, {"lapsed", true, milliseconds(1), false, true}}, "", Verdict::admitted, 1},
        {"the one answered longest ago goes first",
         {{"a", true, milliseconds(10), false, true}, {"b", true, milliseconds(30), false, true},
          {"c", false, seconds(5)}},
         "", Verdict::admitted, 1},
        {"answered beside at work: the answered one goes",
         {{"a", true, seconds(9), true}, {"paired", true, milliseconds(1), false, true}}, "", Verdict::admitted, 1},
        {"at work but unanswered still never goes",
         {{"a", true, seconds(9), true}, {"paired", true, seconds(9), true}}, "", Verdict::allAtWork},
    };
    for (const char* newcomer : {"b", "lapsed", "paired"}) {
        // Copied, not referenced, because the newcomer is written into it and the array is const.
        for (Case c : cases) {
            c.newcomer = newcomer;
            // The case name is the same for all three newcomers; the trace tells which one failed.
            SCOPED_TRACE(newcomer);
            check(c);
        }
    }
}

TEST(ControlSessionTable, BoundsPerAddressAndInAll) {
    // Three places in all, two for one address.
    Table table({3, 2});
    EXPECT_EQ(table.admit("a", true, start).verdict, Verdict::admitted);
    auto second = table.admit("a", true, start);
    EXPECT_EQ(second.verdict, Verdict::admitted);
    // One of the three places is still free, so this refusal comes from the address limit alone,
    // and the count below stays at 2.
    EXPECT_EQ(table.admit("a", true, start).verdict, Verdict::tooManyFromAddress);
    EXPECT_EQ(table.fromAddress("a"), 2u);
    table.remove(second.id);
    table.remove(second.id);  // twice: nothing more happens
    EXPECT_EQ(table.fromAddress("a"), 1u);
    EXPECT_EQ(table.admit("a", true, start).verdict, Verdict::admitted);
    EXPECT_EQ(table.admit("b", true, start).verdict, Verdict::admitted);
    // "a" holds two places and "b" one, so the table is full and "c" gets in only by displacing
    // someone. Which one goes is not checked here.
    auto fourth = table.admit("c", true, start + seconds(1));
    EXPECT_EQ(fourth.verdict, Verdict::admitted);
    EXPECT_TRUE(fourth.displaced);
    EXPECT_EQ(table.entries().size(), 3u);
}

TEST(ControlSessionTable, StandingLastsTenMinutesAndTheHistoryIsBounded) {
    // No connection is opened in this test: standing is kept by address, apart from the entries.
    Table table({32, 8});
    EXPECT_EQ(table.standing("a", start), Table::Standing::unknown);
    table.signedFrom("a", start);
    // The tenth minute is included; one millisecond later the standing has lapsed, which differs
    // from unknown.
    EXPECT_EQ(table.standing("a", start + minutes(10)), Table::Standing::trusted);
    EXPECT_EQ(table.standing("a", start + minutes(10) + milliseconds(1)), Table::Standing::lapsed);
    table.signedFrom("a", start + minutes(12));
    EXPECT_EQ(table.standing("a", start + minutes(13)), Table::Standing::trusted);
    // An earlier time (a late report) does not shorten the standing.
    table.signedFrom("a", start);
    // Nine minutes after the signature at 12. Had the late report replaced it, the last signature
    // would be 21 minutes old and the standing lapsed.
    EXPECT_EQ(table.standing("a", start + minutes(21)), Table::Standing::trusted);

    // With "a" this makes eleven addresses more than are remembered, so "a" and 10.0.0 to 10.0.9
    // drop out. "a" signed nine minutes before the check below and would still be trusted, so
    // unknown there can only mean forgotten.
    for (std::size_t i = 0; i < Table::rememberedAddresses + 10; ++i)
        table.signedFrom("10.0." + std::to_string(i), start + minutes(20) + milliseconds(i));
    EXPECT_EQ(table.rememberedCount(), Table::rememberedAddresses);
    // The ones that signed longest ago were forgotten first.
    EXPECT_EQ(table.standing("a", start + minutes(21)), Table::Standing::unknown);
    EXPECT_EQ(table.standing("10.0.0", start + minutes(21)), Table::Standing::unknown);
    // The last address to sign is kept, so a full history gives way to new signers instead of
    // shutting them out.
    EXPECT_EQ(table.standing("10.0." + std::to_string(Table::rememberedAddresses + 9), start + minutes(21)),
              Table::Standing::trusted);
}

}  // namespace
}  // namespace orlen
