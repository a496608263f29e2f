// bench_quickresume WORKDIR: the resume store's record without a save (the
// minute since the last save has not passed) and a forced save of 300 entries
// up to the write being on disk, beside writing and fsyncing the same bytes.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "QuickPlayerCore/QuickResumeStore.hpp"
#include "support/BenchStats.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace orlen;
    using clock = std::chrono::steady_clock;
    std::filesystem::path file = std::filesystem::path(argv[1]) / "support" / "quick-resume.json";
    QuickResumeStore store(file);
    for (int i = 0; i < 300; ++i)
        store.record("/home/user/Videos/Series/Season 1/episode " + std::to_string(i) + ".mkv|1234567890|1700000000",
                     100 + i, 3600, false);
    store.flush(clock::now() + std::chrono::seconds(30));

    const int records = 200000;
    auto start = clock::now();
    for (int i = 0; i < records; ++i)
        store.record("/home/user/Videos/Series/Season 1/episode " + std::to_string(i % 300) + ".mkv|1234567890|1700000000",
                     200 + i % 1000, 3600, false);
    double recordUs = bench::elapsedMs(start, clock::now()) * 1000 / records;

    std::vector<double> saves, calls, peers;
    for (int i = 0; i < 30; ++i) {
        auto s = clock::now();
        store.record("/home/user/Videos/film.mkv|1|2", 300 + i, 3600, true);
        calls.push_back(bench::elapsedMs(s, clock::now()));
        store.flush(clock::now() + std::chrono::seconds(30));
        saves.push_back(bench::elapsedMs(s, clock::now()));
    }
    auto bytes = *AtomicFile::read(file);
    std::string peerPath = (std::filesystem::path(argv[1]) / "peer.json").string();
    for (int i = 0; i < 30; ++i) {
        auto s = clock::now();
        int fd = open(peerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0) return 1;
        close(fd);
        peers.push_back(bench::elapsedMs(s, clock::now()));
    }
    std::printf("quick_resume_record_without_save %.3f us\n", recordUs);
    std::printf("limit_quick_resume_record_without_save 5 us\n");
    // The caller's share (trim, copy, encode, queue) and the whole save up to
    // the atomic replace being on disk (two fsyncs: the file and its folder).
    std::printf("quick_resume_save_301_entries_caller %.3f ms\n", bench::median(calls));
    std::printf("quick_resume_save_301_entries_on_disk %.3f ms\n", bench::median(saves));
    std::printf("limit_quick_resume_save 5 ms\n");
    std::printf("peer_write_fsync_same_%zu_bytes %.3f ms\n", bytes.size(), bench::median(peers));
    return 0;
}
