// bench_mesh <folder> <files>: generates <files> small media files in
// <folder>, then starts a coordinator over them with a 1 ms main-loop probe.
// Prints the largest gap the probe saw while the start ran, the time until
// the coordinator served, and beside them the time the same scan and index
// take when run alone (the work start() moves off the main loop).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaLibrary/Scanner.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopGaps.hpp"
#include "support/MemoryRoots.hpp"
#include "support/QuietMesh.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::filesystem::path work = argv[1];
    int files = std::stoi(argv[2]);
    auto media = work / "media";
    for (int i = 0; i < files; ++i) {
        auto folder = media / ("Show " + std::to_string(i / 100)) / ("Season " + std::to_string(1 + i % 3));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / ("Show.S01E" + std::to_string(i % 100) + "." + std::to_string(i) + ".mkv")) << "x";
    }

    // The same scan and index, alone.
    {
        auto t0 = Steady::now();
        auto store = LibraryStore::open(work / "alone.sqlite");
        auto items = Scanner().scan(media);
        (void)(*store)->upsertAll(items);
        std::printf("peer_index_alone_%d %.1f ms\n", files, ms(Steady::now() - t0));
    }

    Defaults defaults("com.marivone.orlen.bench", work / "prefs", Defaults::Mode::Memory);
    test::QuietShell shell;
    test::NoNeighbours none;
    test::MemoryRoots roots{Roots{{media.string()}}};
    MeshCoordinator::Setup setup;
    setup.defaults = &defaults;
    setup.testInstance = true;  // a bench run keeps its port to itself
    setup.support = work / "support";
    std::filesystem::create_directories(setup.support);
    setup.roots = &roots;
    setup.computerName = [] { return std::string("Bench"); };
    // The enrichment run after the start finds no film service: nothing leaves the machine.
    setup.makeTMDB = [] { return std::unique_ptr<TMDB>(); };
    setup.makeBrainz = test::closedMusicBrainz;
    MeshCoordinator mesh(shell, none.all(), none.notifications, setup);

    bench::LoopGaps gaps;
    MainQueue::runFor(0.05);
    gaps.reset();
    auto t0 = Steady::now();
    mesh.start();
    bool served = MainQueue::runUntil(
        [&] { return std::holds_alternative<MeshCoordinator::Status::Serving>(mesh.status->value); }, 300);
    auto took = Steady::now() - t0;
    const double largest = gaps.largestMs();
    if (!served) {
        std::fprintf(stderr, "bench_mesh: never served: %s\n", mesh.status->text().c_str());
        return 1;
    }
    std::printf("mesh_start_to_serving_%d %.1f ms\n", files, ms(took));
    std::printf("mesh_start_main_loop_largest_gap_%d %.1f ms\n", files, largest);
    std::printf("limit_main_loop_largest_gap 50 ms\n");
    return 0;
}
