/*
 * Feeds old show lists and watch-day tables as JSON text to Migration::fromLegacy and checks the
 * ledger document that comes out. A show turns into a follow op, plus a seen op when it carries a
 * last URL, season or episode; watch seconds turn into one op per channel, key and day. Ids are
 * built from the content, and the device's clock is the largest number that ends an id. Unreadable
 * JSON raises JsonDecodingError, while values that decode but break an op's rules raise
 * LedgerError.
 */
#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/Migration.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace {

// The four members are all present though empty: a table without "dismissed" is refused in
// Refusals.
const std::string kEmptyDays = R"({"days":{},"seconds":{},"urls":{},"dismissed":[]})";

// Leaves the object open after addedAt, so extra must be empty or begin with a comma. A member
// repeated in extra replaces the one here, which is how the tests change addedAt.
std::string show(const std::string& extra) {
    return R"({"tmdbID":1399,"name":"GoT","channelID":"hbo","addedHow":"search","addedAt":0)" + extra + "}";
}

TEST(Migration, ShowsBecomeFollowsAndSeenMarks) {
    auto doc = Migration::fromLegacy("[" + show("") + "]", std::nullopt, "mac");
    ASSERT_EQ(doc.ops.size(), 1u);
    // An addedAt of 0 comes out as 978307200, midnight UTC on 2001-01-01 in Unix seconds; the old
    // times count from there.
    EXPECT_EQ(doc.ops[0], LedgerOp::make("migrate-1399", "mac", 978307200, LedgerOpKind::follow,
                                         {.show = 1399, .seed = FollowedShowSeed{"GoT", "hbo", std::nullopt, "search"}}));
    // The clock is not the number of ops: one op stands here, and the 1399 is the tail of its id.
    EXPECT_EQ(doc.clock, (std::map<std::string, std::int64_t>{{"mac", 1399}}));
    EXPECT_TRUE(doc.compactedThrough.empty());

    auto url = Migration::fromLegacy("[" + show(R"(,"lastURL":"","addedAt":0.5)") + "]", std::nullopt, "mac");
    ASSERT_EQ(url.ops.size(), 2u);
    EXPECT_EQ(url.ops[0].at, 978307201) << "halves round away from zero";
    EXPECT_EQ(url.ops[1].id, "migrate-seen-1399");
    // An empty lastURL still counts as a seen mark and is kept as an empty string, not dropped.
    EXPECT_EQ(url.ops[1].url, "");
    EXPECT_FALSE(url.ops[1].s);
    EXPECT_EQ(url.ops[1].at, 978307201) << "no lastWatchedAt: timed at addedAt";

    auto season = Migration::fromLegacy("[" + show(R"(,"lastSeenSeason":2,"lastWatchedAt":100,"posterPath":"/p.jpg")") + "]",
                                        std::nullopt, "mac");
    ASSERT_EQ(season.ops.size(), 2u);
    EXPECT_EQ(season.ops[1].s, 2);
    EXPECT_FALSE(season.ops[1].e);
    // 978307200 + 100, from lastWatchedAt; the follow op keeps the time of addedAt.
    EXPECT_EQ(season.ops[1].at, 978307300);
    EXPECT_EQ(season.ops[0].seed->posterPath, "/p.jpg");
}

TEST(Migration, WatchDays) {
    // Only three of these entries become ops. No seconds, a day before 1970 and month 13 give
    // none, and neither do keys that lack a bar or have nothing on one side of it. The "days",
    // "urls" and "dismissed" members hold data here but add no op.
    const std::string days = R"({"days":{"x":["a"]},"urls":{"u":"v"},"dismissed":["d"],"seconds":{
        "tv2|the bridge":{"2024-01-05":0.3,"2024-01-31":0,"1969-12-31":5,"2024-13-01":5,"2023-02-30":7.5},
        "a|b|c":{"2024-01-05":2},
        "|x":{"2024-01-05":2}, "x|":{"2024-01-05":2}, "nobar":{"2024-01-05":2}}})";
    auto doc = Migration::fromLegacy(R"([{"tmdbID":60625,"name":"R","channelID":"c","addedHow":"auto","addedAt":10}])", days, "mac");
    std::map<std::string, LedgerOp> byID;
    for (const auto& o : doc.ops) byID.emplace(o.id, o);
    // One follow op and three watch ops.
    ASSERT_EQ(byID.size(), 4u);
    const LedgerOp& tiny = byID.at("migrate-watch-tv2|the bridge-2024-01-05");
    // 0.3 seconds rounds to 0 yet the op is written, while the entry with exactly 0 is left out:
    // the test for nothing watched comes before the rounding.
    EXPECT_EQ(tiny.seconds, 0);
    EXPECT_EQ(tiny.channel, "tv2");
    EXPECT_EQ(tiny.key, "the bridge");
    EXPECT_EQ(tiny.at, 1704412800);
    const LedgerOp& lenient = byID.at("migrate-watch-tv2|the bridge-2023-02-30");
    // February 30 runs on to 2023-03-02, whose midnight this is. The op's day and id keep the text
    // as it was.
    EXPECT_EQ(lenient.at, 1677715200);
    EXPECT_EQ(lenient.day, "2023-02-30");
    EXPECT_EQ(lenient.seconds, 8);
    // The first bar splits channel from key, so later bars belong to the key.
    EXPECT_EQ(byID.at("migrate-watch-a|b|c-2024-01-05").key, "b|c");
    EXPECT_EQ(doc.clock.at("mac"), 60625);
    // Checks neighbours only, which is enough to show that the whole list is in ledger order.
    for (std::size_t i = 1; i < doc.ops.size(); ++i) EXPECT_TRUE(LedgerOp::ordered(doc.ops[i - 1], doc.ops[i]));
    EXPECT_NO_THROW(doc.validate());
    // Clock from the largest counter: TMDB ids of shows, days of the month of watch ops.
    auto two = Migration::fromLegacy(
        R"([{"tmdbID":1399,"name":"a","channelID":"c","addedHow":"x","addedAt":1},{"tmdbID":60625,"name":"b","channelID":"c","addedHow":"x","addedAt":1}])",
        R"({"days":{},"urls":{},"dismissed":[],"seconds":{"c|k":{"2024-01-05":1,"2024-01-31":1}}})", "mac");
    // The ids end in 1399, 60625, 05 and 31, so the largest counter is 60625.
    EXPECT_EQ(two.clock.at("mac"), 60625);
}

TEST(Migration, MidnightUTC) {
    // The day is cut at hyphens and pieces that are no number, such as "x" or an empty one, are
    // passed over; anything but three numbers left gives 0. A number too large to hold gives 0 as
    // well. Month 13 of 2024 runs on to 2025-01-01. Since 1970-01-01 is also 0, the result alone
    // cannot tell that day from an unreadable one.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"2024-01-05", 1704412800}, {"2024-01", 0}, {"x-2024-01-05", 1704412800}, {"2023-02-30", 1677715200},
        {"1970-01-01", 0}, {"2024-13-01", 1735689600}, {"2024--01--05", 1704412800}, {"", 0},
        {"2024-01-05-06", 0}, {"99999999999999999999-01-01", 0},
    };
    for (const auto& [day, want] : cases) EXPECT_EQ(Migration::midnightUTC(day), want) << day;
}

TEST(Migration, Refusals) {
    EXPECT_TRUE(Migration::fromLegacy("[]", std::nullopt, "mac").ops.empty());
    // The device gets its clock entry even when there is nothing to migrate.
    EXPECT_EQ(Migration::fromLegacy("[]", std::nullopt, "mac").clock.at("mac"), 0);
    // An empty device id fails the first op's check.
    EXPECT_THROW(Migration::fromLegacy("[" + show("") + "]", std::nullopt, ""), LedgerError);
    // With no op made, nothing checks the device id, so an empty one passes.
    EXPECT_NO_THROW(Migration::fromLegacy("[]", kEmptyDays, ""));
    // A date before 1970 gives a negative time.
    EXPECT_THROW(Migration::fromLegacy("[" + show(R"(,"addedAt":-978307201)") + "]", std::nullopt, "mac"), LedgerError);
    // The number decodes well enough; it is the op's own check that refuses it, hence LedgerError.
    EXPECT_THROW(Migration::fromLegacy("[" + show(R"(,"lastSeenEpisode":-1)") + "]", std::nullopt, "mac"), LedgerError);
    // Input refused while decoding: a wrong outer type, a missing or null member, a fractional id,
    // and 1e300, which no 64-bit integer holds. "days" must be an object although its content is
    // not migrated.
    const std::vector<std::pair<std::string, std::optional<std::string>>> unreadable = {
        {"{}", std::nullopt},
        {R"([{"tmdbID":1,"name":"a","channelID":"c","addedHow":"x"}])", std::nullopt},
        {R"([{"tmdbID":1.5,"name":"a","channelID":"c","addedHow":"x","addedAt":1}])", std::nullopt},
        {R"([{"tmdbID":1,"name":null,"channelID":"c","addedHow":"x","addedAt":1}])", std::nullopt},
        {R"([{"tmdbID":1,"name":"a","channelID":"c","addedHow":"x","addedAt":1e300}])", std::nullopt},
        {"[]", R"({"days":{},"seconds":{},"urls":{}})"},
        {"[]", R"({"days":{},"seconds":{"c|k":{"2024-01-05":"5"}},"urls":{},"dismissed":[]})"},
        {"[]", R"({"days":{},"seconds":{"c|k":{"2024-01-05":1e300}},"urls":{},"dismissed":[]})"},
        {"[]", R"({"days":[],"seconds":{},"urls":{},"dismissed":[]})"},
    };
    for (const auto& [shows, days] : unreadable)
        EXPECT_THROW(Migration::fromLegacy(shows, days, "mac"), JsonDecodingError) << shows << " " << days.value_or("-");
}

TEST(Migration, ShowsListedTwiceBecomeOne) {
    std::vector<std::string> lines;
    // The sink takes a plain function, so the lambda captures nothing and reaches lines through
    // ctx.
    Log::setSink([](std::string_view line, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->emplace_back(line); },
                 &lines);
    const std::string shows = R"([
        {"tmdbID":7,"name":"late","channelID":"c","addedHow":"auto","addedAt":500,"lastSeenSeason":1,"lastSeenEpisode":9,"lastWatchedAt":900},
        {"tmdbID":8,"name":"other","channelID":"c","addedHow":"auto","addedAt":1},
        {"tmdbID":7,"name":"early","channelID":"c","addedHow":"search","addedAt":100,"lastSeenSeason":1,"lastSeenEpisode":3,"lastWatchedAt":600}])";
    auto doc = Migration::fromLegacy(shows, std::nullopt, "mac");
    // The sink still points at lines, a local, so it is taken out before that goes out of scope.
    Log::setSink(nullptr, nullptr);
    EXPECT_NO_THROW(doc.validate());
    std::map<std::string, LedgerOp> byID;
    for (const auto& o : doc.ops) byID.emplace(o.id, o);
    ASSERT_EQ(byID.size(), 3u);
    // The two sides are chosen apart: the follow op comes from the entry added at 100, the seen op
    // from the one watched at 900, though these are different entries of the list.
    EXPECT_EQ(byID.at("migrate-7").at, 978307300) << "earliest added";
    EXPECT_EQ(byID.at("migrate-7").seed->name, "early");
    EXPECT_EQ(byID.at("migrate-seen-7").e, 9) << "latest seen";
    EXPECT_EQ(byID.at("migrate-seen-7").at, 978308100);
    // Show 8 is listed once and logs nothing.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("show 7 2 times"), std::string::npos) << lines[0];
    Ledger ledger("mac-0123ab");
    // All three ops are new to an empty ledger: two follows and one seen mark.
    EXPECT_EQ(ledger.merge(doc), 3u);
}

}  // namespace
}  // namespace orlen
