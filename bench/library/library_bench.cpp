// bench_library: the scanner, indexing and series parsing, one figure per line
// ("<figure> <value> <unit>"). Subcommands:
//   generate ROOT          a tree of 10,000 media files and 10,000 others
//   scan ROOT RUNS         Scanner::scan, median of RUNS (after one warm-up)
//   index ROOT DB RUNS     a first index into a new DB, then a no-change re-index
//   series TSV             names per second on one core and accuracy per form
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaLibrary/Scanner.hpp"
#include "MediaLibrary/SeriesParser.hpp"
#include "support/BenchStats.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orlen;

namespace {

// Builds 100 folders with 100 media files and 100 others each. The extensions cycle with the file
// number: d = 9 and f = 7 give "Show 9/Season 3" (9 % 7 + 1) holding Show.9.S01E7.mp4 (7 % 6 = 1)
// and Show.9.S01E7.nfo (7 % 5 = 2). The two lists share no extension, so neither file overwrites
// the other, and a second run writes the same tree again. Each file holds just its own stem.
int generate(const fs::path& root) {
    const char* media[] = {"mkv", "mp4", "mp3", "flac", "m4v", "avi"};
    const char* other[] = {"txt", "jpg", "nfo", "srt", "part"};
    for (int d = 0; d < 100; ++d) {
        fs::path folder = root / ("Show " + std::to_string(d)) / ("Season " + std::to_string(d % 7 + 1));
        fs::create_directories(folder);
        for (int f = 0; f < 100; ++f) {
            std::string stem = "Show." + std::to_string(d) + ".S01E" + std::to_string(f);
            std::ofstream(folder / (stem + "." + media[f % 6])) << stem;
            std::ofstream(folder / (stem + "." + other[f % 5])) << stem;
        }
    }
    return 0;
}

int scan(const fs::path& root, int runs) {
    Scanner scanner;
    // The warm-up, outside the timing.
    std::size_t count = scanner.scan(root).size();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        count = scanner.scan(root).size();
        ms.push_back(bench::elapsedMs(t0, Clock::now()));
    }
    // The 20k is fixed text, matching the 10,000 media files and 10,000 others that `generate`
    // makes; the line below prints what the last scan found.
    std::printf("scanner_scan_20k_entries %.2f ms\n", bench::median(ms));
    std::printf("scanner_items_found %zu items\n", count);
    return 0;
}

int index(const fs::path& root, const fs::path& db, int runs) {
    // Scanned once, before any clock starts, so both figures cover the store alone.
    auto items = Scanner().scan(root);
    std::vector<double> first, again;
    for (int i = 0; i < runs; ++i) {
        // Each round needs a new database, or its first index would meet rows from the round
        // before. The previous round's `store` has left scope by now, and a file that does not
        // exist yet is no error.
        fs::remove(db);
        auto t0 = Clock::now();
        auto store = LibraryStore::open(db);
        if (!store) {
            std::cerr << store.error().shown() << "\n";
            return 1;
        }
        if (auto r = (*store)->upsertAll(items); !r) {
            std::cerr << r.error().shown() << "\n";
            return 1;
        }
        // This span holds the opening of the new database as well as the first insert; the one
        // after it holds only the second `upsertAll`, on the store already open.
        first.push_back(bench::elapsedMs(t0, Clock::now()));
        t0 = Clock::now();
        if (auto r = (*store)->upsertAll(items); !r) return 1;
        again.push_back(bench::elapsedMs(t0, Clock::now()));
    }
    std::printf("index_first_%zu_items %.2f ms\n", items.size(), bench::median(first));
    std::printf("index_again_unchanged_%zu_items %.2f ms\n", items.size(), bench::median(again));
    return 0;
}

// Reduces a title to lower-case letters and digits with single spaces between words, so "  Mr.
// Robot! " becomes "mr robot". A space is only remembered, then written before the next kept
// character, so none leads or trails. Other characters vanish without parting words: "Slow-Horses"
// gives "slowhorses".
std::string normalised(std::string_view s) {
    std::string out;
    bool space = false;
    // `unsigned char` matters: `std::isalnum` is undefined for negative values, which a plain
    // `char` can hold for bytes above 127.
    for (unsigned char c : s) {
        if (std::isalnum(c)) {
            if (space && !out.empty()) out += ' ';
            space = false;
            out += static_cast<char>(std::tolower(c));
        } else if (c == ' ') {
            space = true;
        }
    }
    return out;
}

// Each line of the file has five tab-separated fields: form, path, series, season, episode. Fields
// a short line lacks stay empty.
int series(const fs::path& tsv) {
    struct Row {
        std::string form, path, series, season, episode;
    };
    std::vector<Row> rows;
    std::ifstream in(tsv);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Row r;
        std::getline(fields, r.form, '\t');
        std::getline(fields, r.path, '\t');
        std::getline(fields, r.series, '\t');
        std::getline(fields, r.season, '\t');
        std::getline(fields, r.episode, '\t');
        rows.push_back(std::move(r));
    }
    std::map<std::string, std::pair<int, int>> perForm;
    int right = 0;
    for (const auto& r : rows) {
        auto info = SeriesParser::parse(r.path);
        // A series of "-" marks a path where the parser must find nothing. Otherwise season and
        // episode are compared as decimal text, so the file has to say "1", not "01".
        bool ok = r.series == "-" ? !info
                                  : info && normalised(info->series) == normalised(r.series) &&
                                        std::to_string(info->season) == r.season &&
                                        std::to_string(info->episode) == r.episode;
        // A form's first row creates its pair as 0 and 0; `good` and `all` are references into the
        // map.
        auto& [good, all] = perForm[r.form];
        good += ok;
        ++all;
        right += ok;
    }
    // Names per second on this one thread, over at least a second of work.
    std::size_t parsed = 0;
    auto t0 = Clock::now();
    double seconds = 0;
    // The clock is read only after a full pass over the rows, so every name weighs the same, and
    // the rate divides by the time really taken: 1,200 names in 1.2 s give 1000 names/s.
    while (seconds < 1.0) {
        for (const auto& r : rows) {
            auto info = SeriesParser::parse(r.path);
            // Adds one whether or not the name parsed: the rate counts names tried.
            parsed += info ? 1 : 1;
        }
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    std::printf("series_parse_rate %.0f names/s\n", static_cast<double>(parsed) / seconds);
    std::printf("series_accuracy %.1f %% of %zu\n", 100.0 * right / static_cast<double>(rows.size()), rows.size());
    for (const auto& [form, counts] : perForm) {
        std::string name = form;
        // Underscores keep the figure a single word in the "<figure> <value> <unit>" line. A form
        // is in the map only if it had a row, so its total is at least 1.
        std::replace(name.begin(), name.end(), ' ', '_');
        std::printf("series_accuracy_form_%s %.1f %%\n", name.c_str(), 100.0 * counts.first / counts.second);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == "generate") return generate(a[1]);
    if (a.size() == 3 && a[0] == "scan") return scan(a[1], std::stoi(a[2]));
    if (a.size() == 4 && a[0] == "index") return index(a[1], a[2], std::stoi(a[3]));
    if (a.size() == 2 && a[0] == "series") return series(a[1]);
    std::cerr << "usage: bench_library generate ROOT | scan ROOT RUNS | index ROOT DB RUNS | series TSV\n";
    return 2;
}
