// bench_quickresume WORKDIR: the resume store's record without a save (the
// minute since the last save has not passed) and a forced save of 300 entries
// up to the write being on disk, beside writing and fsyncing the same bytes.
//
// The store's save is its caller's share (trim, encode, queue) plus a hop to
// its writing thread plus the atomic replace (temporary file, fsync, rename,
// fsync of the folder). So that like is set beside like, the peers are the
// plain write+fsync on the calling thread, the same after the same kind of
// queue hop, and the whole atomic replace written by hand after that hop: the
// floor of what a crash-safe save can cost on this disk. The four are measured
// in turn within each round, so a busy disk weighs on all of them alike.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/SerialQueue.hpp"
#include "QuickPlayerCore/QuickResumeStore.hpp"
#include "support/BenchStats.hpp"

namespace {

bool writeAndSync(const std::string& path, const std::string& bytes, int flags) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool atomicReplace(const std::filesystem::path& path, const std::string& bytes) {
    std::string temp = (path.parent_path() / ".peer.tmp").string();
    if (!writeAndSync(temp, bytes, O_EXCL) || rename(temp.c_str(), path.c_str()) != 0) return false;
    int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    bool ok = fsync(folder) == 0;
    return close(folder) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace orlen;
    using clock = std::chrono::steady_clock;
    std::filesystem::path work = argv[1];
    std::filesystem::path file = work / "support" / "quick-resume.json";
    std::filesystem::path peerFolder = work / "peer";
    std::filesystem::create_directories(peerFolder);
    QuickResumeStore store(file, Clock::system());
    // 299 episodes and the film recorded in the rounds below: 300 entries.
    for (int i = 0; i < 299; ++i)
        store.record("/home/user/Videos/Series/Season 1/episode " + std::to_string(i) + ".mkv|1234567890|1700000000",
                     100 + i, 3600, false);
    store.flush(clock::now() + std::chrono::seconds(30));

    const int records = 200000;
    auto start = clock::now();
    for (int i = 0; i < records; ++i)
        store.record("/home/user/Videos/Series/Season 1/episode " + std::to_string(i % 299) + ".mkv|1234567890|1700000000",
                     200 + i % 1000, 3600, false);
    double recordUs = bench::elapsedMs(start, clock::now()) * 1000 / records;

    SerialQueue queue("bench.quickresume.peer");
    auto onQueue = [&](auto job) {
        bool ok = false;
        queue.sync([&] { ok = job(); });
        return ok;
    };
    std::vector<double> saves, calls, peers, peersQueued, atomicQueued;
    std::size_t size = 0;
    for (int i = 0; i < 30; ++i) {
        auto s = clock::now();
        store.record("/home/user/Videos/film.mkv|1|2", 300 + i, 3600, true);
        calls.push_back(bench::elapsedMs(s, clock::now()));
        store.flush(clock::now() + std::chrono::seconds(30));
        saves.push_back(bench::elapsedMs(s, clock::now()));

        std::string bytes = *AtomicFile::read(file);
        size = bytes.size();
        s = clock::now();
        if (!writeAndSync((peerFolder / "plain.json").string(), bytes, O_TRUNC)) return 1;
        peers.push_back(bench::elapsedMs(s, clock::now()));
        s = clock::now();
        if (!onQueue([&] { return writeAndSync((peerFolder / "queued.json").string(), bytes, O_TRUNC); })) return 1;
        peersQueued.push_back(bench::elapsedMs(s, clock::now()));
        s = clock::now();
        if (!onQueue([&] { return atomicReplace(peerFolder / "atomic.json", bytes); })) return 1;
        atomicQueued.push_back(bench::elapsedMs(s, clock::now()));
    }
    if (store.count() != 300) return 1;
    std::printf("quick_resume_record_without_save %.3f us\n", recordUs);
    std::printf("limit_quick_resume_record_without_save 5 us\n");
    // The caller's share (trim, encode, queue) and the whole save up to the
    // atomic replace being on disk.
    std::printf("quick_resume_save_300_entries_caller %.3f ms\n", bench::median(calls));
    std::printf("quick_resume_save_300_entries_on_disk %.3f ms\n", bench::median(saves));
    std::printf("limit_quick_resume_save 5 ms\n");
    std::printf("peer_write_fsync_same_%zu_bytes %.3f ms\n", size, bench::median(peers));
    std::printf("peer_write_fsync_same_bytes_after_queue_hop %.3f ms\n", bench::median(peersQueued));
    std::printf("peer_atomic_replace_same_bytes_after_queue_hop %.3f ms\n", bench::median(atomicQueued));
    return 0;
}
