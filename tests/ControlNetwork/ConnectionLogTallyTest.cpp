// The control server's per-connection log lines without a network: what a
// burst of connections writes, second by second, and what a quiet second
// lets through at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlNetwork/ConnectionLogTally.hpp"

namespace orlen {
namespace {

using Tally = ConnectionLogTally;
using Kind = Tally::Kind;
using std::chrono::milliseconds;

const Tally::Time tallyStart = Tally::Time{} + std::chrono::hours(1);

// Notes `count` lines of `kind` from `addresses` addresses, one every `every`
// from `from` on, and returns every line written, the summaries included,
// up to `until`.
std::vector<std::string> burst(Tally& tally, Kind kind, int count, int addresses, Tally::Time from,
                               milliseconds every, Tally::Time until, const std::string& detail = {}) {
    std::vector<std::string> out;
    Tally::Time now = from;
    for (int i = 0; i < count; ++i, now += every) {
        for (auto& line : tally.due(now)) out.push_back(line);
        const std::string address = "10.0.0." + std::to_string(i % addresses);
        if (auto line = tally.note(kind, detail, "connection from " + address + ":" + std::to_string(1000 + i), address, now))
            out.push_back(*line);
    }
    for (; now <= until; now += milliseconds(100))
        for (auto& line : tally.due(now)) out.push_back(line);
    return out;
}

TEST(ConnectionLogTally, AFloodWritesOneLinePerSecondOfEachKind) {
    Tally tally;
    // 3,000 connections from 50 addresses over 3 s: the first in full, then one summary a second.
    auto lines = burst(tally, Kind::connection, 3000, 50, tallyStart, milliseconds(1), tallyStart + std::chrono::seconds(5));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "connection from 10.0.0.0:1000");
    EXPECT_EQ(lines[1], "999 connections from 50 addresses");
    EXPECT_EQ(lines[2], "1000 connections from 50 addresses");
    EXPECT_EQ(lines[3], "1000 connections from 50 addresses");
    EXPECT_FALSE(tally.nextDue()) << "nothing is left counted";

    // Another kind in the same seconds has lines of its own.
    Tally both;
    auto made = burst(both, Kind::madeRoom, 20, 3, tallyStart, milliseconds(10), tallyStart);
    auto ended = burst(both, Kind::endedEarly, 2, 1, tallyStart, milliseconds(10), tallyStart + std::chrono::seconds(2),
                       "Connection reset by peer");
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[1], "closed 19 connections from 3 addresses to make room");
    EXPECT_EQ(ended[2], "connection from 10.0.0.0:1001") << "a single one keeps its own line";
}

TEST(ConnectionLogTally, DetailsAreCountedApartAndAQuietSecondWritesAtOnce) {
    Tally tally;
    const Tally::Time t = tallyStart;
    // Refusals for two reasons in one second: each reason's first in full.
    EXPECT_TRUE(tally.note(Kind::refusedRequest, "malformed (folded header line)", "a", "10.0.0.1", t));
    EXPECT_TRUE(tally.note(Kind::refusedRequest, "malformed (header line without a colon)", "b", "10.0.0.1", t));
    EXPECT_FALSE(tally.note(Kind::refusedRequest, "malformed (folded header line)", "c", "10.0.0.2", t));
    EXPECT_FALSE(tally.note(Kind::refusedRequest, "malformed (folded header line)", "d", "10.0.0.3", t));
    EXPECT_EQ(tally.due(t + milliseconds(999)), std::vector<std::string>{});
    EXPECT_EQ(tally.due(t + milliseconds(1000)),
              std::vector<std::string>{"refused 2 requests from 2 addresses: malformed (folded header line)"});
    // After a second with nothing counted, the next line is written at once.
    EXPECT_EQ(tally.due(t + milliseconds(2000)), std::vector<std::string>{});
    EXPECT_EQ(tally.note(Kind::refusedRequest, "malformed (folded header line)", "e", "10.0.0.1", t + milliseconds(2001)),
              "e");

    // Past the limit on details, further ones share their kind's count.
    Tally many;
    int written = 0;
    for (int i = 0; i < 200; ++i)
        written += many.note(Kind::endedEarly, "reason " + std::to_string(i), "x", "10.0.0.1", t).has_value();
    EXPECT_EQ(written, static_cast<int>(Tally::details) + 1);
    EXPECT_LE(many.due(t + std::chrono::seconds(1)).size(), Tally::details + 1);

    // Addresses past the ones told apart: "at least".
    Tally crowd;
    for (std::size_t i = 0; i < Tally::distinctAddresses + 10; ++i)
        crowd.note(Kind::madeRoom, {}, "x", "fd00::" + std::to_string(i), t);
    auto lines = crowd.due(t + std::chrono::seconds(1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "closed " + std::to_string(Tally::distinctAddresses + 9) + " connections from at least " +
                            std::to_string(Tally::distinctAddresses) + " addresses to make room");
}

}  // namespace
}  // namespace orlen
