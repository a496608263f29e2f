// bench_comingsoon_values <file>: a snapshot of 100 followed shows with 200
// airings each and 200 film arrivals, encoded and decoded (median of 15
// runs each), written to <file> for the Python peer; then day keys parsed per
// second over a year of texts.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ComingSoon/ComingSoonSnapshot.hpp"
#include "ComingSoon/DayKey.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;

namespace {

using Steady = std::chrono::steady_clock;
constexpr int runs = 15;

ComingSoonSnapshot householdSnapshot() {
    std::vector<ComingSoonSnapshot::Show> shows;
    for (int s = 0; s < 100; ++s) {
        ComingSoonSnapshot::Show show;
        show.tmdbID = 1000 + s;
        show.name = "A Followed Show Number " + std::to_string(s) + " / Café";
        show.channelID = "netflix";
        show.channelName = "Netflix";
        show.posterPath = "/poster" + std::to_string(s) + "abcdefghijklmnop.jpg";
        if (s % 2) show.imdbID = "tt" + std::to_string(900000 + s);
        show.isAnime = s % 7 == 0;
        if (s % 5 == 0) show.scheduleNote = "New episodes every Sunday";
        for (int e = 0; e < 200; ++e) {
            TVmazeAiring a;
            a.season = 1 + e / 20;
            if (e % 50) a.number = 1 + e % 20;
            a.name = "The Episode Called Number " + std::to_string(e);
            char day[16];
            std::snprintf(day, sizeof day, "2026-%02d-%02d", 1 + e % 12, 1 + e % 28);
            a.airDate = day;
            a.airstamp = std::string(day) + "T01:00:00+00:00";
            a.hasTime = e % 3 != 0;
            a.kind = e % 2 ? TVmazeAiring::Kind::streaming : TVmazeAiring::Kind::broadcast;
            a.outlet = "Netflix";
            a.country = "US";
            show.episodes.push_back(std::move(a));
        }
        shows.push_back(std::move(show));
    }
    std::vector<StreamingAvailabilityArrival> arrivals;
    for (int i = 0; i < 200; ++i) {
        StreamingAvailabilityArrival a;
        a.showID = std::to_string(50000 + i);
        a.title = "A Film Arriving " + std::to_string(i);
        a.year = 2000 + i % 26;
        a.imdbID = "tt" + std::to_string(1000000 + i);
        if (i % 3) a.tmdbMovieID = 600000 + i;
        a.serviceID = "prime";
        a.serviceName = "Prime Video";
        a.channelID = "prime";
        a.access = i % 4 ? StreamingAvailabilityAccess::subscription : StreamingAvailabilityAccess::addon;
        if (i % 4 == 0) a.addonName = "Starz";
        a.kind = StreamingAvailabilityChangeKind::upcoming;
        a.timestamp = 1767225600 + i * 3600;
        a.link = "https://www.primevideo.com/detail/" + std::to_string(i);
        a.posterURL = "https://images.example/posters/" + std::to_string(i) + ".jpg";
        arrivals.push_back(std::move(a));
    }
    return ComingSoonSnapshot(1767225600, std::move(shows), std::move(arrivals), 1767222000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_comingsoon_values <snapshot file>\n");
        return 2;
    }
    ComingSoonSnapshot snapshot = householdSnapshot();
    std::string bytes;
    std::vector<double> encodes, decodes;
    for (int i = 0; i < runs; ++i) {
        auto start = Steady::now();
        bytes = snapshot.encoded();
        encodes.push_back(bench::elapsedMs(start, Steady::now()));
    }
    for (int i = 0; i < runs; ++i) {
        auto start = Steady::now();
        ComingSoonSnapshot back = ComingSoonSnapshot::decode(bytes);
        decodes.push_back(bench::elapsedMs(start, Steady::now()));
        if (back.shows.size() != snapshot.shows.size()) return 1;
    }
    if (ComingSoonSnapshot::decode(bytes) != snapshot) {
        std::fprintf(stderr, "the snapshot did not read back equal\n");
        return 1;
    }
    std::ofstream(argv[1], std::ios::binary) << bytes;
    std::printf("snapshot_bytes %zu bytes\n", bytes.size());
    std::printf("encode_ms %.2f ms\n", bench::median(encodes));
    std::printf("decode_ms %.2f ms\n", bench::median(decodes));

    // A year of day texts, each parsed many times over.
    std::vector<std::string> texts;
    DayKey day(2026, 1, 1);
    auto utc = unicode::ZoneCalendar::make("UTC", "en_US_POSIX");
    for (int i = 0; i < 365; ++i, day = day.adding(1, *utc)) texts.push_back(day.raw);
    texts.push_back("2025-02-29");  // and a refused one
    constexpr int rounds = 4000;
    std::size_t accepted = 0;
    auto start = Steady::now();
    for (int r = 0; r < rounds; ++r)
        for (const std::string& text : texts) accepted += DayKey::parse(text).has_value();
    double seconds = bench::elapsedMs(start, Steady::now()) / 1000;
    if (accepted != 365u * rounds) {
        std::fprintf(stderr, "the parser accepted %zu texts\n", accepted);
        return 1;
    }
    std::printf("daykey_parse_per_s %.0f /s\n", static_cast<double>(texts.size()) * rounds / seconds);
    return 0;
}
