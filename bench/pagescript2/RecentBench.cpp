// A page's watch report through WatchNotes (the history's note with its save), on a full history of 200 entries: the
// median over many notes, beside the floor of the same save (AtomicFile::write
// of the same bytes, which syncs the file and its folder to the disk) measured
// in the same run, and the note alone without the file.
#include "support/BenchStats.hpp"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "Watching/WatchNotes.hpp"
#include "support/AppObjects.hpp"

using namespace orlen;

namespace {

using orlen::bench::median;

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    char pattern[] = "/var/tmp/orlen-bench-recent-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 1;
    const std::filesystem::path folder = made;
    const int runs = std::getenv("ORLEN_BENCH_RUNS") ? std::atoi(std::getenv("ORLEN_BENCH_RUNS")) : 201;
    Defaults prefs("bench", folder, Defaults::Mode::Memory);
    test::PageStandIns upNext;  // keeps the clean titles, as a store would
    Channel netflix;
    netflix.id = "netflix";
    netflix.name = "Netflix";

    auto fill = [&](WatchNotes& notes) {
        for (int i = 0; i < 200; ++i)
            notes.note(netflix, "A show with a longer title, season 1 " + std::to_string(i) + " - Netflix",
                        "https://www.netflix.com/watch/" + std::to_string(80000000 + i) + "?trackId=14170286");
    };
    std::vector<double> saved, floor, memory;
    {
        RecentlyWatched recent(Clock::system(), {.file = folder / "recent.json", .defaults = &prefs});
        WatchNotes notes(recent, upNext);
        fill(notes);
        const std::string bytes = *AtomicFile::read(folder / "recent.json");
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            notes.note(netflix, "Stranger Things " + std::to_string(i % 300) + " - Netflix",
                        "https://www.netflix.com/watch/" + std::to_string(i));
            saved.push_back(msSince(t0));
            t0 = std::chrono::steady_clock::now();
            AtomicFile::write(folder / "floor.json", bytes);
            floor.push_back(msSince(t0));
        }
    }
    {
        // Fixture mode never writes: the note's own work.
        RecentlyWatched recent(Clock::system(), {.file = folder / "unused.json", .fixtures = true, .defaults = &prefs});
        WatchNotes notes(recent, upNext);
        fill(notes);
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            notes.note(netflix, "Stranger Things " + std::to_string(i % 300) + " - Netflix",
                        "https://www.netflix.com/watch/" + std::to_string(i));
            memory.push_back(msSince(t0));
        }
    }
    std::printf("note_and_save_200 %.3f ms (atomic write of the same file alone %.3f ms; limit 5 ms)\n", median(saved),
                median(floor));
    std::printf("note_in_memory_200 %.3f ms (no file)\n", median(memory));
    std::filesystem::remove_all(folder);
    return 0;
}
