/*
 * Checks how the ops of a ledger reduce to one state: which op holds each register, and what the
 * state then reads. Small ledgers are built from listed ops, then read through materialize() for
 * values and winners() for the op behind a value. Ledger order is time, then device, then counter,
 * and the last op to write a register holds it. Watch totals differ: each device keeps its largest
 * total for a key and day, and the devices are then summed. The last test generates thousands of
 * ops and compares both readings with a separate replay written out in the test.
 */
#include <limits>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/JsonCursor.hpp"

namespace orlen {
namespace {

using test::with;

// Season, episode and link stay optional all the way into the op, so a test can leave one out and
// see that its register keeps the older value.
LedgerOp seen(std::string dev, std::int64_t n, std::int64_t at, std::int64_t show, std::optional<std::int64_t> s,
              std::optional<std::int64_t> e, std::optional<std::string> url = std::nullopt) {
    return test::op(std::move(dev), n, at, LedgerOpKind::seen, {.show = show, .s = s, .e = e, .url = url});
}

// The seed values are fixed because the tests look for these same strings after later ops of the
// same show that carry no seed.
LedgerOp seededFollow(std::string dev, std::int64_t n, std::int64_t at, std::int64_t show) {
    return test::op(std::move(dev), n, at, LedgerOpKind::follow,
                    {.show = show, .seed = FollowedShowSeed{"The Bridge", "tv2", "/p.jpg", "search"}});
}

TEST(LedgerWinners, EmptyLedger) {
    // The JSON lists its five keys even when all are empty, and in alphabetical order, so the text
    // can be compared byte for byte.
    LedgerState state = Ledger("m").materialize();
    EXPECT_EQ(state, LedgerState{});
    EXPECT_EQ(state.canonicalJSON(), R"({"channelOrder":[],"hiddenChannels":[],"prefs":{},"shows":{},"watchSeconds":{}})");
}

TEST(LedgerWinners, FollowStateIsTheLastWriterInLedgerOrder) {
    // Equal time: device B sorts after device A, so B's follow wins.
    EXPECT_TRUE(with({test::follow("B", 1, 100, 1399), test::unfollow("A", 1, 100, 1399)}).materialize().shows[1399].followed);
    // One second is enough to turn the result round: A's unfollow at 101 beats B's follow at 100,
    // because time is compared before device.
    EXPECT_FALSE(with({test::follow("B", 1, 100, 1399), test::unfollow("A", 1, 101, 1399)}).materialize().shows[1399].followed);
    // Same device and time: counter 10 is later than 9.
    EXPECT_FALSE(with({test::follow("d", 9, 5, 1), test::unfollow("d", 10, 5, 1)}).materialize().shows[1].followed);
    // The same counters with the kinds swapped show that the order decides and not the kind.
    // Comparing ids as text would fail both ways, since "d-10" sorts before "d-9".
    EXPECT_TRUE(with({test::unfollow("d", 9, 5, 1), test::follow("d", 10, 5, 1)}).materialize().shows[1].followed);
}

TEST(LedgerWinners, SeedsSurviveLaterFollowsAndUnfollows) {
    // The second follow has no seed. The seed is a register apart from the followed flag, so name,
    // channel and poster still come from op 1 while op 2 decides the flag.
    auto state = with({seededFollow("d", 1, 1, 7), test::follow("d", 2, 2, 7)}).materialize();
    EXPECT_TRUE(state.shows[7].followed);
    EXPECT_EQ(state.shows[7].name, "The Bridge");
    EXPECT_EQ(state.shows[7].posterPath, "/p.jpg");
    state = with({seededFollow("d", 1, 1, 7), test::unfollow("d", 2, 2, 7)}).materialize();
    EXPECT_FALSE(state.shows[7].followed);
    EXPECT_EQ(state.shows[7].channelID, "tv2");
    EXPECT_EQ(state.shows[7].addedHow, "search");
}

TEST(LedgerWinners, SeenRegistersAreDecidedApart) {
    // Op 2 has a link but no season or episode. It moves lastURL and lastWatchedAt to its own
    // values, while season 1 episode 5 stays from op 1.
    auto state = with({seen("d", 1, 10, 5, 1, 5), seen("d", 2, 20, 5, std::nullopt, std::nullopt, "https://x/e6")})
                     .materialize();
    const ShowState& show = state.shows[5];
    EXPECT_EQ(show.lastURL, "https://x/e6");
    EXPECT_EQ(show.lastWatchedAt, 20);
    EXPECT_EQ(show.lastSeenSeason, 1);
    EXPECT_EQ(show.lastSeenEpisode, 5);
    EXPECT_FALSE(show.followed) << "seen only, never followed";
    EXPECT_TRUE(state.followedShows().empty());

    // Season and episode are one register. Op 2 gives only season 2, so episode 5 is dropped;
    // keeping it would claim season 2 episode 5, which no op recorded.
    auto seasonOnly = with({seen("d", 1, 10, 5, 1, 5), seen("d", 2, 20, 5, 2, std::nullopt)}).materialize().shows[5];
    EXPECT_EQ(seasonOnly.lastSeenSeason, 2);
    EXPECT_FALSE(seasonOnly.lastSeenEpisode);
    // The later op wins even when it points to an earlier episode: season 1 episode 2 replaces
    // season 3 episode 4. This register takes the last write, not the furthest progress.
    auto backwards = with({seen("d", 1, 10, 5, 3, 4), seen("d", 2, 20, 5, 1, 2)}).materialize().shows[5];
    EXPECT_EQ(backwards.lastSeenSeason, 1);
    EXPECT_EQ(backwards.lastSeenEpisode, 2);
    // Watch ops never touch shows.
    auto watched = with({seen("d", 1, 10, 5, 1, 1), test::watch("d", 2, 99, "c", "k", "2024-01-05", 5)}).materialize();
    EXPECT_EQ(watched.shows[5].lastWatchedAt, 10);
}

TEST(LedgerWinners, WatchKeepsEachDevicesLargestTotalAndSumsDevices) {
    auto ledger = with({test::watch("a", 1, 1, "tv2", "bridge", "2024-01-05", 300),
                        test::watch("a", 2, 2, "tv2", "bridge", "2024-01-05", 120),
                        test::watch("b", 1, 3, "tv2", "bridge", "2024-01-05", 600),
                        test::watch("b", 2, 4, "tv2", "bridge", "2024-01-06", 0)});
    auto state = ledger.materialize();
    // Device a counts its 300 and not the later 120, and b adds 600, which gives 900. Adding every
    // op would give 1020, and taking only the last op of each device 720.
    EXPECT_EQ(state.watchSeconds["tv2|bridge"]["2024-01-05"], 900);
    EXPECT_EQ(state.watchSeconds["tv2|bridge"]["2024-01-06"], 0) << "a day of zeros is still listed";
    EXPECT_EQ(ledger.winners().watch["a"]["tv2|bridge"]["2024-01-05"].id, "a-1");
    // Equal totals: the later in ledger order holds the register.
    auto equal = with({test::watch("a", 1, 1, "c", "k", "2024-01-05", 50), test::watch("a", 2, 2, "c", "k", "2024-01-05", 50)});
    EXPECT_EQ(equal.winners().watch["a"]["c|k"]["2024-01-05"].id, "a-2");
    // Sums that would pass 64 bits stay at the largest value.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // Each total fits in 64 bits alone; only the sum over devices would pass the limit, so the cap
    // has to apply where devices are added.
    auto huge = with({test::watch("a", 1, 1, "c", "k", "2024-01-05", kMax), test::watch("b", 1, 1, "c", "k", "2024-01-05", 5)});
    EXPECT_EQ(huge.materialize().watchSeconds["c|k"]["2024-01-05"], kMax);
}

TEST(LedgerWinners, ReorderAndPrefs) {
    auto ledger = with({test::op("d", 1, 1, LedgerOpKind::reorder,
                                 {.order = std::vector<std::string>{"a", "b"}, .hidden = std::vector<std::string>{"c"}}),
                        test::op("d", 2, 2, LedgerOpKind::reorder, {.order = std::vector<std::string>{"b", "a"}}),
                        test::pref("d", 3, 3, "theme", JSONValue::string("dark")),
                        test::pref("e", 1, 3, "theme", JSONValue::string("light")),
                        test::pref("d", 4, 4, "q.film.12.in", JSONValue::boolean(true)),
                        test::pref("d", 5, 5, "q.ep.5.1.2", JSONValue::boolean(false))});
    auto state = ledger.materialize();
    EXPECT_EQ(state.channelOrder, (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(state.hiddenChannels.empty()) << "the newer reorder had no hidden list";
    // Both theme ops have time 3, so the device decides: e sorts after d, and "light" wins
    // although its counter 1 is below 3.
    EXPECT_EQ(state.prefs["theme"], JSONValue::string("light"));
    EXPECT_EQ(state.prefs["q.film.12.in"], JSONValue::boolean(true));
    EXPECT_EQ(state.prefs["q.ep.5.1.2"], JSONValue::boolean(false));
}

TEST(LedgerWinners, FollowedShowsAreSortedAndStateJSONRoundTrips) {
    // Show 7 has only an unfollow and so must not be listed among the followed shows. The other
    // three are followed out of id order, so the sorted result cannot come from insertion order.
    auto ledger = with({test::follow("d", 1, 1, 1399), test::follow("d", 2, 2, 5), seededFollow("d", 3, 3, 42),
                        test::unfollow("d", 4, 4, 7), seen("d", 5, 5, 1399, 1, 2, "a/b")});
    auto state = ledger.materialize();
    std::vector<std::int64_t> ids;
    for (const auto& s : state.followedShows()) ids.push_back(s.tmdbID);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 42, 1399}));
    // Set on the state directly, after materialize(), so that the round trip below also carries a
    // number that is not whole.
    state.prefs["n"] = JSONValue::number(0.5);
    const std::string json = state.canonicalJSON();
    // Show ids sort as text; slashes stay unescaped.
    EXPECT_LT(json.find("\"1399\":"), json.find("\"42\":"));
    EXPECT_LT(json.find("\"42\":"), json.find("\"5\":"));
    EXPECT_NE(json.find("\"lastURL\":\"a/b\""), std::string::npos);
    EXPECT_EQ(LedgerState::decode(json), state);
    // Everything but "prefs" is present, so a missing key is refused and not read as empty.
    EXPECT_THROW(LedgerState::decode(R"({"shows":{},"watchSeconds":{},"channelOrder":[],"hiddenChannels":[]})"),
                 JsonDecodingError);
    // Three faulty show entries: one without tmdbID, one under a key that is not a number, and one
    // whose followed is a string. The rest of the document is complete, so the refusal must come
    // from the entry.
    for (const char* shows : {R"({"1":{"followed":true}})", R"({"x":{"tmdbID":1,"followed":true}})",
                              R"({"1":{"tmdbID":1,"followed":"yes"}})"})
        EXPECT_THROW(LedgerState::decode(std::string(R"({"watchSeconds":{},"channelOrder":[],"hiddenChannels":[],"prefs":{},"shows":)") +
                                         shows + "}"),
                     JsonDecodingError)
            << shows;
}

TEST(LedgerWinners, BrokenRegisterOrderingIsOnlyForACallerThatAsks) {
    auto ledger = with({test::follow("B", 1, 100, 1), test::unfollow("A", 1, 200, 1),
                        test::watch("A", 2, 1, "c", "k", "2024-01-05", 10), test::watch("A", 3, 2, "c", "k", "2024-01-05", 7)});
    EXPECT_FALSE(ledger.materialize().shows[1].followed);
    EXPECT_EQ(ledger.materialize(), ledger.materialize(LedgerRules{}));
    auto normalWatch = ledger.materialize().watchSeconds;
    // Under this rule the device is compared before anything else, so B's follow at 100 beats A's
    // unfollow at 200. Watch totals do not change, because the largest total holds that register:
    // 10 against 7 under either rule.
    const LedgerRules broken{.registerOrder = LedgerRules::RegisterOrder::deviceThenCounter};
    auto state = ledger.materialize(broken);
    EXPECT_TRUE(state.shows[1].followed) << "B sorts after A; times ignored";
    EXPECT_EQ(state.watchSeconds, normalWatch);
    EXPECT_EQ(ledger.winners(broken).followed.at(1).id, "B-1");
    EXPECT_EQ(ledger.winners().followed.at(1).id, "A-1");
    // Asking once leaves nothing behind: the next default reading is right again.
    EXPECT_FALSE(ledger.materialize().shows[1].followed);
}

// A generated household's state against a plain replay of its ops in ledger
// order (the last op of a register holds it; a device's largest watch total,
// the later among equals, summed over devices): few shows, keys and days, so
// that registers are fought over, with ops that leave registers empty (a
// follow without a seed, a seen op without an episode or a link) and show ids
// far apart.
TEST(LedgerWinners, AGeneratedHouseholdMaterialisesAsAPlainReplay) {
    // The seed is fixed, so the generator yields the same sequence of draws on every run and a
    // failure can be repeated.
    std::mt19937_64 rng(227);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    const std::vector<std::string> devices = {"mac-a", "mac-b", "mac-c"};
    std::map<std::string, std::int64_t> counters;
    Ledger ledger("observer");
    for (int i = 0; i < 3000; ++i) {
        const std::string& dev = devices[pick(3)];
        const std::int64_t at = 1000 + pick(400);  // many ops share a second
        // Half the draws give ids from 10 to 49, the others 10 plus a multiple of 1000003, up to
        // 39000127. A draw of 0 gives show 10 either way.
        const std::int64_t show = 10 + pick(40) * (pick(2) ? 1 : 1000003);
        LedgerOpFields f;
        LedgerOpKind kind;
        switch (pick(6)) {
        case 0:
        case 1:
            kind = LedgerOpKind::watch;
            f.channel = pick(2) ? "tv2" : "netflix";
            f.key = "title " + std::to_string(pick(6));
            f.day = "2024-0" + std::to_string(1 + pick(3)) + "-1" + std::to_string(pick(3));
            // Only five totals, 0 to 2400 in steps of 600, so equal totals and zeros come up
            // often.
            f.seconds = pick(5) * 600;
            break;
        case 2:
            kind = LedgerOpKind::seen;
            f.show = show;
            if (pick(3)) f.s = pick(4), f.e = 1 + pick(9);
            // f.s is an optional, so !f.s asks whether a season is absent; season 0 counts as
            // present. An op without a season always gets a link, so no seen op is left with
            // nothing to record.
            if (!f.s || pick(2)) f.url = "https://example.invalid/" + std::to_string(pick(100));
            break;
        case 3:
            kind = pick(3) ? LedgerOpKind::follow : LedgerOpKind::unfollow;
            f.show = show;
            if (kind == LedgerOpKind::follow && pick(2))
                f.seed = FollowedShowSeed{"Show " + std::to_string(pick(50)), "tv2", "/p.jpg", "search"};
            break;
        case 4:
            kind = LedgerOpKind::pref;
            f.key = "q.ep." + std::to_string(pick(20));
            f.value = pick(2) ? JSONValue::number(pick(9)) : JSONValue::boolean(pick(2));
            break;
        default:
            kind = LedgerOpKind::reorder;
            f.order = std::vector<std::string>{"tv2", std::to_string(pick(9))};
            f.hidden = std::vector<std::string>{std::to_string(pick(9))};
            break;
        }
        // A new device's counter starts at 0 in the map, so its first op is number 1. Counters
        // never repeat within a device, so every id is new and apply must return true.
        ASSERT_TRUE(ledger.apply(test::op(dev, ++counters[dev], at, kind, std::move(f))));
    }

    LedgerState replay;
    std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> best;  // device, key, day
    auto state = [&](std::int64_t show) -> ShowState& {
        // try_emplace leaves an existing show alone and adds a missing one as not followed, so a
        // show met only in seen ops still appears in the state.
        return replay.shows.try_emplace(show, ShowState(show, false)).first->second;
    };
    // ops() returns ledger order, so plain overwriting below leaves the last writer in each
    // register.
    for (const LedgerOp& op : ledger.ops()) {
        switch (op.op) {
        case LedgerOpKind::follow:
        case LedgerOpKind::unfollow: {
            ShowState& s = state(*op.show);
            s.followed = op.op == LedgerOpKind::follow;
            // Only an op with a seed touches these four fields; clearing them otherwise would lose
            // the name at the next plain follow.
            if (op.seed) {
                s.name = op.seed->name;
                s.channelID = op.seed->channelID;
                s.posterPath = op.seed->posterPath;
                s.addedHow = op.seed->addedHow;
            }
            break;
        }
        case LedgerOpKind::seen: {
            ShowState& s = state(*op.show);
            s.lastWatchedAt = op.at;
            // Both fields are written together, even when one is empty, because they form one
            // register.
            if (op.s || op.e) s.lastSeenSeason = op.s, s.lastSeenEpisode = op.e;
            if (op.url) s.lastURL = *op.url;
            break;
        }
        case LedgerOpKind::watch: {
            auto [it, fresh] = best.try_emplace({std::string(op.dev), Ledger::watchKey(*op.channel, *op.key),
                                                 std::string(*op.day)}, *op.seconds);
            // Only the seconds are kept here, so it does not matter which of two equal totals is
            // the later.
            if (!fresh) it->second = std::max(it->second, static_cast<std::int64_t>(*op.seconds));
            break;
        }
        case LedgerOpKind::pref:
            replay.prefs.insert_or_assign(std::string(*op.key), *op.value);
            break;
        case LedgerOpKind::reorder:
            replay.channelOrder = *op.order;
            // Dereferenced without a check, as is the order: every reorder generated above sets
            // both lists.
            replay.hiddenChannels = *op.hidden;
            break;
        }
    }
    // Dropping the device from the key adds the devices together. Three devices at 2400 at most
    // give 7200, so the replay needs no cap.
    for (const auto& [where, seconds] : best) replay.watchSeconds[std::get<1>(where)][std::get<2>(where)] += seconds;

    const LedgerState materialised = ledger.materialize();
    EXPECT_EQ(materialised.canonicalJSON(), replay.canonicalJSON());
    EXPECT_EQ(materialised, replay);
    // The winners' copy names the same ops: the last follow or unfollow of each show.
    std::map<std::int64_t, std::string> lastFollow;
    // Compares ids and not just the flag: two follows of one show leave the same flag, so the
    // state alone would not reveal that the wrong op holds the register.
    for (const LedgerOp& op : ledger.ops())
        if (op.op == LedgerOpKind::follow || op.op == LedgerOpKind::unfollow) lastFollow[*op.show] = std::string(op.id);
    std::map<std::int64_t, std::string> followed;
    for (const auto& [show, op] : ledger.winners().followed) followed[show] = std::string(op.id);
    EXPECT_EQ(followed, lastFollow);
}

}  // namespace
}  // namespace orlen
