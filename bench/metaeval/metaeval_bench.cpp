// Runs "orlen-player --meta-eval" on each set against a fake TMDB made of the
// given catalogues. Per set: the tallies of the report, the requests the run
// made beside the distinct searches among them, and its time per 1,000 names.
//   bench_metaeval PLAYER WORK --catalogue FILE... --set FILE...
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "Platform/AtomicFile.hpp"
#include "support/BenchStats.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// The number after `label` in `line`; -1 without one.
long numberAfter(const std::string& line, const std::string& label) {
    auto at = line.find(label);
    if (at == std::string::npos) return -1;
    // Parsing starts right after the label and stops at the first character that is no digit, so
    // "correct 12, missed 3" with the label "missed " gives 3. A label followed by no digits gives
    // 0, not -1.
    return std::strtol(line.c_str() + at + label.size(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_metaeval PLAYER WORK --catalogue FILE... --set FILE...\n";
        return 2;
    }
    const std::string player = argv[1];
    const fs::path work = argv[2];
    std::vector<std::string> sets;
    test::FakeCatalogue tmdb;
    // Arguments are read as pairs of a flag and one file, so the flag is repeated for each file. A
    // last argument without a partner is not looked at, and a pair with another flag is skipped.
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string flag = argv[i], file = argv[i + 1];
        if (flag == "--catalogue") {
            auto catalogue = json::parse(AtomicFile::read(file).value_or(""));
            if (!catalogue) {
                std::cerr << "bench_metaeval: unreadable catalogue " << file << "\n";
                return 2;
            }
            tmdb.load(*catalogue);
        } else if (flag == "--set") {
            sets.push_back(file);
        }
    }
    int status = 0;
    for (const auto& set : sets) {
        const std::string name = fs::path(set).filename().string();
        auto rows = json::parse(AtomicFile::read(set).value_or(""));
        // A set that does not parse or has no "films" counts 0 names but is still run; the count
        // only feeds the printed figures.
        const std::size_t names = rows && rows->contains("films") ? (*rows)["films"].size() : 0;
        const fs::path report = work / (name + ".report");
        // Home and report are named after the set's file name alone, so sets from different
        // folders need different file names to stay apart.
        auto env = test::instanceEnv(work / ("home-" + name));
        test::writeInstancePreferences(work / ("home-" + name),
                                       json::Value{{"orlen.tmdb.apiBase", tmdb.fake.origin()}}.dump());
        env["TMDB_API_KEY"] = "bench-key";
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent";
        env["DISPLAY"] = std::nullopt;
        env["WAYLAND_DISPLAY"] = std::nullopt;

        // One fake serves every set and its request log keeps growing. If the first set made 40
        // requests, the second starts with 40 here, and the loop below begins at index 40.
        const std::size_t before = tmdb.fake.count();
        auto start = std::chrono::steady_clock::now();
        auto run = test::run({player, "--meta-eval", set, report.string()}, env, 600);
        double seconds = bench::elapsedMs(start, std::chrono::steady_clock::now()) / 1000;
        auto requests = tmdb.fake.requests();
        std::set<std::string> distinct;
        // Repeated targets collapse in the set, so its size equals the request count only when no
        // search was sent twice.
        for (std::size_t i = before; i < requests.size(); ++i) distinct.insert(requests[i].target);

        std::string text = AtomicFile::read(report).value_or("");
        std::istringstream lines(text);
        std::string tally, verdict;
        for (std::string line; std::getline(lines, line);) {
            // A result of 0 from rfind with position 0 is a prefix test. The last line that
            // matches becomes the tally, and the report's last line becomes the verdict.
            if (line.rfind("rules: correct ", 0) == 0 || line.rfind("episodes: correct ", 0) == 0) tally = line;
            verdict = line;
        }
        // A set without a tally makes the exit status 1, but the remaining sets still run.
        if (tally.empty()) {
            std::cerr << "bench_metaeval: " << name << " gave no tally (status " << run.status << "): " << text
                      << run.err << "\n";
            status = 1;
            continue;
        }
        std::printf("%s-names %zu names\n", name.c_str(), names);
        std::printf("%s-correct %ld names\n", name.c_str(), numberAfter(tally, "correct "));
        std::printf("%s-missed %ld names\n", name.c_str(), numberAfter(tally, "missed "));
        std::printf("%s-false-matches %ld names\n", name.c_str(), numberAfter(tally, "false matches "));
        std::printf("%s-unreachable %ld names\n", name.c_str(), numberAfter(tally, "unreachable "));
        std::printf("%s-requests %zu requests (distinct searches %zu, limit: equal)\n", name.c_str(),
                    requests.size() - before, distinct.size());
        // Seconds are scaled to 1,000 names: 30 s over 1,500 names prints 20.000. With 0 names it
        // prints 0.000 instead of dividing by zero.
        std::printf("%s-time %.3f s per 1000 names (status %d; %s)\n", name.c_str(),
                    names ? seconds * 1000 / static_cast<double>(names) : 0.0, run.status, verdict.c_str());
    }
    return status;
}
