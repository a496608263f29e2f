// bench_music_tagging WORK: the tagging pass over 200 ffmpeg-made files
// behind the tests' loopback link proxy and temporary-link server (30 ms per
// answer), beside curl downloading the same files whole through the same
// proxy in the same run: bytes and requests per file, and files per second.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "Music/RangeFakes.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// The loop index picks a format by i % 3, so 200 files make 67 MP3, 67 FLAC and 66 M4A files; the
// averages per format divide by their own counts for that reason.
constexpr int files = 200;
constexpr double latency = 0.03;

struct Template {
    std::string extension;
    std::string bytes;
    // The tag blocks at the file's start (ID3v2 tag, FLAC metadata).
    std::int64_t tagBlocks = 0;
};

// An ID3v2 header is 10 bytes long, and its last four bytes hold the tag's length, seven bits in
// each, without the header itself. Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the answer is
// 267. Bytes shorter than a header, or not beginning with ID3, answer 0.
std::int64_t id3Size(const std::string& b) {
    if (b.size() < 10 || b.compare(0, 3, "ID3") != 0) return 0;
    auto s = [&](int i) { return static_cast<std::int64_t>(static_cast<unsigned char>(b[i]) & 0x7f); };
    return 10 + ((s(6) << 21) | (s(7) << 14) | (s(8) << 7) | s(9));
}

// Starts after the four-byte stream marker, which it does not check, and walks the metadata
// blocks. A first block of 34 bytes moves the position from 4 to 4 + 4 + 34 = 42.
std::int64_t flacMetadataSize(const std::string& b) {
    std::size_t at = 4;
    while (at + 4 <= b.size()) {
        const auto head = static_cast<unsigned char>(b[at]);
        const std::size_t length = (static_cast<unsigned char>(b[at + 1]) << 16) |
                                   (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
        // The step comes before the test of the last-block bit, so that the last block's own bytes
        // are part of the answer.
        at += 4 + length;
        if (head & 0x80) break;
    }
    return static_cast<std::int64_t>(at);
}

// The body bytes a "bytes=a-b" request asked for.
std::int64_t asked(const std::optional<std::string>& range, std::int64_t size) {
    long long a = 0, b = -1;
    if (!range || std::sscanf(range->c_str(), "bytes=%lld-%lld", &a, &b) != 2) return size;
    // Both ends of a range are inclusive and the end may lie past the file: bytes=900-1999 of a
    // 1000-byte file counts as 999 - 900 + 1 = 100.
    return std::min<std::int64_t>(b, size - 1) - a + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_music_tagging WORK\n");
        return 2;
    }
    const fs::path work = argv[1];
    const fs::path media = work / "media";
    fs::create_directories(media);
    const fs::path cover = musictest::sizedPNG(media, "cover.png", 30'000);
    const std::vector<std::string> tags{"title=Song", "artist=Band", "album=Record", "date=2004", "track=3/12"};
    // The order matters below: i % 3 == 2 stands for M4A, and the limits printed for indexes 0 and
    // 1 are those of MP3 and FLAC.
    std::vector<Template> templates{
        {"mp3", musictest::madeAudio(media, "t.mp3", tags, cover, {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"},
                                     "sine=f=440:d=180")},
        {"flac", musictest::madeAudio(media, "t.flac", tags, cover, {"-c:a", "flac"}, "anoisesrc=d=180:a=0.05")},
        {"m4a", musictest::madeAudio(media, "t.m4a", tags, cover, {"-c:a", "aac", "-b:a", "128k"}, "sine=f=440:d=180")},
    };
    templates[0].tagBlocks = id3Size(templates[0].bytes);
    templates[1].tagBlocks = flacMetadataSize(templates[1].bytes);
    // Three minutes at 128 kbit/s come to about 2.9 million bytes. A template under one million is
    // too small for the comparison with whole downloads to mean much, so the run stops here.
    for (const Template& t : templates)
        if (t.bytes.size() < 1'000'000) {
            std::fprintf(stderr, "the %s template is only %zu bytes\n", t.extension.c_str(), t.bytes.size());
            return 1;
        }

    musictest::RangeFakes fakes(latency);
    std::vector<MeshEntry> entries;
    for (int i = 0; i < files; ++i) {
        const Template& t = templates[i % 3];
        MeshEntry e;
        // Ten tracks make an album and three albums an artist, which keeps the ids distinct: i =
        // 47 becomes Music/Artist 1/Album 4/8 Track.m4a.
        e.id = "Music/Artist " + std::to_string(i / 30) + "/Album " + std::to_string(i / 10) + "/" +
               std::to_string(i % 10 + 1) + " Track." + t.extension;
        e.title = e.id;
        e.kind = "audio";
        e.size = static_cast<std::int64_t>(t.bytes.size());
        fakes.serve(e.id, t.bytes);
        entries.push_back(std::move(e));
    }

    HttpClient ranges{HTTPByteSource::clientOptions()};
    NotificationCenter notifications;
    DropboxMusic::Setup setup;
    setup.home = work / "store";
    // The cover and sound passes that follow ask loopback fakes only.
    musictest::Rig rig;
    DropboxMusic music(setup, DropboxMusic::Services{ranges, notifications, Clock::system(), {}, rig.lookups()});
    const auto start = std::chrono::steady_clock::now();
    music.update(entries, fakes.base());
    // An idle state alone does not end the wait, because the sound pass must have made a request
    // too. The measured seconds therefore run from update until both hold, or until 600 seconds
    // have gone by.
    const bool done = MainQueue::runUntil([&] { return !music.running.get() && music.soundPassRequests() > 0; }, 600);
    const double seconds = bench::elapsedMs(start, std::chrono::steady_clock::now()) / 1000;
    if (!done || music.tagged.get() != files) {
        std::fprintf(stderr, "the pass read %d of %d files (%s)\n", music.tagged.get(), files,
                     music.lastError.get().value_or("no error").c_str());
        return 1;
    }

    // What the pass asked of the temporary links, per file and format.
    std::map<std::string, int> fileOfLink;
    // Takes the number in a link's path to be the file's index, so the order of the serve calls
    // above must stay the order of entries.
    for (int i = 0; i < files; ++i) fileOfLink["/t/" + std::to_string(i)] = i;
    std::vector<std::int64_t> bytes(files, 0);
    std::vector<int> linkRequests(files, 0);
    for (const auto& r : fakes.linkRequests()) {
        auto f = fileOfLink.find(r.path);
        if (f == fileOfLink.end()) continue;
        // Counted from the range asked for, not from bytes seen on the wire; several requests for
        // one file add up.
        bytes[f->second] += asked(r.header("range"), entries[f->second].size);
        ++linkRequests[f->second];
    }
    // Read before curl starts, since curl goes through the same proxy and its requests would
    // otherwise be counted as the pass's own.
    const double requests = static_cast<double>(fakes.proxyRequests().size() + fakes.linkRequests().size());

    // curl fetching every file whole through the same proxy.
    double curlBytes = 0, curlRequests = 0;
    for (const MeshEntry& e : entries) {
        auto r = test::run({"/usr/bin/curl", "-s", "-L", "-o", "/dev/null", "-w", "%{size_download} %{num_redirects}",
                            fakes.address(e.id)});
        long long got = 0, redirects = 0;
        if (r.status != 0 || std::sscanf(r.out.c_str(), "%lld %lld", &got, &redirects) != 2) {
            std::fprintf(stderr, "curl failed on %s: %s\n", e.id.c_str(), r.err.c_str());
            return 1;
        }
        curlBytes += static_cast<double>(got);
        // curl reports the redirects it followed, not its first request, so a file reached through
        // one redirect counts as two requests.
        curlRequests += static_cast<double>(1 + redirects);
    }

    double total = 0;
    std::map<std::string, std::pair<double, int>> perFormat;
    double m4aLinkRequests = 0;
    for (int i = 0; i < files; ++i) {
        total += static_cast<double>(bytes[i]);
        auto& [sum, count] = perFormat[templates[i % 3].extension];
        sum += static_cast<double>(bytes[i]);
        ++count;
        // Keeps the worst M4A file instead of an average, so one file that needs more requests
        // than the others shows in the figure.
        if (i % 3 == 2) m4aLinkRequests = std::max(m4aLinkRequests, static_cast<double>(linkRequests[i]));
    }
    const double perFile = total / files;
    const double curlPerFile = curlBytes / files;
    std::printf("bytes_per_file %.0f bytes\n", perFile);
    std::printf("curl_bytes_per_file %.0f bytes (target: at least 20 times bytes_per_file; %.1fx here)\n", curlPerFile,
                curlPerFile / perFile);
    for (int t : {0, 1}) {
        const auto& [sum, count] = perFormat[templates[t].extension];
        std::printf("%s_bytes_per_file %.0f bytes (limit 65536 plus %lld of tag blocks = %lld)\n",
                    templates[t].extension.c_str(), sum / count, static_cast<long long>(templates[t].tagBlocks),
                    static_cast<long long>(65536 + templates[t].tagBlocks));
    }
    std::printf("m4a_bytes_per_file %.0f bytes (moov at the end of a %zu-byte file)\n",
                perFormat["m4a"].first / perFormat["m4a"].second, templates[2].bytes.size());
    std::printf("requests_per_file %.2f requests (curl: %.2f)\n", requests / files, curlRequests / files);
    std::printf("m4a_requests_after_redirect %.0f requests (most of any M4A file; limit 3)\n", m4aLinkRequests);
    // The rate covers the whole wait above: 200 files in 8 seconds would be exactly 25 files a
    // second.
    std::printf("files_per_s %.1f files/s (4 workers, %.0f ms per answer; limit 25)\n", files / seconds,
                latency * 1000);
    return 0;
}
