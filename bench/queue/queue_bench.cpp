// bench_queue FOLDER: the film queue of a 100,000-op ledger beside the register
// winners of the same ledger, marking 1,000 episodes seen, and parsing 100,000
// viewing-activity rows; the rows go to FOLDER/rows.jsonl for the Python peer
// and the entries found to FOLDER/entries.jsonl for comparison with it.
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/BenchStats.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/NetflixActivity.hpp"
#include "MediaLedger/QueueKey.hpp"

using namespace orlen;

namespace {

// Runs prepare before every pass, outside the timing, so each pass starts from the same state.
// With runs = 7 there are eight passes and seven samples. What work leaves behind from the last
// pass stays for the caller to use.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        work();
        double ms = bench::elapsedMs(start, std::chrono::steady_clock::now());
        if (i > 0) times.push_back(ms);  // the first run warms caches
    }
    return bench::median(times);
}

void print(const char* figure, double value, const char* unit) { std::printf("%s %.2f %s\n", figure, value, unit); }

// 100,000 ops of five devices: 50,000 queue prefs (film seeds and flags,
// episode ticks, some unreadable) and 50,000 watch, seen and follow ops.
Ledger householdWithQueue(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    // Gives 0 to n - 1; n must be positive. The standard fixes the output of mt19937_64 but not
    // that of its distributions, so a plain remainder keeps the draws independent of the library's
    // distribution code.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    std::vector<LedgerOp> ops;
    ops.reserve(100000);
    // One running number per device, counted up before use, so ids are unique and start at 1: the
    // first op of device 2 is "mac-000000000002-0123ab-1".
    std::int64_t counters[5] = {};
    std::int64_t at = 1700000000;
    for (int i = 0; i < 100000; ++i) {
        const int d = pick(5);
        const std::string dev = "mac-00000000000" + std::to_string(d) + "-0123ab";
        std::string id = dev + "-" + std::to_string(++counters[d]);
        // Time moves on 0 to 2 seconds per op and never back. Ops can therefore share a second,
        // and the last one is at most 200,000 seconds after the start.
        at += pick(3);
        LedgerOpFields f;
        LedgerOpKind kind = LedgerOpKind::pref;
        if (i % 2 == 0) {
            const int roll = pick(100);
            // Drawn on every queue op, also where an episode key is made and film goes unused.
            // Moving it into the branches would shift all later draws and change the ledger. About
            // 10,000 in-flags fall on 8,000 film numbers, so keys repeat and winners have to be
            // chosen.
            const std::int64_t film = 1 + pick(8000);
            if (roll < 15) {
                f.key = QueueKey::filmSeed(film);
                f.value = JSONValue::string(
                    FilmSeed("Film " + std::to_string(film), 1980 + pick(45), "/p" + std::to_string(film) + ".jpg", "search")
                        .storedText());
            } else if (roll < 35) {
                f.key = QueueKey::filmIn(film);
                f.value = JSONValue::boolean(pick(3) != 0);
            } else if (roll < 40) {
                f.key = QueueKey::filmWatched(film);
                f.value = JSONValue::boolean(pick(2) != 0);
            } else if (roll < 99) {
                // Seasons run from 0 to 7 and episodes from 1 to 20, so season 0 is among the
                // ticks, unlike in the seen ops below.
                f.key = QueueKey::episode(1 + pick(400), {pick(8), 1 + pick(20)});
                f.value = JSONValue::boolean(pick(4) != 0);
            } else {
                // The extra zero in front of the number is what spoils the key: film 12 gives
                // "q.film.012".
                f.key = "q.film.0" + std::to_string(film);  // unreadable
                f.value = JSONValue::boolean(true);
            }
        } else {
            const int roll = pick(10);
            if (roll < 7) {
                kind = LedgerOpKind::watch;
                f.channel = "netflix";
                f.key = "show " + std::to_string(pick(300));
                char day[16];
                // Days stop at 28, so the date exists in every month.
                std::snprintf(day, sizeof day, "2024-%02d-%02d", 1 + pick(12), 1 + pick(28));
                f.day = day;
                f.seconds = pick(7200);
            } else if (roll < 9) {
                kind = LedgerOpKind::seen;
                f.show = 1 + pick(400);
                f.s = 1 + pick(6);
                f.e = 1 + pick(20);
            } else {
                kind = LedgerOpKind::follow;
                f.show = 1 + pick(400);
            }
        }
        ops.push_back(LedgerOp::make(std::move(id), dev, at, kind, std::move(f)));
    }
    std::map<std::string, std::int64_t> clock;
    // Keeps the highest counter of each device. This must come before the return, which moves ops
    // away.
    for (const auto& o : ops) clock[o.dev] = std::max(clock[o.dev], o.counter());
    return Ledger("bench-mac", LedgerDocument(std::move(ops), std::move(clock), {}));
}

// Makes the same rows for the same seed in one build. About 5% have a blank title, 20% a film
// title and 75% a show, label and quoted episode.
std::vector<NetflixActivity::Row> activityRows(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // The picks below use the list lengths as plain numbers (10, 10, 7 and 4), so a list that
    // changes length needs its pick changed too. "Money Heist: Korea" has the separator inside the
    // show's own name.
    const std::vector<std::string> shows = {"Dark", "The Crown", "Stranger Things", "Borgen", "Lupin", "Élite",
                                            "Money Heist: Korea", "Wednesday", "Ozark", "La casa de papel"};
    // Mixes cases, a very long season number, labels without a number and one with a no-break
    // space in place of the plain one.
    const std::vector<std::string> labels = {"Season 1", "Season 2", "SEASON 3", "Limited Series", "Part 2",
                                             "Season 12345", "Chapter 3", "Volume 1", "season\u00A04", "Miniseries"};
    const std::vector<std::string> episodes = {"Lost and Found", "Secrets", "Chapter One: The Vanishing of Will Byers",
                                               "Episode 1", "Say \"Hi\"", "Wednesday's Child Is Full of Woe", "  Finale "};
    // Straight and curly marks, including pairs whose two ends differ.
    const std::vector<std::pair<std::string, std::string>> quotes = {
        {"\u201C", "\u201D"}, {"\"", "\""}, {"\"", "\u201D"}, {"\u201C", "\""}};
    std::vector<NetflixActivity::Row> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        NetflixActivity::Row row;
        const int kind = pick(20);
        if (kind == 0) {
            row.title = pick(2) ? "   " : "";
        } else if (kind < 5) {
            row.title = "A film called " + shows[pick(10)] + " " + std::to_string(pick(100));
        } else {
            const auto& [open, close] = quotes[pick(4)];
            row.title = shows[pick(10)] + ": " + labels[pick(10)] + ": " + open + episodes[pick(7)] + close;
            // One episode title in ten also gets leading spaces and a trailing line break.
            if (pick(10) == 0) row.title = "  " + row.title + "\r\n";
        }
        // Six in ten links are title addresses with a query after the number, two are bare paths
        // with a number, one has no number and one is left unset.
        const int link = pick(10);
        if (link < 6) row.link = "https://www.netflix.com/title/" + std::to_string(80000000 + pick(2000000)) + "?trkid=1";
        else if (link < 8) row.link = "/reportproblem/" + std::to_string(80000000 + pick(2000000));
        else if (link < 9) row.link = "https://www.netflix.com/browse";
        // Seven in ten are month/day/year with the year as 20 to 25 or 2020 to 2025. The day goes
        // up to 31 whatever the month, so 2/30/21 can occur. The rest are a leading plus sign, a
        // month 13 and no date at all, one in ten each.
        const int date = pick(10);
        if (date < 7) row.date = std::to_string(1 + pick(12)) + "/" + std::to_string(1 + pick(31)) + "/" + std::to_string(pick(2) ? 20 + pick(6) : 2020 + pick(6));
        else if (date < 8) row.date = "+1/5/24";
        else if (date < 9) row.date = "13/1/2024";
        rows.push_back(std::move(row));
    }
    return rows;
}

// A missing value is written as null instead of being left out, so every array keeps its length
// and positions.
void writeOptionalString(JsonTextWriter& w, const std::optional<std::string>& s) {
    if (s) w.string(*s);
    else w.raw("null");
}

// Writes one array per line: title, link, date. Blank titles are written as they are, so line n is
// row n.
bool writeRows(const std::string& path, const std::vector<NetflixActivity::Row>& rows) {
    std::string out;
    JsonTextWriter w(out);
    for (const auto& row : rows) {
        w.raw('[');
        w.string(row.title);
        w.raw(',');
        writeOptionalString(w, row.link);
        w.raw(',');
        writeOptionalString(w, row.date);
        w.raw("]\n");
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The close counts towards success because buffered bytes may only reach the disk then, and a
    // full disk would show up there.
    return f && std::fwrite(out.data(), 1, out.size(), f) == out.size() && std::fclose(f) == 0;
}

// One array per entry, in the order title, season label, season number, episode title, id, day. A
// comparison depends on this order.
bool writeEntries(const std::string& path, const NetflixActivity::Parsed& parsed) {
    std::string out;
    JsonTextWriter w(out);
    for (const auto& e : parsed.entries) {
        w.raw('[');
        w.string(e.title);
        w.raw(',');
        writeOptionalString(w, e.seasonLabel);
        w.raw(',');
        if (e.seasonNumber) w.integer(*e.seasonNumber);
        else w.raw("null");
        w.raw(',');
        writeOptionalString(w, e.episodeTitle);
        w.raw(',');
        writeOptionalString(w, e.netflixID);
        w.raw(',');
        writeOptionalString(w, e.day);
        w.raw("]\n");
    }
    // The last line is an object, not an array, so the number of skipped rows is compared along
    // with the entries.
    out += "{\"skipped\":" + std::to_string(parsed.skipped) + "}\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    return f && std::fwrite(out.data(), 1, out.size(), f) == out.size() && std::fclose(f) == 0;
}

}  // namespace

// Exits with 2 without a folder and with 1 when a file cannot be written or the marked count is
// off. The folder must exist already, as fopen does not create it.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_queue FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = 7;
    auto noPrep = [] {};

    const Ledger ledger = householdWithQueue(43);
    std::optional<QueueState> state;
    std::optional<Winners> winners;
    // The old result is dropped in the prepare step, so freeing it is not timed. The last pass
    // leaves state filled, which the film count below relies on.
    print("queue_100k_ms", medianMs(runs, [&] { state.reset(); }, [&] { state = ledger.queue(); }), "ms");
    print("winners_100k_ms", medianMs(runs, [&] { winners.reset(); }, [&] { winners = ledger.winners(); }), "ms");
    std::printf("queue_100k_films %zu count\n", state->films.size());

    std::vector<EpisodeKey> episodes;
    for (std::int64_t s = 1; s <= 10; ++s)
        for (std::int64_t e = 1; e <= 100; ++e) episodes.push_back({s, e});
    // Ten seasons of 100 episodes, shuffled with a fixed seed, so the marking cannot profit from a
    // list already in order.
    std::shuffle(episodes.begin(), episodes.end(), std::mt19937_64(7));
    Ledger fresh("bench-mac");
    std::size_t marked = 0;
    // A new ledger for each pass: on a reused one the episodes would already be marked. The end
    // point {10, 100} is the last episode of the list, so all 1,000 lie within it.
    print("mark_seen_1000_ms", medianMs(runs, [&] { fresh = Ledger("bench-mac"); }, [&] {
              marked = fresh.markSeenThrough(77, {10, 100}, episodes, 1700000000).size();
          }), "ms");
    // Checks the last pass on the empty ledger; any other count makes the timing meaningless and
    // ends the run.
    if (marked != 1001) return 1;
    Ledger big = ledger;
    // Copying the big ledger back is left out of the timing. Show 7777 lies outside the 1 to 400
    // used in the ledger, and the time given is later than all of its ops.
    print("mark_seen_1000_on_100k_ledger_ms", medianMs(3, [&] { big = ledger; }, [&] {
              marked = big.markSeenThrough(7777, {10, 100}, episodes, 1800000000).size();
          }), "ms");

    const auto rows = activityRows(100000, 206);
    // Written before parsing, so the peer reads exactly the rows that are parsed here.
    if (!writeRows(folder + "/rows.jsonl", rows)) return 1;
    NetflixActivity::Parsed parsed;
    print("netflix_parse_100k_ms", medianMs(runs, [&] { parsed = {}; }, [&] { parsed = NetflixActivity::parseAll(rows); }), "ms");
    // Holds the result of the last timed pass, which medianMs leaves in parsed.
    if (!writeEntries(folder + "/entries.jsonl", parsed)) return 1;
    (void)noPrep;
    return 0;
}
