// bench_swap_foundations [EXCHANGES]: times the exchange of two install
// folders through the folder handle while a watcher thread looks up the
// installed name as fast as it can, counting the lookups that found nothing;
// then the same with two plain renames (the unsafe way, as a control). Then
// seals a tree of files and times its seal check beside sha256sum over the
// same files (page cache warm for both). Prints "<figure> <value> <unit>".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Bytes.hpp"
#include "support/BenchStats.hpp"
#include "QXUSwap/Seal.hpp"
#include "QXUSwapHelper/Folder.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orlen::bench::median;

namespace {

void makeTree(const fs::path& root, int files, std::size_t bytes) {
    fs::create_directories(root / "bin");
    for (int i = 0; i < files; ++i) {
        fs::path dir = root / ("lib" + std::to_string(i % 8));
        fs::create_directories(dir);
        auto data = orlen::randomBytes(bytes);
        std::ofstream(dir / ("f" + std::to_string(i)), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
}

struct Watch {
    std::atomic<bool> stop{false};
    std::atomic<long> probes{0}, missing{0};
    std::thread thread;
    explicit Watch(const fs::path& name) {
        thread = std::thread([this, name] {
            struct stat st {};
            while (!stop.load(std::memory_order_relaxed)) {
                if (::lstat(name.c_str(), &st) != 0) missing.fetch_add(1, std::memory_order_relaxed);
                probes.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    void finish() {
        stop = true;
        thread.join();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    char tmpl[] = "/var/tmp/orlen-bench-swap-XXXXXX";
    if (!::mkdtemp(tmpl)) return 2;
    const fs::path top = tmpl;
    const fs::path apps = top / "Apps";
    makeTree(apps / "Orlen", 16, 4096);
    makeTree(apps / ".Orlen.incoming", 16, 4096);

    auto folder = qx::Folder::open(apps.string());
    if (!folder) return 3;
    {
        Watch watch(apps / "Orlen");
        std::vector<double> us;
        for (int i = 0; i < rounds; ++i) {
            auto start = Clock::now();
            auto [rc, error] = folder->move(".Orlen.incoming", "Orlen", qx::Folder::Move::exchange);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (rc != 0) {
                std::fprintf(stderr, "exchange failed: errno %d\n", error);
                return 4;
            }
        }
        watch.finish();
        std::printf("exchange_us %.2f us\n", median(us));
        std::printf("name_missing_probes %ld probes\n", watch.missing.load());
        std::printf("exchange_watch_probes %ld probes\n", watch.probes.load());
    }
    {
        // The control: the installed name moved aside, the new one moved in,
        // the old one moved to the incoming name for the next round.
        Watch watch(apps / "Orlen");
        std::vector<double> us;
        for (int i = 0; i < rounds; ++i) {
            auto start = Clock::now();
            fs::rename(apps / "Orlen", apps / "Orlen.old");
            fs::rename(apps / ".Orlen.incoming", apps / "Orlen");
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            fs::rename(apps / "Orlen.old", apps / ".Orlen.incoming");
        }
        watch.finish();
        std::printf("control_two_renames_us %.2f us\n", median(us));
        std::printf("control_name_missing_probes %ld probes\n", watch.missing.load());
        std::printf("control_watch_probes %ld probes\n", watch.probes.load());
    }

    // The seal check against sha256sum over the same files.
    const fs::path tree = top / "Sealed";
    makeTree(tree, 96, 512 * 1024);
    auto key = qx::Seal::KeyPair::generate();
    if (auto why = qx::Seal::seal(tree.string(), key)) {
        std::fprintf(stderr, "seal: %s\n", why->c_str());
        return 5;
    }
    std::string list;
    for (const auto& e : fs::recursive_directory_iterator(tree))
        if (e.is_regular_file() && e.path().parent_path().filename() != qx::Seal::kFolder)
            list += " '" + e.path().string() + "'";
    const std::string sum = "sha256sum" + list + " >/dev/null";
    qx::Seal seal({});
    std::vector<double> sealMs, sumMs;
    for (int i = 0; i < 7; ++i) {
        auto start = Clock::now();
        if (seal.verify(tree.string(), std::nullopt) != qx::Seal::kValid) return 6;
        sealMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        if (std::system(sum.c_str()) != 0) return 7;
        sumMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("seal_verify_ms %.2f ms\n", median(sealMs));
    std::printf("peer_sha256sum_ms %.2f ms\n", median(sumMs));
    std::printf("seal_verify_ratio %.3f ratio\n", median(sealMs) / median(sumMs));
    fs::remove_all(top);
    return 0;
}
