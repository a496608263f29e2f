// The coordinator's enrichment run after a start and its manual naming, over
// a real library file, real servers on loopback and the real TMDB and
// MusicBrainz clients talking to fakes of the tests' own.
#include <gtest/gtest.h>

#include "NamingFixture.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::Lines;
using test::Naming;
using test::CountingSound;
using Status = MeshCoordinator::Status;

// Compared as a whole with the collected lines, so a change of wording in the coordinator must be
// made here too.
const std::string keyLine =
    "path=filename: untagged music is matched by file name (no AcoustID client key; ACOUSTID_CLIENT_KEY is not set)";

TEST(MeshEnrichment, NothingToLookUpChangesNothing) {
    Naming n;
    n.h.make(n.setup());
    std::vector<std::string> seen;
    // Connected before the start, so that the first statuses are caught as well. The callback
    // writes to seen by reference; watch is declared after seen and so is destroyed before it.
    auto watch = n.h.mesh->status.willSet.connect([&](const Status& s) { seen.push_back(s.text()); });
    ASSERT_TRUE(n.started());
    int sweeps = n.h.mesh->sweepsApplied();
    // Kept to compare by address below: serving afresh would put another node in its place.
    auto* node = n.h.mesh->node();
    // The loop runs what it has queued: nothing follows the empty run.
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(n.h.mesh->sweepsApplied(), sweeps);
    EXPECT_EQ(n.h.mesh->node(), node);
    EXPECT_FALSE(n.h.mesh->lastEnrichment.get());
    // With position 0, rfind looks only at the start of the text, so this asserts that no status
    // begins with "enriching".
    for (const auto& s : seen) EXPECT_EQ(s.rfind("enriching", 0), std::string::npos) << s;
    EXPECT_TRUE(n.soundLines.all().empty());
    EXPECT_EQ(n.catalogue.fake.count(), 0u);
}

TEST(MeshEnrichment, SevenItemsProgressByFivesThenServeAfresh) {
    Naming n;
    // Seven files but three films: the run counts files, so matched is 7 even though several names
    // lead to the same title.
    n.files({"Heat (1995).mkv", "Heat.1995.mkv", "Heat.1995.720p.mkv", "Blade (1998).mkv", "Blade.1998.mkv",
             "Nosferatu (1922).mkv", "Nosferatu.1922.mkv"});
    n.h.make(n.setup());
    std::vector<std::string> seen;
    auto watch = n.h.mesh->status.willSet.connect([&](const Status& s) { seen.push_back(s.text()); });
    ASSERT_TRUE(n.started());
    ASSERT_TRUE(n.h.mesh->lastEnrichment.get());
    const auto summary = *n.h.mesh->lastEnrichment.get();
    EXPECT_EQ(summary.matched, 7) << summary.text();
    // indexing, serving, 0 of 7, 5 of 7, then serving on the restarted server.
    ASSERT_GE(seen.size(), 5u);
    auto port = n.h.port();
    // Counted from the end, so extra statuses before the run do not matter; the size check above
    // keeps the subtraction from wrapping below zero. Progress is told at 0 and at 5, and with
    // seven items there is no further step of five before serving shows again.
    EXPECT_EQ(seen[seen.size() - 3], "enriching 0 7");
    EXPECT_EQ(seen[seen.size() - 2], "enriching 5 7");
    EXPECT_EQ(seen.back(), "serving " + std::to_string(port) + " 7");
    // The restarted server kept the remembered port and the own library shows the titles.
    EXPECT_EQ(n.h.defaults->integer("orlen.mesh.port"), port);
    // The status can say serving before the own library has been fetched from the restarted
    // server, so the new titles need a wait of their own.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            auto& own = n.h.mesh->selfLibrary();
            if (!own) return false;
            for (const auto& e : own->entries)
                if (e.title != "Heat" && e.title != "Blade" && e.title != "Nosferatu") return false;
            // An empty library passes the loop above without a single comparison; the count
            // rejects it, and a partial one too.
            return own->entries.size() == 7;
        },
        30));
    EXPECT_EQ(n.h.shell.attentionCount, 7);  // matched, but no artwork yet
    // The key line, once for the run.
    EXPECT_EQ(n.soundLines.all(), std::vector<std::string>{keyLine});
}

TEST(MeshEnrichment, OnlyRefusalsKeepTheServerAndSweep) {
    Naming n;
    n.files({"Qzxv Wrplm 2001.mkv", "Another Unknown Picture 1987.mkv"});
    n.h.make(n.setup());
    ASSERT_TRUE(n.started());
    auto* node = n.h.mesh->node();
    // A run that matches nothing still leaves a summary, unlike the run with nothing to look up,
    // which leaves lastEnrichment empty.
    ASSERT_TRUE(MainQueue::runUntil([&] { return n.h.mesh->lastEnrichment.get().has_value(); }, 30));
    EXPECT_EQ(n.h.mesh->lastEnrichment.get()->matched, 0);
    // Both files were looked up and neither was matched, so there is no new title that would call
    // for serving afresh.
    EXPECT_EQ(n.h.mesh->lastEnrichment.get()->refused, 2);
    EXPECT_EQ(n.h.mesh->node(), node);  // not restarted
    EXPECT_TRUE(n.h.serving());
}

TEST(MeshEnrichment, TheSoundIdentificationIsAskedOnlyWithAKey) {
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "key set" : "no key");
        Naming n;
        n.files({"Song.mp3"});
        // MusicBrainz answers with an empty list, so neither song gets a match by its file name.
        n.brainzFake.route("/ws/2/recording", FakeReply::json(R"({"recordings": []})"));
        CountingSound sound;
        auto s = n.setup();
        s.sound = &sound;
        // The counting sound is installed in both rounds and only the key differs, so a count of
        // zero without a key shows that the key decides.
        if (key) s.soundKey = "abc";
        n.h.make(std::move(s));
        ASSERT_TRUE(n.started());
        // A second run after a rescan (a new file to look up) says it again, once.
        n.files({"Another Song.mp3"});
        n.h.mesh->rescan();
        ASSERT_TRUE(MainQueue::runUntil([&] { return n.h.mesh->enrichmentRuns() >= 2; }, test::waitCeiling));
        if (key) {
            // The count covers both runs, as do the collected lines in the other branch, where the
            // key line appears once for each run.
            EXPECT_EQ(sound.asked.load(), 2);
            EXPECT_EQ(sound.version, MeshCoordinator::defaultVersion());
            EXPECT_TRUE(n.soundLines.all().empty());
        } else {
            EXPECT_EQ(sound.asked.load(), 0);
            EXPECT_EQ(n.soundLines.all(), (std::vector<std::string>{keyLine, keyLine}));
        }
    }
}

TEST(MeshNaming, WithoutALibraryEveryRequestAnswersAtOnce) {
    Naming n;
    n.h.make(n.setup());
    // Each flag starts at the opposite of what is expected, so a callback that never runs fails
    // the test as surely as a wrong answer.
    bool found = false, applied = true, illustrated = true;
    // The coordinator was made but never started, so it has no library open. The search then
    // answers with an empty list rather than an error.
    n.h.mesh->findCandidates("Blade", MediaKind::video, [&](MeshCoordinator::Candidates c) {
        found = c.has_value() && c->empty();
    });
    EXPECT_TRUE(found);  // before returning
    n.h.mesh->applyCandidate({}, "/x.mkv", MediaKind::video, [&](bool ok) { applied = ok; });
    n.h.mesh->illustrate("/x.mkv", "X", MediaKind::video, [&](bool ok) { illustrated = ok; });
    EXPECT_FALSE(applied);
    EXPECT_FALSE(illustrated);
    EXPECT_EQ(n.catalogue.fake.count(), 0u);
}

TEST(MeshNaming, CandidateSearchesAndTheirSentences) {
    Naming n;
    n.files({"clip.mkv"});
    n.h.make(n.setup());
    ASSERT_TRUE(n.started());
    auto search = [&](const std::string& query, MediaKind kind) {
        // Two layers: the outer optional tells whether the callback has come, the inner value
        // holds either the candidates or the error.
        std::optional<MeshCoordinator::Candidates> got;
        n.h.mesh->findCandidates(query, kind, [&](MeshCoordinator::Candidates c) { got = std::move(c); });
        EXPECT_TRUE(MainQueue::runUntil([&] { return got.has_value(); }, test::waitCeiling));
        // If the wait ran out, got is empty and must not be dereferenced. The empty list returned
        // instead fails the checks of the callers, which expect two candidates or an error.
        return got.value_or(std::vector<Enricher::Candidate>{});
    };
    auto blade = search("Blade", MediaKind::video);
    ASSERT_TRUE(blade);
    ASSERT_EQ(blade->size(), 2u);
    EXPECT_EQ(blade->front().title, "Blade");
    EXPECT_EQ(n.catalogue.asked("/3/search/movie").back(), "Blade");

    // Routing the same path again replaces the catalogue's reply, so the same query now meets a
    // failing service.
    n.catalogue.fake.route("/3/search/movie", FakeReply::withStatus(503));
    auto down = search("Blade", MediaKind::video);
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().text(), "TMDB did not answer just now.");

    // Switched off after the coordinator was made, so the setting has to take effect at the next
    // search. The 503 is still in place; the different sentence shows that a missing key is told
    // apart from a service that fails.
    n.withTMDB = false;
    auto noKey = search("Blade", MediaKind::video);
    ASSERT_FALSE(noKey);
    EXPECT_EQ(noKey.error().text(), "Add a TMDB key in Settings and we can search for films.");

    // TMDB is still switched off here, and the music search must not be stopped by that: its
    // sentence names MusicBrainz.
    n.brainzFake.route("/ws/2/recording", FakeReply::withStatus(500));
    auto music = search("Song", MediaKind::audio);
    ASSERT_FALSE(music);
    EXPECT_EQ(music.error().text(), "MusicBrainz did not answer just now.");
}

TEST(MeshNaming, APickIsFiledAndServedAgainOnTheSamePortUnadvertised) {
    Naming n;
    // The file name says nothing about the film, so the title Blade at the end can only come from
    // the pick.
    n.files({"clip.mkv"});
    n.h.make(n.setup());
    ASSERT_TRUE(n.started());
    const auto port = n.h.port();
    const auto remembered = n.h.defaults->integer("orlen.mesh.port");
    const std::string path = (n.media / "clip.mkv").string();
    Enricher::Candidate blade{"tmdb-36647", "Blade", "1998", "1998 · TMDB", "tmdb", std::nullopt, std::nullopt};
    // Empty until the callback comes, which keeps "not answered yet" apart from an answer of
    // false.
    std::optional<bool> done;
    // Read before the pick, because the sweep it starts may be applied at any time afterwards; the
    // last wait looks for a count above this one.
    int sweeps = n.h.mesh->sweepsApplied();
    n.h.mesh->applyCandidate(blade, path, MediaKind::video, [&](bool ok) { done = ok; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return done.has_value(); }, test::waitCeiling));
    EXPECT_TRUE(*done);
    ASSERT_NE(n.h.mesh->node(), nullptr);
    EXPECT_EQ(n.h.mesh->node()->port(), port);
    EXPECT_EQ(n.h.defaults->integer("orlen.mesh.port"), remembered);
    EXPECT_FALSE(n.h.mesh->node()->advertised());  // the local-network ask is unanswered
    // The own library was fetched again before `done`, with the new title.
    ASSERT_TRUE(n.h.mesh->selfLibrary());
    // Stops the test unless there is exactly one entry, since front() on an empty list is
    // undefined.
    ASSERT_EQ(n.h.mesh->selfLibrary()->entries.size(), 1u);
    EXPECT_EQ(n.h.mesh->selfLibrary()->entries.front().title, "Blade");
    // ...and the sweep it started composes.
    EXPECT_TRUE(MainQueue::runUntil([&] { return n.h.mesh->sweepsApplied() > sweeps; }, 30));
}

}  // namespace
}  // namespace orlen
