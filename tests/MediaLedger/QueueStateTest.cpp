/*
 * Checks how Ledger::queue() turns raw ops into films, episode progress and diagnostics. For a key
 * the winning op counts, and a show's progress joins single ticks with a watermark, the episode up
 * to which all is seen. From these come the furthest seen episode, the next one and the gaps
 * before it. Fixed examples pin down the rules; two randomised tests then compare the results with
 * a plain sort and check that ledgers merged in any order agree.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/QueueKey.hpp"

namespace orlen {
namespace {

using test::pref;

// The stored text of a good seed, so that the tests can put it in a raw pref op.
const std::string kSeed = FilmSeed("Dune", 2021, "/dune.jpg", "search").storedText();

using test::with;

// n numbers the op within device "d" and has to differ between the ops of one ledger; at is the
// time that decides which op wins.
LedgerOp flagOp(std::int64_t n, std::int64_t at, std::string key, bool value) {
    return pref("d", n, at, std::move(key), JSONValue::boolean(value));
}

// s and e may each be left out, which WatermarkAndTicks uses for half-filled marks.
LedgerOp seenOp(std::int64_t n, std::int64_t at, std::int64_t show, std::optional<std::int64_t> s,
                std::optional<std::int64_t> e) {
    return test::op("d", n, at, LedgerOpKind::seen, {.show = show, .s = s, .e = e});
}

TEST(QueueState, DiagnosticsNameEveryUnreadableItem) {
    struct Case {
        const char* name;
        std::vector<LedgerOp> ops;
        // The expected diagnostics in the order they are reported, which is that of their text and
        // not of the ops: "film 9" comes before "unreadable film seed" below.
        std::vector<std::string> lines;
    };
    // A film needs a readable seed and a boolean in-queue flag. A flag without a seed is reported
    // even when false, but a seed without a flag is no error and gives no film. A bad seed under a
    // readable flag is reported twice, once for the seed and once for the film. Keys that start
    // with "q." must parse, while "ui.theme" and "qx.film.1" are ignored.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"other prefs are not the queue's business",
         {pref("d", 1, 1, "ui.theme", JSONValue::number(1)), pref("d", 2, 1, "qx.film.1", JSONValue::boolean(true))},
         {}},
        {"bool seed", {pref("d", 1, 1, "q.film.7", JSONValue::boolean(true))}, {"wrong value type for q.film.7"}},
        {"number is never a bool",
         {pref("d", 1, 1, "q.film.7", JSONValue::string(kSeed)), pref("d", 2, 1, "q.film.7.in", JSONValue::number(1)),
          pref("d", 3, 1, "q.ep.5.1.1", JSONValue::number(1)), pref("d", 4, 1, "q.film.7.w", JSONValue::string("true"))},
         {"wrong value type for q.ep.5.1.1", "wrong value type for q.film.7.in", "wrong value type for q.film.7.w"}},
        {"in-queue flag without a seed, false included",
         {flagOp(1, 1, "q.film.7.in", true), flagOp(2, 1, "q.film.8.in", false)},
         {"film 7 is in the queue with no readable seed", "film 8 is in the queue with no readable seed"}},
        {"seed and watched flag without an in-queue flag",
         {pref("d", 1, 1, "q.film.7", JSONValue::string(kSeed)), flagOp(2, 1, "q.film.7.w", true)},
         {}},
        {"unreadable seed with a readable flag gives two lines",
         {pref("d", 1, 1, "q.film.9", JSONValue::string(R"({"name":"","addedHow":"s","v":1})")),
          flagOp(2, 1, "q.film.9.in", true)},
         {"film 9 is in the queue with no readable seed", "unreadable film seed for q.film.9"}},
        {"unreadable keys", {flagOp(1, 1, "q.film.-3.in", false), flagOp(2, 1, "q.show.1", true)},
         {"unreadable queue key q.film.-3.in", "unreadable queue key q.show.1"}},
    };
    for (const auto& c : cases) {
        Ledger ledger("observer");
        for (const auto& o : c.ops) ledger.apply(o);
        QueueState state = ledger.queue();
        EXPECT_EQ(state.diagnostics, c.lines) << c.name;
        // None of the cases has both halves of a film, so none may show up, not even where nothing
        // is reported.
        EXPECT_TRUE(state.films.empty()) << c.name;
    }
}

TEST(QueueState, FilmsFollowTheirWinningFlags) {
    const std::string other = FilmSeed("Arrival", std::nullopt, std::nullopt, "arrival").storedText();
    // Ops on the same key compete by time: film 30 goes in at 20 and out at 40, and film 10 is
    // watched at 8 and unwatched at 9. Films 20 and 10 are both queued at 10, to make a tie.
    Ledger ledger = with({pref("d", 1, 10, "q.film.20", JSONValue::string(kSeed)), flagOp(2, 10, "q.film.20.in", true),
                          pref("d", 3, 10, "q.film.10", JSONValue::string(other)), flagOp(4, 10, "q.film.10.in", true),
                          pref("d", 5, 5, "q.film.30", JSONValue::string(kSeed)), flagOp(6, 20, "q.film.30.in", true),
                          flagOp(7, 30, "q.film.30.w", true), flagOp(8, 40, "q.film.30.in", false),
                          flagOp(9, 8, "q.film.10.w", true), flagOp(10, 9, "q.film.10.w", false)});
    QueueState state = ledger.queue();
    // Film 30 is still listed although it was taken out; leaving it out is up to queuedFilms.
    ASSERT_EQ(state.films.size(), 3u);
    // Out of the queue, watched, and changed at 40, when it was taken out.
    EXPECT_EQ(state.films[30], (QueueFilm{30, FilmSeed::decode(kSeed), false, true, 40}));
    EXPECT_EQ(state.films[10].seed.name, "Arrival");
    EXPECT_FALSE(state.films[10].watched);
    EXPECT_EQ(state.films[10].changedAt, 10);
    // Film 30 was taken out; 10 and 20 were queued at the same time: by id.
    auto queued = state.queuedFilms();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].tmdbMovieID, 10);
    EXPECT_EQ(queued[1].tmdbMovieID, 20);
    EXPECT_TRUE(state.diagnostics.empty());
}

TEST(QueueState, WatermarkAndTicks) {
    // Through S2E3 at 100 with no ticks.
    auto progress = with({seenOp(1, 100, 5, 2, 3)}).queue().progressFor(5);
    EXPECT_EQ(progress.watermarkEpisode(), (EpisodeKey{2, 3}));
    // The watermark includes its own episode and every regular one before it, so S1E9 is seen
    // under S2E3.
    for (EpisodeKey seen : {EpisodeKey{1, 9}, EpisodeKey{2, 1}, EpisodeKey{2, 3}}) EXPECT_TRUE(progress.isSeen(seen));
    // S0E1 sorts below S2E3 but is a special, and a watermark does not reach those.
    for (EpisodeKey unseen : {EpisodeKey{2, 4}, EpisodeKey{0, 1}}) EXPECT_FALSE(progress.isSeen(unseen));

    // An untick of S2E2 after the watermark wins; before it, the watermark wins.
    EXPECT_FALSE(with({seenOp(1, 100, 5, 2, 3), flagOp(2, 200, "q.ep.5.2.2", false)}).queue().progressFor(5).isSeen({2, 2}));
    // The same untick at 50 is older than the watermark at 100, so it no longer counts.
    EXPECT_TRUE(with({seenOp(1, 100, 5, 2, 3), flagOp(2, 50, "q.ep.5.2.2", false)}).queue().progressFor(5).isSeen({2, 2}));
    // A later watermark beats an earlier untick; a tick of S0E1 is only its own.
    auto marked = with({flagOp(1, 50, "q.ep.5.1.1", false), flagOp(2, 60, "q.ep.5.0.1", true), seenOp(3, 100, 5, 1, 4)})
                      .queue().progressFor(5);
    // Time decides between the two: unticked at 50, covered by the watermark at 100.
    EXPECT_TRUE(marked.isSeen({1, 1}));
    EXPECT_TRUE(marked.isSeen({0, 1}));
    // Neither the watermark through S1E4 nor the tick of S0E1 says anything about S0E2.
    EXPECT_FALSE(marked.isSeen({0, 2}));

    // Only s = 2 is S2E0; only e = 4 is S0E4, which covers nothing.
    EXPECT_EQ(with({seenOp(1, 1, 5, 2, std::nullopt)}).queue().progressFor(5).watermarkEpisode(), (EpisodeKey{2, 0}));
    auto specials = with({seenOp(1, 1, 5, std::nullopt, 4)}).queue().progressFor(5);
    EXPECT_EQ(specials.watermarkEpisode(), (EpisodeKey{0, 4}));
    EXPECT_FALSE(specials.isSeen({0, 1}));
    // S0E4 is a special and S1E1 lies beyond the mark, so nothing regular has been seen.
    EXPECT_EQ(specials.furthestSeen({{0, 1}, {1, 1}}), std::nullopt);
    // A seen op carrying only a URL sets no watermark; shows below 1 get no progress.
    QueueState state = with({test::op("d", 1, 1, LedgerOpKind::seen, {.show = 6, .url = "https://x/1"}),
                             seenOp(2, 1, 0, 1, 1)}).queue();
    // No entry at all is made, neither for show 6 nor for show 0.
    EXPECT_TRUE(state.progress.empty());
}

TEST(QueueState, FurthestNextAndEarlierUnseen) {
    // Out of order, with a special and with S1E2 twice, because callers need not sort or clean the
    // list.
    const std::vector<EpisodeKey> list = {{1, 3}, {1, 1}, {0, 1}, {1, 2}, {1, 2}, {2, 1}};
    // A tick outside the list is still the furthest seen.
    auto outside = with({flagOp(1, 1, "q.ep.5.3.1", true)}).queue().progressFor(5);
    EXPECT_EQ(outside.furthestSeen(list), (EpisodeKey{3, 1}));
    // The last listed episode, S2E1, comes before S3E1, so nothing is left to watch next.
    EXPECT_EQ(outside.next(list), std::nullopt);
    // Sorted, without the special, and with S1E2 still twice: repeats are kept.
    EXPECT_EQ(outside.earlierUnseen(list), (std::vector<EpisodeKey>{{1, 1}, {1, 2}, {1, 2}, {1, 3}, {2, 1}}));

    auto middle = with({seenOp(1, 10, 5, 1, 1), flagOp(2, 20, "q.ep.5.1.3", true)}).queue().progressFor(5);
    // The tick of S1E3 lies beyond the watermark at S1E1, so the furthest is not simply the
    // watermark.
    EXPECT_EQ(middle.furthestSeen(list), (EpisodeKey{1, 3}));
    // Next is taken from after the furthest, so the skipped S1E2 is not offered here;
    // earlierUnseen reports it.
    EXPECT_EQ(middle.next(list), (EpisodeKey{2, 1}));
    EXPECT_EQ(middle.earlierUnseen(list), (std::vector<EpisodeKey>{{1, 2}, {1, 2}}));
    // An untick of the furthest tick falls back to what is still seen.
    auto unticked = with({seenOp(1, 10, 5, 1, 1), flagOp(2, 20, "q.ep.5.1.3", false)}).queue().progressFor(5);
    // S1E3 has a tick, but a false one, so it is no longer a candidate and S1E1 remains.
    EXPECT_EQ(unticked.furthestSeen(list), (EpisodeKey{1, 1}));
    EXPECT_EQ(unticked.next(list), (EpisodeKey{1, 2}));

    // Only specials ticked, or nothing at all: nothing furthest, next is the first regular episode.
    for (const auto& progress : {with({flagOp(1, 1, "q.ep.5.0.1", true)}).queue().progressFor(5), QueueState{}.progressFor(5)}) {
        EXPECT_EQ(progress.furthestSeen(list), std::nullopt);
        EXPECT_EQ(progress.next(list), (EpisodeKey{1, 1}));
        // Without a furthest episode there is no "earlier", so this is empty although the whole
        // list is unseen.
        EXPECT_TRUE(progress.earlierUnseen(list).empty());
    }
    // Asking for an unknown show gives an empty progress that still carries its id.
    EXPECT_EQ(QueueState{}.progressFor(5).tmdbTVID, 5);
    EXPECT_EQ(QueueState{}.progressFor(5).next({}), std::nullopt);

    // With the furthest already worked out, the same next episode: after
    // the furthest, or the first regular one when nothing is seen.
    EXPECT_EQ(EpisodeProgress::next(list, EpisodeKey{1, 2}), (EpisodeKey{1, 3}));
    // The furthest need not be in the list: S1E9 is not, and the first listed episode above it is
    // S2E1.
    EXPECT_EQ(EpisodeProgress::next(list, EpisodeKey{1, 9}), (EpisodeKey{2, 1}));
    EXPECT_EQ(EpisodeProgress::next(list, std::nullopt), (EpisodeKey{1, 1}));
    // A list of specials has no regular episode to start with.
    EXPECT_EQ(EpisodeProgress::next({{0, 4}}, std::nullopt), std::nullopt);
    EXPECT_EQ(EpisodeProgress::next(list, EpisodeKey{3, 1}), std::nullopt);
}

// The furthest seen episode is the greatest seen one of the list, the ticks
// and the watermark (season 1 on), and the next the least regular episode
// of the list above it: checked against sorting every candidate and walking
// down, under both tick rules, for random ticks, watermarks and lists in any
// order with repeats and specials.
TEST(QueueState, FurthestAndNextAgreeWithSortingTheCandidates) {
    // A fixed seed, so a failing round can be run again with the same values.
    std::mt19937_64 rng(7);
    // Gives 0 to n - 1.
    auto pick = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)); };
    for (int round = 0; round < 300; ++round) {
        std::vector<LedgerOp> ops;
        std::int64_t n = 1;
        // About half the rounds have a watermark. Seasons run from 0 to 2 and episodes from 1 to
        // 6, a small range that makes ticks, watermark and list overlap often.
        if (pick(2)) ops.push_back(seenOp(n++, pick(50), 5, pick(3), 1 + pick(6)));
        // Up to four ticks, true or false. The same episode may be drawn more than once, so that
        // later ticks replace earlier ones.
        for (std::int64_t t = pick(5); t > 0; --t)
            ops.push_back(flagOp(n++, pick(50), "q.ep.5." + std::to_string(pick(3)) + "." + std::to_string(1 + pick(6)),
                                 pick(2) == 1));
        std::vector<EpisodeKey> list;
        for (std::int64_t k = pick(8); k > 0; --k) list.push_back({pick(3), 1 + pick(6)});
        Ledger ledger("observer");
        // The counters all differ, so no op may be turned away as already known.
        for (const LedgerOp& o : ops) ASSERT_TRUE(ledger.apply(o)) << o.id;
        // Both rules read the same ledger, since the rule is chosen when the queue is read and not
        // when ops are stored.
        for (EpisodeTickRule rule : {EpisodeTickRule::perEpisode, EpisodeTickRule::collapsed}) {
            const EpisodeProgress progress = ledger.queue({.episodeTicks = rule}).progressFor(5);
            // Regular holds the list without specials and serves for next; candidates also takes
            // in ticks and watermark and serves for furthest.
            std::vector<EpisodeKey> candidates, regular;
            for (const EpisodeKey& k : list)
                if (k.season >= 1) regular.push_back(k);
            candidates = regular;
            // False ticks go in too; isSeen sorts them out in the walk below.
            for (const auto& [key, tick] : progress.ticks) candidates.push_back(key);
            // Needed because the watermark's episode may be missing from the list and have no
            // tick.
            if (progress.watermark) candidates.push_back(progress.watermark->through);
            std::sort(candidates.begin(), candidates.end());
            std::optional<EpisodeKey> furthest;
            // Walks down from the greatest and stops at the first seen one. The season is tested
            // here because ticks and the watermark may be specials.
            for (auto it = candidates.rbegin(); it != candidates.rend() && !furthest; ++it)
                if (it->season >= 1 && progress.isSeen(*it)) furthest = *it;
            std::sort(regular.begin(), regular.end());
            // upper_bound lands strictly above the furthest, past any repeats of it. With nothing
            // seen, the first regular episode is next.
            auto after = furthest ? std::upper_bound(regular.begin(), regular.end(), *furthest) : regular.begin();
            const std::optional<EpisodeKey> next = after == regular.end() ? std::nullopt : std::optional(*after);
            EXPECT_EQ(progress.furthestSeen(list), furthest) << "round " << round;
            EXPECT_EQ(progress.next(list), next) << "round " << round;
            // The static form, given the furthest, has to agree with the member that works it out
            // itself.
            EXPECT_EQ(EpisodeProgress::next(list, furthest), next) << "round " << round;
        }
    }
}

TEST(QueueState, CollapsedTickRuleOnlyUnderItsRules) {
    // Ticks S1E1 = true at 10 and S1E5 = false at 20, watermark S1E8 at 5.
    Ledger ledger = with({seenOp(1, 5, 5, 1, 8), flagOp(2, 10, "q.ep.5.1.1", true), flagOp(3, 20, "q.ep.5.1.5", false)});
    auto normal = ledger.queue().progressFor(5);
    // By default an episode without a tick follows the watermark at S1E8, before and after the
    // unticked S1E5 alike.
    EXPECT_TRUE(normal.isSeen({1, 3}));
    // Its untick at 20 is later than the watermark at 5.
    EXPECT_FALSE(normal.isSeen({1, 5}));
    EXPECT_TRUE(normal.isSeen({1, 7}));
    auto collapsed = ledger.queue({.episodeTicks = EpisodeTickRule::collapsed}).progressFor(5);
    // S1E4 has no tick of its own, yet the ticks around it settle the answer, as the watermark no
    // longer takes part.
    EXPECT_TRUE(collapsed.isSeen({1, 4}));
    EXPECT_FALSE(collapsed.isSeen({1, 5}));
    EXPECT_FALSE(collapsed.isSeen({1, 7}));  // the watermark is ignored once a tick exists
    // The rule is handed on even to the empty progress of a show the ledger knows nothing about.
    EXPECT_EQ(Ledger("m").queue({.episodeTicks = EpisodeTickRule::collapsed}).progressFor(9).rule, EpisodeTickRule::collapsed);
}

// Random queue and tick ops of several devices, merged in random orders, give
// every copy the same queue.
TEST(QueueState, CopiesMergedInAnyOrderAgree) {
    // A fixed seed again, so that the same ops and merge orders come up on each run of the same
    // build.
    std::mt19937_64 rng(43);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    for (int round = 0; round < 20; ++round) {
        std::vector<Ledger> devices;
        for (int d = 0; d < 4; ++d) devices.emplace_back("dev" + std::to_string(d));
        for (int step = 0; step < 120; ++step) {
            Ledger& device = devices[pick(4)];
            // Thirty times for 120 steps means that time alone often cannot pick a winner, so ties
            // must be settled alike in every copy.
            const std::int64_t at = 1000 + pick(30);  // many ties in time
            // Few ids, so that devices keep writing to the same films and shows.
            const std::int64_t film = 1 + pick(6), tv = 1 + pick(3);
            // Seasons 0 to 2 and episodes 0 to 4: specials and episode 0 are included, but nothing
            // the calls would refuse.
            const EpisodeKey episode{pick(3), pick(5)};
            switch (pick(7)) {
            case 0: device.queueFilm(film, FilmSeed("Film " + std::to_string(pick(100)), 2000 + pick(20), std::nullopt, "search"), at); break;
            case 1: device.removeFilm(film, at); break;
            case 2: device.setFilmWatched(film, pick(2), at); break;
            case 3: device.setEpisodeSeen(tv, episode, pick(2), at); break;
            case 4: device.markSeenThrough(tv, episode, {{1, 1}, {1, 2}, {2, 1}, {0, 3}}, at); break;
            case 5:  // values of the wrong type
                // Written as plain pref ops, because the film and episode calls store only values
                // of the right type. They must compete with good values and lose or win the same
                // way in every copy.
                device.nextOp(LedgerOpKind::pref, at,
                              pick(2) ? LedgerOpFields{.key = QueueKey::filmSeed(film), .value = JSONValue::boolean(true)}
                                      : LedgerOpFields{.key = QueueKey::episode(tv, episode), .value = JSONValue::number(1)});
                break;
            // Devices pick up ops from each other midway, so later calls act on partly shared
            // state and the final documents overlap.
            default: {
                // Another device's state arrives now and then.
                const Ledger& from = devices[pick(4)];
                device.merge(from.document());
            }
            }
        }
        // Taken once before the merging, so that all copies start from the same four documents.
        std::vector<LedgerDocument> docs;
        for (const auto& d : devices) docs.push_back(d.document());
        std::optional<QueueState> first;
        for (int copy = 0; copy < 4; ++copy) {
            std::vector<std::size_t> order = {0, 1, 2, 3};
            // A new order for each copy; all four documents go in, just not in the same sequence.
            std::shuffle(order.begin(), order.end(), rng);
            Ledger merged("copy" + std::to_string(copy));
            for (auto i : order) merged.merge(docs[i]);
            QueueState state = merged.queue();
            // The first copy sets the result that the other three are compared with, diagnostics
            // included.
            if (!first) first = state;
            else EXPECT_EQ(state, *first) << "round " << round << " copy " << copy;
            // Shows 1 to 3 get ops, while 0 and 4 have none and check the empty answer.
            // showProgress for a single show must equal the one taken from the whole queue.
            for (std::int64_t tv = 0; tv <= 4; ++tv)
                EXPECT_EQ(merged.showProgress(tv), state.progressFor(tv)) << "round " << round << " tv " << tv;
        }
        // Empty states would agree as well, so this makes sure the round compared something.
        EXPECT_FALSE(first->films.empty() && first->progress.empty()) << "round " << round;
    }
}

}  // namespace
}  // namespace orlen
