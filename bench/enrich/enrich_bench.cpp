// One enrichment pass. With a library file and an artwork folder: against the
// configured services, printing the run's summary. With --generated and a work
// folder: a 400-row library against loopback fakes that answer after 50 ms.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "MediaMetadata/Enricher.hpp"
#include "MediaMetadata/MetadataClients.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "support/BenchStats.hpp"
#include "support/FakeCatalogue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// In seconds. The limit printed at the end allows 0.055 s a request, which is this delay plus 5
// ms.
constexpr double answerDelay = 0.05;

// Runs on a real library file with the user's own settings, so its time depends on the network and
// on what that library holds. The enricher is declared last and so destroyed first, before the
// clients and the store it was given.
int configuredPass(const fs::path& library, const fs::path& artwork) {
    auto store = LibraryStore::open(library);
    if (!store) {
        std::cerr << "bench_enrich: cannot open " << library << ": " << store.error().shown() << "\n";
        return 2;
    }
    // The services, key and addresses this user's program would use.
    NotificationCenter notices;
    PreferenceStores preferences(PreferenceStores::userFolder(), Defaults::Mode::File, notices);
    MetadataClients clients(preferences.standardStore(), Keychain::standardFor(false), Environment::current(),
                            Clock::system());
    auto tmdb = clients.installedTMDB();
    auto brainz = clients.libraryMusicBrainz();
    Enricher enricher(**store, artwork, tmdb.get(), *brainz, nullptr, nullptr, clients.enricherOptions());
    // Opening the library and building the clients are left out of the time; only the pass itself
    // is measured.
    auto start = std::chrono::steady_clock::now();
    auto summary = enricher.run(Enricher::defaultLimit);
    double seconds = bench::elapsedMs(start, std::chrono::steady_clock::now()) / 1000;
    std::cout << "summary " << summary.text() << "\n";
    std::printf("wall %.2f s\n", seconds);
    return 0;
}

// Builds matching halves, a catalogue for the fakes and file names for the library, then runs one
// pass over them. The library comes to 100 films, 295 episodes and 5 audio files. The title and
// year formulas used for the catalogue must stay equal to those used for the paths, or the
// searches would no longer correspond to the entries.
int generatedPass(const fs::path& work) {
    const char* shows[] = {"Glass House", "Harbor Lights", "Northern Line"};
    json::Value catalogue{{"films", json::Value::array()}, {"shows", json::Value::array()}};
    // Years run from 1950 to 2019 and then repeat: film 70 is again from 1950, and its number in
    // the title tells it from film 0.
    for (int f = 0; f < 100; ++f)
        catalogue["films"].push_back({{"id", 1000 + f},
                                      {"title", "Film Number " + std::to_string(f)},
                                      {"year", std::to_string(1950 + f % 70)},
                                      {"votes", 300},
                                      {"poster", "/film" + std::to_string(f) + ".jpg"}});
    // Three shows of two seasons with 50 episodes each, 300 in the catalogue. Their ids 10 to 12
    // stay clear of the films' 1000 to 1099. Seasons are keyed by number as text, "1" and "2".
    for (int s = 0; s < 3; ++s) {
        json::Value seasons = json::Value::object();
        for (int n = 1; n <= 2; ++n) {
            json::Value episodes = json::Value::array();
            for (int e = 1; e <= 50; ++e) episodes.push_back({{"number", e}, {"name", "Chapter " + std::to_string(e)}});
            seasons[std::to_string(n)] = episodes;
        }
        catalogue["shows"].push_back({{"id", 10 + s},
                                      {"name", shows[s]},
                                      {"firstAir", "2010-01-01"},
                                      {"votes", 800},
                                      {"poster", "/show" + std::to_string(s) + ".jpg"},
                                      {"seasons", seasons}});
    }
    test::FakeCatalogue tmdbFake;
    tmdbFake.delay = answerDelay;
    tmdbFake.load(catalogue);
    // Only the opening bytes are those of a JPEG; the rest is filler, 4,004 bytes in all. That
    // serves for fetching and storing but is no picture that could be decoded.
    std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string(4000, 'x');
    test::FakeReply picture{200, {{"Content-Type", "image/jpeg"}}, jpeg, answerDelay};
    // The poster names repeat those in the catalogue, and each picture waits for answerDelay like
    // the other answers, so downloads weigh on the wall time too.
    for (int f = 0; f < 100; ++f) tmdbFake.fake.route("/t/p/w500/film" + std::to_string(f) + ".jpg", picture);
    for (int s = 0; s < 3; ++s) tmdbFake.fake.route("/t/p/w342/show" + std::to_string(s) + ".jpg", picture);

    test::FakeService brainzFake;
    // Answers each query with one recording of score 100 whose title echoes the query. The last
    // digit of the id comes from the request number, which keeps the id at its full 36 characters;
    // ids repeat after ten requests.
    brainzFake.route("/ws/2/recording", [](const test::FakeRequest& r, std::size_t n) {
        json::Value rec{{"id", "3f2a9b1c-0d4e-4f5a-8b6c-7d8e9f0a1b2" + std::to_string(n % 10)},
                        {"title", r.param("query").value_or("")},
                        {"score", 100},
                        {"artist-credit", {{{"name", "Band"}}}}};
        json::Value body{{"recordings", json::Value::array({rec})}};
        return test::FakeReply{200, {{"Content-Type", "application/json"}}, body.dump(), answerDelay};
    });

    auto store = LibraryStore::open(work / "library.sqlite");
    if (!store) return 2;
    int rows = 0, episodeRows = 0;
    // Counts each row as it is added. All paths differ, so rows is also the number of distinct
    // files asked for.
    auto add = [&](const std::string& path, MediaKind kind) {
        (void)(*store)->upsert(MediaItem{path, kind, 1, 1'700'000'000});
        ++rows;
    };
    for (int f = 0; f < 100; ++f)
        add("/Movies/Film.Number." + std::to_string(f) + "." + std::to_string(1950 + f % 70) + ".1080p.BluRay.mkv",
            MediaKind::video);
    for (int s = 0; s < 3; ++s)
        for (int n = 1; n <= 2; ++n)
            for (int e = 1; e <= 50 && rows < 395; ++e) {
                // The name is dotted as in a release's file name: "Glass House", season 1, episode
                // 1 becomes "/TV/Glass.House.S01E01.720p.WEB-DL.mkv".
                std::string dotted = shows[s];
                for (char& c : dotted)
                    if (c == ' ') c = '.';
                char code[16];
                std::snprintf(code, sizeof code, "S%02dE%02d", n, e);
                add("/TV/" + dotted + "." + code + ".720p.WEB-DL.mkv", MediaKind::video);
                ++episodeRows;
            }
    // The episode loop stops at 395 rows, five short of the catalogue's last season, so 400 - 395
    // leaves five audio files. Without that stop the films and episodes alone would fill all 400
    // and nothing would ask for a recording.
    const int audioRows = 400 - rows;
    for (int a = 0; a < audioRows; ++a) add("/Music/Track Name " + std::to_string(a) + ".flac", MediaKind::audio);

    ProviderCooldown cooldown;
    // One loopback origin stands for both TMDB endpoints and, below, for the cover art, so none of
    // these requests leaves the machine.
    auto base = *ServiceBase::parse(tmdbFake.fake.origin());
    TMDB tmdb("bench-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
    MusicBrainz::Options mbOptions;
    mbOptions.base = *ServiceBase::parse(brainzFake.origin());
    // Declared before the client that is given it, so it outlives that client.
    RequestPacer pacer{RequestPacer::musicBrainzFloor};
    MusicBrainz brainz("OrlenMediaLibrary", "0.1", "https://example.org/orlen", pacer, Clock::system(), mbOptions);
    Enricher::Options options;
    options.coverArtBase = base;
    Enricher enricher(**store, work / "art", &tmdb, brainz, nullptr, nullptr, options);

    auto start = std::chrono::steady_clock::now();
    auto summary = enricher.run(Enricher::defaultLimit);
    double seconds = bench::elapsedMs(start, std::chrono::steady_clock::now()) / 1000;

    // Taken once the pass is over. The total sets the limit for the wall time: 200 requests, for
    // instance, would allow 200 x 0.055 = 11 s.
    std::size_t requests = tmdbFake.fake.count() + brainzFake.count();
    std::cout << "summary " << summary.text() << " (" << rows << " rows, " << episodeRows << " episodes, "
              << audioRows << " audio)\n";
    // The uncached figure is what one request for each episode would come to, 295, so the distance
    // between the two numbers shows how much the enricher reuses.
    std::cout << "tv-searches " << tmdbFake.count("/3/search/tv") << " requests (uncached " << episodeRows << ")\n";
    std::cout << "season-calls " << tmdbFake.count("/3/tv/") << " requests (uncached " << episodeRows << ")\n";
    // The spacing floor counts gaps, not requests: five requests have four gaps, and one request
    // or none has no gap at all.
    auto mb = brainzFake.requests();
    // Shown beside the wall time: MusicBrainz's own spacing, and the library
    // file's 400 synchronous writes (timed alone on a copy of the same size).
    const double spacingFloor = mb.size() > 1 ? (mb.size() - 1) * MusicBrainz::minInterval : 0;
    auto copy = LibraryStore::open(work / "writes.sqlite");
    if (!copy) return 2;
    // The rows are put in before the clock starts, so that only the setMatch writes are timed.
    // Both loops must form the same "/x/" paths for each match to find its row.
    for (int i = 0; i < rows; ++i) (void)(*copy)->upsert(MediaItem{"/x/" + std::to_string(i), MediaKind::video, 1, 0});
    auto writesStart = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i)
        (void)(*copy)->setMatch("/x/" + std::to_string(i), LibraryStore::Match{"T", "2000", std::nullopt, "tmdb", "1",
                                                                               std::nullopt, std::nullopt});
    double writes = bench::elapsedMs(writesStart, std::chrono::steady_clock::now()) / 1000;
    // The recordings run beside the films, so their spacing falls within the
    // limit rather than on top of it.
    std::printf("wall %.2f s (limit %zu requests x 55 ms = %.2f s; beside it MusicBrainz spacing %.2f s, %d store "
                "writes %.2f s)\n",
                seconds, requests, requests * 0.055, spacingFloor, rows, writes);
    // Differences between the arrival times of neighbouring requests, as the fake saw them. With
    // fewer than two requests the list stays empty and 0 is printed instead of a median.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < mb.size(); ++i) gaps.push_back(mb[i].at - mb[i - 1].at);
    double spacing = gaps.empty() ? 0 : bench::median(gaps);
    std::printf("musicbrainz-spacing %.3f s (client 2.0 s, limit 1.9 to 2.1 s)\n", spacing);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Both forms take two arguments, so the flag has to be tested first; otherwise "--generated"
    // would be opened as a library file.
    if (argc == 3 && std::string(argv[1]) == "--generated") return generatedPass(argv[2]);
    if (argc == 3) return configuredPass(argv[1], argv[2]);
    std::cerr << "usage: bench_enrich LIB.sqlite ARTDIR | bench_enrich --generated WORKDIR\n";
    return 2;
}
