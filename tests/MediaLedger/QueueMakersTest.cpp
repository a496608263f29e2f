/*
 * Exercises the Ledger calls that write queue ops: queueing and removing films, marking them
 * watched, ticking episodes and marking a show seen up to an episode. They read the current queue
 * first and write only what is lacking, then hand back the ops they stored. A call that is refused
 * must leave the ledger exactly as it was, which matters because one call can write several ops
 * with consecutive counters.
 */
#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/QueueKey.hpp"

namespace orlen {
namespace {

const FilmSeed kDune("Dune", 2021, "/dune.jpg", "search");

// Seen ops have no key, so they are shown by their episode. Both s and e are read without a check,
// so a seen op passed here must have both set.
std::vector<std::string> keysOf(const std::vector<LedgerOp>& ops) {
    std::vector<std::string> keys;
    for (const auto& o : ops) keys.push_back(o.op == LedgerOpKind::seen ? "seen " + EpisodeKey{*o.s, *o.e}.description() : o.key->str());
    return keys;
}

// A ledger whose clock for its own device stands at 4.
Ledger atClockFour() {
    Ledger ledger("mac-1");
    // The four ops take counters 1 to 4, so the next one must get 5.
    for (int i = 0; i < 4; ++i) ledger.nextOp(LedgerOpKind::pref, 1, {.key = "ui.x", .value = JSONValue::number(i)});
    return ledger;
}

TEST(QueueMakers, QueueingMintsTheSeedOnce) {
    Ledger ledger = atClockFour();
    auto ops = ledger.queueFilm(438631, kDune, 500);
    // The seed comes first and the in-queue flag second, with counters 5 and 6.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].id, "mac-1-5");
    EXPECT_EQ(ops[1].id, "mac-1-6");
    for (const auto& o : ops) {
        EXPECT_EQ(o.at, 500);
        EXPECT_EQ(o.dev, "mac-1");
        EXPECT_TRUE(ledger.contains(o.id));
    }
    EXPECT_EQ(ops[0].key, "q.film.438631");
    // The seed is stored as JSON text inside a string value, not as a JSON object.
    EXPECT_EQ(ops[0].value, JSONValue::string(R"({"addedHow":"search","name":"Dune","posterPath":"/dune.jpg","v":1,"year":2021})"));
    EXPECT_EQ(ops[1].key, "q.film.438631.in");
    EXPECT_EQ(ops[1].value, JSONValue::boolean(true));

    // Taken out, then queued again under another title: one op, the old seed stays.
    EXPECT_EQ(ledger.removeFilm(438631, 501).value, JSONValue::boolean(false));
    // Removal only turns the flag to false; the film and its seed stay in the queue state.
    EXPECT_FALSE(ledger.queue().films.at(438631).inQueue);
    auto again = ledger.queueFilm(438631, FilmSeed("Dune: Part One", 2021, std::nullopt, "arrival"), 502);
    // The film already has a readable seed, so just the flag is written and the new title is not
    // used.
    EXPECT_EQ(keysOf(again), (std::vector<std::string>{"q.film.438631.in"}));
    QueueFilm film = ledger.queue().films.at(438631);
    EXPECT_EQ(film.seed, kDune);
    EXPECT_TRUE(film.inQueue);
    EXPECT_EQ(film.changedAt, 502);

    // Watched is a flag of its own, so the film stays in the queue after it is set.
    EXPECT_EQ(ledger.setFilmWatched(438631, true, 503).key, "q.film.438631.w");
    EXPECT_TRUE(ledger.queue().films.at(438631).watched);
    EXPECT_TRUE(ledger.queue().films.at(438631).inQueue);
}

TEST(QueueMakers, AnUnreadableWinningSeedIsWrittenAgain) {
    // One value has the wrong type, the other is a string that holds no JSON; both count as no
    // seed.
    for (const JSONValue& bad : {JSONValue::boolean(true), JSONValue::string("{not json")}) {
        Ledger ledger("mac-1");
        // The bad seed is from another device at time 10. The new one is written at 20, so it wins
        // and the film becomes readable.
        ledger.apply(test::pref("mac-2", 1, 10, "q.film.7", bad));
        auto ops = ledger.queueFilm(7, kDune, 20);
        EXPECT_EQ(keysOf(ops), (std::vector<std::string>{"q.film.7", "q.film.7.in"}));
        EXPECT_EQ(ledger.queue().films.at(7).seed, kDune);
        EXPECT_TRUE(ledger.queue().diagnostics.empty());
    }
}

TEST(QueueMakers, RefusalsLeaveTheLedgerUnchanged) {
    const std::string film = "a queued film needs a positive TMDB movie id and a name";
    const std::string episode = "an episode tick needs a positive TMDB TV id and non-negative numbers";
    struct Case {
        const char* name;
        std::function<void(Ledger&)> call;
        // The exact text expected from the error, including the key that would have been written.
        std::string description;
    };
    // The named key tells which op failed: queueFilm fails on the seed, before the flag, while
    // removeFilm fails on the ".in" key. Space, tab and no-break space together still make a blank
    // name.
    const std::vector<Case> cases = {
        {"three blanks", [](Ledger& l) { l.queueFilm(7, FilmSeed(" \t\u00A0", 1, std::nullopt, "search"), 9); },
         "malformed op \"q.film.7\": " + film},
        {"film id 0", [](Ledger& l) { l.queueFilm(0, kDune, 9); }, "malformed op \"q.film.0\": " + film},
        {"remove film 0", [](Ledger& l) { l.removeFilm(0, 9); }, "malformed op \"q.film.0.in\": " + film},
        {"watched -3", [](Ledger& l) { l.setFilmWatched(-3, true, 9); }, "malformed op \"q.film.-3.w\": " + film},
        {"negative number", [](Ledger& l) { l.setEpisodeSeen(5, {1, -1}, true, 9); }, "malformed op \"q.ep.5.1.-1\": " + episode},
        {"tv id 0", [](Ledger& l) { l.setEpisodeSeen(0, {1, 1}, true, 9); }, "malformed op \"q.ep.0.1.1\": " + episode},
        {"mark through with tv 0", [](Ledger& l) { l.markSeenThrough(0, {1, 1}, {}, 9); }, "malformed op \"q.ep.0.1.1\": " + episode},
        // S1E1 is fine, S1E-1 before it is not: nothing of the run is held.
        {"mark through a bad number", [](Ledger& l) { l.markSeenThrough(5, {1, 2}, {{1, -1}, {1, 1}}, 9); },
         "malformed op \"q.ep.5.1.-1\": " + episode},
    };
    for (const auto& c : cases) {
        Ledger ledger = atClockFour();
        // The document holds the ops and the clock, so comparing it also shows that a refused call
        // uses up no counter.
        const LedgerDocument before = ledger.document();
        EXPECT_EQ(test::ledgerRefusal([&] { c.call(ledger); }), c.description) << c.name;
        EXPECT_EQ(ledger.document(), before) << c.name;
    }
    // A name with a line break is not blank; season 0 may be ticked.
    Ledger ledger("mac-1");
    EXPECT_EQ(ledger.queueFilm(7, FilmSeed("\n", std::nullopt, std::nullopt, "search"), 1).size(), 2u);
    EXPECT_EQ(ledger.setEpisodeSeen(5, {0, 1}, true, 1).key, "q.ep.5.0.1");
}

TEST(QueueMakers, MarkSeenThrough) {
    // S0E1 is there to show that specials are left out of the run.
    const std::vector<EpisodeKey> list = {{0, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    Ledger ledger("mac-1");
    auto ops = ledger.markSeenThrough(5, {1, 3}, list, 100);
    // The unseen episodes are ticked in ascending order, then one seen op moves the watermark.
    EXPECT_EQ(keysOf(ops), (std::vector<std::string>{"q.ep.5.1.1", "q.ep.5.1.2", "q.ep.5.1.3", "seen S1E3"}));
    EXPECT_EQ(ops[3].show, 5);
    EXPECT_EQ(ops[3].url, std::nullopt);
    for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i].counter(), static_cast<std::int64_t>(i + 1));
    // All three are seen and the watermark already stands at S1E3, so a repeat writes nothing.
    EXPECT_TRUE(ledger.markSeenThrough(5, {1, 3}, list, 101).empty());
    EXPECT_EQ(ledger.queue().progressFor(5).next(list), (EpisodeKey{1, 4}));

    // Watermark S1E5 and a later untick of S1E1: one tick, the watermark stays.
    Ledger unticked("mac-1");
    // With an empty list, the watermark at S1E5 alone covers S1E1 to S1E4.
    unticked.markSeenThrough(5, {1, 5}, {}, 100);
    unticked.setEpisodeSeen(5, {1, 1}, false, 200);
    // The untick at 200 is later than the watermark at 100, so S1E1 is unseen and needs a tick.
    // S1E2 is covered, and since S1E5 is beyond S1E2 no seen op is written that would pull the
    // watermark back.
    EXPECT_EQ(keysOf(unticked.markSeenThrough(5, {1, 2}, list, 300)), (std::vector<std::string>{"q.ep.5.1.1"}));
    EXPECT_EQ(unticked.queue().progressFor(5).watermarkEpisode(), (EpisodeKey{1, 5}));

    // Through S2E1 that the list lacks: ticked anyway, after the earlier unseen ones.
    Ledger missing("mac-1");
    // S1E2 is seen beforehand, so the run below must pass over it.
    missing.setEpisodeSeen(5, {1, 2}, true, 50);
    EXPECT_EQ(keysOf(missing.markSeenThrough(5, {2, 1}, list, 100)),
              (std::vector<std::string>{"q.ep.5.1.1", "q.ep.5.1.3", "q.ep.5.1.4", "q.ep.5.2.1", "seen S2E1"}));

    // Season 0 writes nothing at all, even for a TV id that would be refused.
    Ledger specials("mac-1");
    EXPECT_TRUE(specials.markSeenThrough(5, {0, 4}, list, 100).empty());
    EXPECT_TRUE(specials.markSeenThrough(0, {0, 4}, list, 100).empty());
    // Counts the ops in the ledger itself, not only those returned.
    EXPECT_EQ(specials.opCount(), 0u);
}

}  // namespace
}  // namespace orlen
