// bench_comingsoon_feed <calendar folder>: builds the Coming Soon feed of 100
// followed weekly shows with 100 airings each (their whole run, the last
// five from this week on) and 100 film arrivals around today (median of 21
// builds), then again with one daily show of 15,000 airings added;
// writes every event of the first snapshot as one iCalendar file each into
// the folder for khal.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;

namespace {

using Steady = std::chrono::steady_clock;
constexpr int runs = 21;
constexpr double dayLength = 86400;

std::string isoDay(double instant) { return DayKey::of(instant, *ComingSoonFeed::screenCalendar("UTC")).raw; }

// Airing `i` of `count`: a weekly show whose last five episodes are dated
// from this week on (a long one daily, its last 40 ahead), every other one
// at 20:00 UTC, a tenth of them broadcasts.
TVmazeAiring airingAt(double today, int show, int i, int count) {
    TVmazeAiring a;
    a.season = 1 + i / 20;
    a.number = 1 + i % 20;
    a.name = "Episode called " + std::to_string(i);
    const int days = count > 1000 ? i - (count - 40) : (i - (count - 5)) * 7 + show % 7;
    double dayStart = today + days * dayLength;
    a.airDate = isoDay(dayStart);
    if (i % 2 == 0) {
        a.hasTime = true;
        a.airstamp = *a.airDate + "T20:00:00+00:00";
    }
    a.kind = i % 10 == 0 ? TVmazeAiring::Kind::broadcast : TVmazeAiring::Kind::streaming;
    a.outlet = i % 10 == 0 ? "NBC" : "Netflix";
    a.country = "US";
    return a;
}

ComingSoonSnapshot::Show showOf(int s, int airings, double today) {
    ComingSoonSnapshot::Show show;
    show.tmdbID = 1000 + s;
    show.name = "Followed Show " + std::to_string(s);
    show.channelID = "netflix";
    show.channelName = "Netflix";
    show.posterPath = "/poster" + std::to_string(s) + ".jpg";
    show.imdbID = "tt" + std::to_string(900000 + s);
    for (int i = 0; i < airings; ++i) show.episodes.push_back(airingAt(today, s, i, airings));
    return show;
}

struct Builds {
    double median = 0;
    double fastest = 0;
};

// The median and the fastest of the builds: on a shared machine the fastest
// is the work itself, the median what a loaded one gives.
Builds timeBuilds(const ComingSoonSnapshot& snapshot, const QueueState& queue, double now,
                  const unicode::ZoneCalendar& calendar, std::size_t& episodes) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        auto start = Steady::now();
        ComingSoonFeed feed(snapshot, queue, ComingSoonFilter::everything, now, calendar);
        times.push_back(bench::elapsedMs(start, Steady::now()));
        episodes = static_cast<std::size_t>(feed.episodeCount);
    }
    return {bench::median(times), *std::min_element(times.begin(), times.end())};
}

void writeEvent(const std::filesystem::path& folder, const std::string& uid, const std::string& summary,
                const std::optional<double>& instant, const std::string& day) {
    std::ofstream out(folder / (uid + ".ics"));
    std::string compact = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
    out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orlen Player//bench//EN\r\nBEGIN:VEVENT\r\nUID:" << uid
        << "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" << summary << "\r\n";
    if (instant) out << "DTSTART:" << compact << "T200000Z\r\nDURATION:PT1H\r\n";
    else out << "DTSTART;VALUE=DATE:" << compact << "\r\n";
    out << "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_comingsoon_feed <calendar folder>\n");
        return 2;
    }
    const double now = static_cast<double>(std::time(nullptr));
    const double today = std::floor(now / dayLength) * dayLength;
    auto calendar = *ComingSoonFeed::screenCalendar("UTC");

    std::vector<ComingSoonSnapshot::Show> shows;
    for (int s = 0; s < 100; ++s) shows.push_back(showOf(s, 100, today));
    std::vector<StreamingAvailabilityArrival> arrivals;
    for (int i = 0; i < 100; ++i) {
        StreamingAvailabilityArrival a;
        a.showID = std::to_string(70000 + i);
        a.title = "Arriving Film " + std::to_string(i);
        if (i % 4) a.tmdbMovieID = 500000 + i;
        a.serviceID = i % 2 ? "netflix" : "prime";
        a.serviceName = i % 2 ? "Netflix" : "Prime Video";
        a.access = i % 5 == 0 ? StreamingAvailabilityAccess::free : StreamingAvailabilityAccess::subscription;
        a.timestamp = static_cast<std::int64_t>(today + (i % 40 - 4) * dayLength + 43200);
        a.link = "https://www.example.org/title/" + a.showID;
        arrivals.push_back(std::move(a));
    }
    ComingSoonSnapshot snapshot(now - 3600, shows, arrivals, now - 7200);
    QueueState queue;
    for (int s = 0; s < 100; s += 3) {
        EpisodeProgress& progress = queue.progress[1000 + s];
        progress.tmdbTVID = 1000 + s;
        for (int n = 1; n <= 10; ++n) progress.ticks[{1, n}] = {true, {}};
    }

    std::size_t episodes = 0;
    const Builds base = timeBuilds(snapshot, queue, now, calendar, episodes);
    std::printf("build_ms %.3f ms\n", base.median);
    std::printf("build_fastest_ms %.3f ms\n", base.fastest);
    std::printf("episodes_in_window %zu count\n", episodes);
    std::printf("limit_build_ms 5 ms\n");

    ComingSoonSnapshot large = snapshot;
    large.shows.push_back(showOf(100, 15000, today));
    const Builds withLarge = timeBuilds(large, queue, now, calendar, episodes);
    std::printf("build_with_15000_airings_ms %.3f ms\n", withLarge.median);
    std::printf("added_by_15000_airings_ms %.3f ms\n", withLarge.median - base.median);
    std::printf("added_by_15000_airings_fastest_ms %.3f ms\n", withLarge.fastest - base.fastest);
    std::printf("limit_added_ms 10 ms\n");

    // The first snapshot's events, one iCalendar file each.
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::size_t written = 0;
    for (const auto& show : shows)
        for (const auto& airing : show.episodes) {
            writeEvent(folder, std::to_string(show.tmdbID) + "-" + airing.code().replace(airing.code().find(' '), 1, ""),
                       show.name + " " + airing.code(), airing.instant(), *airing.airDate);
            ++written;
        }
    for (const auto& a : arrivals) {
        writeEvent(folder, "film-" + a.showID, a.title, std::nullopt, isoDay(static_cast<double>(a.timestamp)));
        ++written;
    }
    std::printf("icalendar_events %zu count\n", written);
    return 0;
}
