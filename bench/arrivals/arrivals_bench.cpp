// bench_arrivals <work folder>: StreamingAvailability::decodeChanges on a
// generated reply of 100 changes over 100 shows in the service's own shape,
// beside one `jq . >/dev/null` of the same file; then a month of refreshes:
// a check every ten minutes for 31 days of one UTC month, refreshing as the
// policy allows with at most six requests reserved of what the month has
// left, against a page source whose every page says more follow.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "MediaMetadata/StreamingAvailabilityPolicy.hpp"
#include "support/BenchStats.hpp"
#include "support/JsonPeer.hpp"

using namespace orlen;

namespace {

using Steady = std::chrono::steady_clock;
using SA = StreamingAvailability;
using Policy = StreamingAvailabilityPolicy;

const char* const services[] = {"netflix", "prime", "disney", "hbo", "apple", "paramount", "peacock", "hulu"};

// Everything follows from i, so each run decodes the same bytes. Row 10, for example, is an
// upcoming change on disney (10 % 8 = 2), offered as an addon (10 % 10 = 0), for show 1010, at
// 1,700,000,000 + 36,000 s.
std::string changeRow(int i) {
    const std::string service = services[i % 8];
    // One row in ten takes the addon form. That branch below closes its own quotes and ends in a
    // brace, while the subscription branch ends in a quote, so the text after them starts straight
    // with a comma.
    const bool addon = i % 10 == 0;
    return "{\"changeType\":\"" + std::string(i % 2 ? "new" : "upcoming") +
           "\",\"itemType\":\"show\",\"showId\":\"" + std::to_string(1000 + i) +
           "\",\"showType\":\"movie\",\"service\":{\"id\":\"" + service + "\",\"name\":\"" + service +
           " service\",\"homePage\":\"https://www." + service + ".com/\",\"themeColorCode\":\"#E50914\","
           "\"imageSet\":{\"lightThemeImage\":\"https://media.example/" + service + "/logo.svg\"}},"
           "\"streamingOptionType\":\"" + (addon ? "addon\",\"addon\":{\"id\":\"starz\",\"name\":\"Starz\"}" : "subscription\"") +
           ",\"link\":\"https://www." + service + ".com/title/" + std::to_string(80000000 + i) +
           "\",\"timestamp\":" + std::to_string(1'700'000'000 + i * 3600) + "}";
}

// The object's key, 1000 + i, is the showId that changeRow(i) writes. The two must stay in step
// for a change to find its show.
std::string showRow(int i) {
    std::string posters;
    // A comma goes in front of each width but the first, because JSON allows none at the end.
    for (int w : {92, 154, 240, 342, 500, 780}) {
        if (!posters.empty()) posters += ",";
        posters += "\"w" + std::to_string(w) + "\":\"https://cdn.example/poster/" + std::to_string(i) + "/" +
                   std::to_string(w) + ".jpg?sig=abcdef0123456789\"";
    }
    return "\"" + std::to_string(1000 + i) + "\":{\"itemType\":\"show\",\"showType\":\"movie\",\"id\":\"" +
           std::to_string(1000 + i) + "\",\"imdbId\":\"tt" + std::to_string(1000000 + i) +
           "\",\"tmdbId\":\"movie/" + std::to_string(5000 + i) + "\",\"title\":\"A Film Number " + std::to_string(i) +
           "\",\"overview\":\"" + std::string(300, 'o') + "\",\"releaseYear\":2024,\"originalTitle\":\"Film " +
           std::to_string(i) + "\",\"genres\":[{\"id\":\"drama\",\"name\":\"Drama\"}],\"directors\":[\"Someone\"],"
           "\"cast\":[\"A\",\"B\",\"C\"],\"rating\":71,\"runtime\":118,\"imageSet\":{\"verticalPoster\":{" + posters +
           "},\"horizontalPoster\":{\"w360\":\"https://cdn.example/h/" + std::to_string(i) + ".jpg\"}}}";
}

// Changes and shows are written from the same range of i, so each change has exactly one show and
// no show is left over.
std::string pageReply(int changes) {
    std::string out = "{\"changes\":[";
    for (int i = 0; i < changes; ++i) out += (i ? "," : "") + changeRow(i);
    out += "],\"shows\":{";
    for (int i = 0; i < changes; ++i) out += (i ? "," : "") + showRow(i);
    return out + "},\"hasMore\":true,\"nextCursor\":\"1700360000:1100\"}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_arrivals <work folder>\n");
        return 2;
    }
    const std::string reply = pageReply(100);
    const std::string file = bench::writeReplyFile(argv[1], "changes.json", reply);
    std::printf("reply_bytes %zu bytes\n", reply.size());

    // Kept outside the loop because the arrivals of the last decode feed the page source of the
    // month's simulation.
    SA::Page page;
    std::vector<double> decode;
    // An odd number of runs leaves one middle sample for the median.
    for (int i = 0; i < 41; ++i) {
        auto start = Steady::now();
        page = SA::decodeChanges(reply);
        decode.push_back(bench::elapsedMs(start, Steady::now()));
    }
    // Stops a decode that dropped rows from being reported as a fast one. The page source below
    // also relies on exactly 100 arrivals, since it indexes them with cursor % 100.
    if (page.arrivals.size() != 100) {
        std::fprintf(stderr, "the reply decoded to %zu arrivals\n", page.arrivals.size());
        return 1;
    }
    std::printf("decode_page_ms %.3f ms\n", bench::median(decode));
    std::printf("limit_decode_page_ms 3 ms\n");

    // No value means jq could not be timed, and the run then fails instead of printing half a
    // comparison.
    auto jq = bench::jqMedianMs(file, 5);
    if (!jq) {
        std::fprintf(stderr, "jq failed\n");
        return 1;
    }
    std::printf("jq_ms %.2f ms\n", *jq);

    // The worst case for the budget: every page says more follow, with a cursor
    // never seen before.
    int cursor = 0;
    // Ignores which kind, start time and cursor it is asked for. The first call returns arrival 0
    // with cursor "1", and the 101st returns arrival 0 again with cursor "101", so the source
    // itself never runs dry.
    const Policy::Fetch fetch = [&](SA::ChangeKind, std::optional<double>, const std::optional<std::string>&) {
        SA::Page p;
        p.arrivals = {page.arrivals[static_cast<std::size_t>(cursor % 100)]};
        p.hasMore = true;
        p.nextCursor = std::to_string(++cursor);
        return p;
    };
    const double monthStart = 1'704'067'200;  // 2024-01-01 00:00 UTC
    // These values carry over from one check to the next and are what the policy decides from: the
    // last success, the earliest retry, and the requests used with the month they belong to.
    std::optional<double> lastSuccess, retryAfter;
    std::int64_t used = 0;
    std::optional<std::string> usedMonth;
    int refreshes = 0, spent = 0;
    // 31 days of 86,400 s in steps of 600 s make 4,464 checks. The end is excluded, so the last
    // falls at 23:50 on the 31st and the month key does not change on the way.
    for (double now = monthStart; now < monthStart + 31 * 86'400.0; now += 600) {
        if (!Policy::shouldRefresh(now, lastSuccess, retryAfter, false)) continue;
        int left = Policy::requestsLeft(used, usedMonth, now);
        // Skips this check only; the clock runs on to the end of the month even when the budget is
        // spent.
        if (left <= 0) continue;
        const std::string month = Policy::monthKey(now);
        // The count belongs to one month, so it restarts when the key differs. An empty optional
        // compares unequal to any string, so the first refresh passes through here as well.
        if (usedMonth != month) used = 0;
        usedMonth = month;
        // With 50 requests left, 6 are reserved; with 4 left, only those 4.
        int reserved = std::min(left, 6);
        // Both kinds share the one reservation. New arrivals are asked for from 259,200 s, three
        // days, before now, while upcoming ones are given no start time.
        auto result = Policy::fetchAll({{SA::ChangeKind::upcoming, std::nullopt},
                                        {SA::ChangeKind::new_, now - 259'200}},
                                       Policy::maxPagesPerKind, reserved, fetch);
        // Adds what was really sent, not what was reserved, so unused requests stay available to
        // later refreshes.
        used += result.requests;
        spent += result.requests;
        ++refreshes;
        // After an error the last success is left as it was, and a retry time is set only if the
        // policy names a delay. A success clears any retry time still standing.
        if (result.error) {
            auto delay = Policy::retryDelay(result.error);
            retryAfter = delay ? std::optional<double>(now + *delay) : std::nullopt;
        } else {
            lastSuccess = now;
            retryAfter.reset();
        }
    }
    std::printf("month_refreshes %d refreshes\n", refreshes);
    std::printf("month_requests %d requests\n", spent);
    std::printf("limit_month_requests 186 requests\n");
    std::printf("monthly_request_ceiling %d requests\n", Policy::monthlyRequestCeiling);
    // Only going over the policy's ceiling fails the run; the limits printed above do not affect
    // the exit status.
    return spent <= Policy::monthlyRequestCeiling ? 0 : 1;
}
