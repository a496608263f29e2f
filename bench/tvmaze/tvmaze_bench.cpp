// bench_tvmaze <work folder>: TVmaze::decodeShow on a generated reply of a
// show with 1,000 episodes in TVmaze's own shape (about 1 MB), beside one
// `jq . >/dev/null` of the same file; then upcoming(60) and lastAired over
// that show's 1,000 airings, half of them timed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "MediaMetadata/TVmaze.hpp"
#include "support/BenchStats.hpp"
#include "support/JsonPeer.hpp"

using namespace orlen;

namespace {

using Steady = std::chrono::steady_clock;

// One episode object as TVmaze sends it, its day `day` days after 2024-01-01.
std::string episodeObject(int i) {
    // Integer division puts two episodes on each day number and a hundred in each season, so 1,000
    // episodes fill ten seasons. Episode 250 gets day 125, season 3 and number 51.
    int day = i / 2, season = 1 + i / 100, number = 1 + i % 100;
    // The date stays between 1 and 28, so it exists in each month. Day 125 gives month 6, date 14
    // and year 2024, written 2024-06-14; the year moves on at day 336.
    int month = 1 + day % 12, date = 1 + day % 28, year = 2024 + day / 336;
    char when[16];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d", year, month, date);
    // Even episodes carry an airtime and odd ones an empty string, while both have an airstamp, so
    // the decoder meets both forms in equal number.
    bool timed = i % 2 == 0;
    // Filler that gives each episode a summary of realistic length and the whole reply its bulk.
    std::string summary(560, 'x');
    return "{\"id\":" + std::to_string(100000 + i) + ",\"url\":\"https://www.tvmaze.com/episodes/" +
           std::to_string(100000 + i) + "/a-show-" + std::to_string(season) + "x" + std::to_string(number) +
           "\",\"name\":\"Episode " + std::to_string(i) + "\",\"season\":" + std::to_string(season) +
           ",\"number\":" + std::to_string(number) + ",\"type\":\"regular\",\"airdate\":\"" + when +
           "\",\"airtime\":\"" + (timed ? "21:00" : "") + "\",\"airstamp\":\"" + when +
           "T01:00:00+00:00\",\"runtime\":60,\"rating\":{\"average\":8.1},\"image\":{\"medium\":"
           "\"https://static.tvmaze.com/uploads/images/medium_landscape/1/2.jpg\",\"original\":"
           "\"https://static.tvmaze.com/uploads/images/original_untouched/1/2.jpg\"},\"summary\":\"<p>" +
           summary + "</p>\",\"_links\":{\"self\":{\"href\":\"https://api.tvmaze.com/episodes/" +
           std::to_string(100000 + i) + "\"},\"show\":{\"href\":\"https://api.tvmaze.com/shows/1\"}}}";
}

std::string showReply(int episodes) {
    // Ends inside the open episodes array. The closing "]}}" at the return shuts the array, the
    // embedded object and the show, in that order.
    std::string out = R"({"id":1,"url":"https://www.tvmaze.com/shows/1/a-show","name":"A Show","type":"Scripted",)"
                      R"("language":"English","genres":["Drama"],"status":"Running","runtime":60,)"
                      R"("premiered":"2024-01-01","network":{"id":1,"name":"NBC","country":{"name":"United States",)"
                      R"("code":"US","timezone":"America/New_York"}},"webChannel":null,)"
                      R"("externals":{"tvrage":null,"thetvdb":81189,"imdb":"tt0903747"},"_embedded":{"episodes":[)";
    for (int i = 0; i < episodes; ++i) {
        // A comma goes before each episode but the first, so the array is valid JSON for zero or
        // one episode too.
        if (i) out += ",";
        out += episodeObject(i);
    }
    return out + "]}}";
}

// Times each run on its own and takes the median, so one run disturbed by the system does not move
// the figure. Samples are milliseconds times 1000: 0.25 ms is kept as 250. The callers pass odd
// counts, which have a true middle sample.
template <class F>
double medianMicroseconds(int runs, F&& work) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        auto start = Steady::now();
        work();
        samples.push_back(bench::elapsedMs(start, Steady::now()) * 1000.0);
    }
    return bench::median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tvmaze <work folder>\n");
        return 2;
    }
    const std::string reply = showReply(1000);
    // jq reads the very bytes that are decoded in memory, so both sides parse the same reply.
    const std::string file = bench::writeReplyFile(argv[1], "show.json", reply);
    std::printf("reply_bytes %zu bytes\n", reply.size());

    TVmaze::Show show;
    // Dividing by 1000 brings the microseconds back to milliseconds. Each run replaces the show,
    // and the last one is used for the checks and the airing rules below.
    double decode = medianMicroseconds(21, [&] { show = TVmaze::decodeShow(reply); }) / 1000.0;
    // A decoder that drops episodes would look fast, so the count is checked before any time is
    // printed.
    if (show.episodes.size() != 1000) {
        std::fprintf(stderr, "the reply decoded to %zu episodes\n", show.episodes.size());
        return 1;
    }
    std::printf("decode_show_ms %.2f ms\n", decode);
    std::printf("limit_decode_show_ms 15 ms\n");

    auto jq = bench::jqMedianMs(file, 5);
    if (!jq) {
        std::fprintf(stderr, "jq failed\n");
        return 1;
    }
    std::printf("jq_ms %.2f ms\n", *jq);

    // "now" inside the schedule, so both rules have airings on either side.
    const double now = 1'704'067'200.0 + 150 * 86400.0;  // 2024-05-30 UTC
    std::size_t kept = 0;
    // The size is stored outside the lambda, which keeps the result in use and lets the exit
    // status depend on it.
    double upcoming = medianMicroseconds(201, [&] { kept = show.upcoming(60, now).size(); });
    std::printf("upcoming_us %.1f us\n", upcoming);
    std::printf("upcoming_airings %zu airings\n", kept);
    std::printf("limit_upcoming_us 1000 us\n");
    bool found = false;
    double last = medianMicroseconds(201, [&] { found = show.lastAired(now).has_value(); });
    std::printf("last_aired_us %.1f us\n", last);
    std::printf("limit_last_aired_us 1000 us\n");
    // A rule that found nothing was not timed on the work meant here, so the run fails if either
    // came back empty. The limits are printed for the reader and do not affect the status.
    return found && kept > 0 ? 0 : 1;
}
