#pragma once
// A computer of the household whose naming engine talks to fakes of the
// tests' own: a small TMDB catalogue, MusicBrainz and the Cover Art Archive,
// with clients that never wait; the lines the run writes are kept.
#include <atomic>
#include <mutex>

#include "MeshFixture.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::test {

// Lines written from the run's own thread.
struct Lines {
    std::mutex lock;
    std::vector<std::string> lines;
    void add(const std::string& line) {
        std::lock_guard guard(lock);
        lines.push_back(line);
    }
    std::vector<std::string> all() {
        std::lock_guard guard(lock);
        return lines;
    }
};

struct CountingSound : SoundIdentification {
    std::atomic<int> asked{0};
    std::string version;
    std::shared_ptr<RecordingIdentifier> identifier(const std::string&, const std::string& v, const std::string&) override {
        version = v;
        ++asked;
        return nullptr;
    }
};

// One computer whose engine talks to a fake TMDB, MusicBrainz and Cover Art Archive.
struct Naming {
    test::FakeCatalogue catalogue{json::parse(R"({"films": [
        {"id": 949, "title": "Heat", "year": "1995", "votes": 900},
        {"id": 36647, "title": "Blade", "year": "1998", "votes": 900},
        {"id": 36657, "title": "Blade II", "year": "2002", "votes": 700},
        {"id": 500, "title": "Nosferatu", "year": "1922", "votes": 900}]})")
                                      .value()};
    test::FakeService brainzFake, coverFake;
    ProviderCooldown cooldown;
    RequestPacer pacer{0};
    bool withTMDB = true;
    Lines soundLines, engineLines;
    Household h;
    std::filesystem::path media = test::freshFolder("media");

    MeshCoordinator::Setup setup() {
        auto s = h.setup({media.string()});
        s.makeTMDB = [this]() -> std::unique_ptr<TMDB> {
            if (!withTMDB) return nullptr;
            auto base = *ServiceBase::parse(catalogue.fake.origin());
            auto client = std::make_unique<TMDB>("test-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
            client->setPause([](double) {});
            return client;
        };
        s.makeBrainz = [this] {
            MusicBrainz::Options o;
            o.base = *ServiceBase::parse(brainzFake.origin());
            o.sleep = [](double) {};
            return std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", "https://example.org/orlen", pacer,
                                                 Clock::system(), o);
        };
        s.enricher.coverArtBase = *ServiceBase::parse(coverFake.origin());
        s.enricher.contact = "https://example.org/orlen";
        s.enricher.log = [this](std::string_view line) { engineLines.add(std::string(line)); };
        s.soundLog = [this](const std::string& line) { soundLines.add(line); };
        return s;
    }
    void files(const std::vector<std::string>& names) {
        for (const auto& n : names) test::writeFile(media / n, 500);
    }
    // Started, own library fetched and composed, and the first run ended.
    bool started(int runs = 1) {
        h.mesh->start();
        return h.waitComposedWithSelf() &&
               MainQueue::runUntil([&] { return h.mesh->enrichmentRuns() >= runs; }, loopWaitCeiling);
    }
};

}  // namespace orlen::test
