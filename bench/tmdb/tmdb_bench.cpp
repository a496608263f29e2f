// bench_tmdb <work folder>: one TMDB client making 1,000 `get` calls to a
// loopback fake, beside python3-requests' Session and one curl process
// fetching the same 1,000 addresses from the same fake; then one cooldown
// lookup beside an uncontended mutex plus map lookup.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "support/FakeService.hpp"

using namespace orlen;

namespace {

// Seconds on the steady clock, so a wall clock change cannot bend a figure. The starting point is
// arbitrary: only the difference of two calls means anything.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shared by the request loops, the address files and the divisions below, so our figures and the
// peers' cover the same number of fetches.
constexpr int requests = 1000;

// The query part of the peers' addresses, with the space already percent-encoded since it goes
// into a URL as is. The remainder by 50 gives fifty titles, each asked twenty times in 1,000
// requests: i = 73 gives "query=title%2023&include_adult=false", where the client is handed the
// plain "title 23".
std::string query(int i) { return "query=title%20" + std::to_string(i % 50) + "&include_adult=false"; }

// Wall time of a shell command, the start of its processes included. A non-zero status gives -1,
// which callers must test before dividing by the result.
double timedCommand(const std::string& command) {
    double start = seconds();
    if (std::system(command.c_str()) != 0) return -1;
    return seconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tmdb <work folder>\n");
        return 2;
    }
    std::string work = argv[1];
    test::FakeService fake;
    // The reply holds one film whatever title is asked, so the work per request is the same for us
    // and for the peers.
    fake.route("/3/search/movie",
               test::FakeReply::json(R"({"page":1,"results":[{"id":1,"title":"A title","release_date":"2001-04-25",)"
                                     R"("vote_count":120,"poster_path":"/a.jpg"}],"total_results":1})"));
    auto base = *ServiceBase::parse(fake.origin());

    // Warm: the first connection.
    ProviderCooldown cooldown;  // the holds every client of this run shares
    TMDB client("bench-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
    client.get("search/movie", {{"query", "warm"}});
    double start = seconds();
    for (int i = 0; i < requests; ++i)
        client.get("search/movie", {{"query", "title " + std::to_string(i % 50)}, {"include_adult", "false"}});
    double ours = seconds() - start;
    // Both sides make 1,000 requests, so a rate is 1,000 over the time: 0.25 s prints 4000 req/s.
    std::printf("tmdb_get_per_second %.0f req/s\n", requests / ours);

    // Carries the same key as the client and ends in "&", so that query(i) can be appended
    // directly.
    std::string root = fake.origin() + "/3/search/movie?api_key=bench-key&";
    {
        // The braces around these streams matter: leaving the block closes and flushes both files
        // before python3 and curl open them.
        std::ofstream urls(work + "/urls.txt"), config(work + "/curl.cfg");
        for (int i = 0; i < requests; ++i) {
            urls << root << query(i) << "\n";
            // Each address is paired with an output of its own, which drops the body without
            // printing it among the figures.
            config << "url = \"" << root << query(i) << "\"\noutput = \"/dev/null\"\n";
        }
    }
    // The unnamed stream is closed at the end of this statement, so the script is whole on disk
    // before it is run. The script makes one untimed request first, as our client does.
    std::ofstream(work + "/peer.py") << "import requests, sys\n"
                                        "s = requests.Session()\n"
                                        "urls = open(sys.argv[1]).read().split()\n"
                                        "s.get(urls[0]).content\n"
                                        "import time\n"
                                        "t = time.monotonic()\n"
                                        "for u in urls:\n"
                                        "    s.get(u).content\n"
                                        "print(time.monotonic() - t)\n";
    // python3 reports its own loop's time, without the interpreter's start.
    std::string pyOut = work + "/py.txt";
    // A failure here, such as python3 without requests, leaves out the two peer lines and lets the
    // run go on.
    if (std::system(("python3 " + work + "/peer.py " + work + "/urls.txt > " + pyOut).c_str()) == 0) {
        double py = 0;
        std::ifstream(pyOut) >> py;
        std::printf("peer_python_requests_session_per_second %.0f req/s\n", requests / py);
        // With equal request counts the ratio of rates is the inverse ratio of times: 2.0 s for
        // python3 against 0.25 s for us prints 8.00 x.
        std::printf("ratio_tmdb_over_python_requests %.2f x (target at least 5)\n", py / ours);
    }
    // Unlike the python3 figure, this one contains the start of the process.
    double curlTime = timedCommand("curl -s -K " + work + "/curl.cfg");
    if (curlTime > 0) {
        std::printf("peer_curl_one_process_per_second %.0f req/s\n", requests / curlTime);
        std::printf("ratio_tmdb_over_curl %.2f x (target at least 0.9)\n", curlTime / ours);
    }

    // Decoded film searches, memo off, beside python3-requests plus json doing
    // the same and curl fetching the same addresses.
    {
        // A client of its own, warmed by one search, so that the timed loop does not pay for its
        // first request.
        TMDB films("bench-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
        films.search("warm", std::nullopt, 5);
        double t = seconds();
        // Summing the result sizes and printing the total keeps the decoded films in use and shows
        // whether the searches returned anything.
        std::size_t decoded = 0;
        for (int i = 0; i < requests; ++i) decoded += films.search("title " + std::to_string(i % 50), std::nullopt, 5).size();
        double searchTime = seconds() - t;
        std::printf("film_searches_per_second %.0f searches/s (%zu films decoded)\n", requests / searchTime, decoded);
        std::ofstream(work + "/peer_json.py") << "import requests, sys, json, time\n"
                                                 "s = requests.Session()\n"
                                                 "urls = open(sys.argv[1]).read().split()\n"
                                                 "s.get(urls[0]).content\n"
                                                 "t = time.monotonic()\n"
                                                 "n = 0\n"
                                                 "for u in urls:\n"
                                                 "    rows = json.loads(s.get(u).content)['results'][:5]\n"
                                                 "    n += len([(r['id'], r['title'], r.get('release_date', '')[:4]) for r in rows])\n"
                                                 "print(time.monotonic() - t)\n";
        std::string out = work + "/pyjson.txt";
        if (std::system(("python3 " + work + "/peer_json.py " + work + "/urls.txt > " + out).c_str()) == 0) {
            double py = 0;
            std::ifstream(out) >> py;
            std::printf("peer_python_requests_json_searches_per_second %.0f searches/s\n", requests / py);
            std::printf("ratio_film_search_over_python_requests_json %.2f x (target at least 5)\n", py / searchTime);
        }
        // Uses the time of the earlier curl run again; curl is not started a second time.
        if (curlTime > 0) std::printf("peer_curl_same_addresses_per_second %.0f req/s\n", requests / curlTime);

        // Memo on: 1,000 searches over 50 titles.
        std::size_t before = fake.count();
        // The fake's count was read just above, so the difference printed below belongs to this
        // client alone. Each title comes up twenty times, and a memo that works sends a request
        // for the first of them.
        TMDB memo("bench-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
        memo.memoizeSearches();
        for (int i = 0; i < requests; ++i) memo.search("title " + std::to_string(i % 50), std::nullopt, 5);
        std::printf("memo_requests_for_1000_searches_over_50_titles %zu requests (target exactly 50)\n",
                    fake.count() - before);
        constexpr int hits = 200'000;
        // The loop above already asked for this title, so the timed searches find it in the memo
        // and measure no network.
        const std::string title = "title 7";
        t = seconds();
        for (int i = 0; i < hits; ++i) decoded += memo.search(title, std::nullopt, 5).size();
        // Seconds per search turned into nanoseconds: 0.1 s over 200,000 hits prints 500 ns.
        std::printf("memo_hit %.0f ns (target under 2000)\n", (seconds() - t) / hits * 1e9);
    }

    // One cooldown lookup (a miss, the common case) beside a mutex and a map.
    ProviderCooldown table;
    // This key is not put into the table, which is what makes each lookup below a miss.
    const std::string key = ProviderCooldown::key(base.host, "bench-key");
    table.hold("other", 60, 429, 0);
    constexpr int lookups = 2'000'000;
    // Volatile, so the compiler must carry out each read and write of it and cannot drop the two
    // lookup loops as unused work.
    volatile bool held = false;
    start = seconds();
    for (int i = 0; i < lookups; ++i) held = held ^ table.hold(key, 100.0).has_value();
    double lookup = (seconds() - start) / lookups;
    std::mutex lock;
    // One entry under another key, to match the table it is compared with.
    std::unordered_map<std::string, double> map{{"other", 60}};
    start = seconds();
    for (int i = 0; i < lookups; ++i) {
        // Taken and released on each pass, as a shared table would need. No other thread uses this
        // mutex, so the cost is that of an uncontended lock.
        std::lock_guard g(lock);
        held = held ^ (map.find(key) != map.end());
    }
    double plain = (seconds() - start) / lookups;
    std::printf("cooldown_lookup %.0f ns (target under 1000)\n", lookup * 1e9);
    std::printf("peer_mutex_and_map_lookup %.0f ns\n", plain * 1e9);
    return 0;
}
