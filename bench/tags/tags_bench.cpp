// The tag reader's costs.
//   bench_tags FILE...              the tags of each file, with the reads and bytes it took
//   bench_tags --compare FILE...    the corpus beside TagLib: bytes, reads and CPU time per file
//   bench_tags --http BASE FILE...  the same files through a range server at BASE: requests
//                                   per kind of file and the time of 100 MP3 reads in a row
// Files are read through pread (locally) or one HTTP range request per read, each
// wrapped as TagReader::read wraps a caller's source.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MediaTags/BufferedByteSource.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "MediaTags/TagLibPeer.hpp"
#include "Platform/HttpClient.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// Counts what the wrapper asks of the file: reads and the bytes they return.
class CountedSource : public ByteSource {
public:
    // Counts calls of read, not system calls: several preads inside one call add one, and a call
    // answered with no bytes adds one too.
    std::int64_t reads = 0;
    std::int64_t bytes = 0;

protected:
    // Each return of a subclass's read passes through here, so the two counters stay in step. A
    // read that throws is not counted.
    Bytes counted(Bytes b) {
        ++reads;
        bytes += static_cast<std::int64_t>(b.size());
        return b;
    }
};

class FileSource final : public CountedSource {
public:
    // When open fails the constructor throws, so the destructor does not run and close never sees
    // the bad descriptor. The seek to the end moves the file position, which does not matter
    // because pread takes its own offset.
    explicit FileSource(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
        size_ = static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_END));
    }
    ~FileSource() override { ::close(fd_); }
    std::int64_t size() override { return size_; }
    bool local() const override { return true; }
    Bytes read(std::int64_t offset, std::int64_t length) override {
        if (offset < 0 || length < 1) return counted({});
        // Cuts the request to what the file holds: with 100 bytes, offset 90 and length 20 give
        // 10, and offset 120 gives 0 rather than a negative size.
        Bytes out(static_cast<std::size_t>(std::min<std::int64_t>(length, std::max<std::int64_t>(0, size() - offset))));
        std::size_t got = 0;
        while (got < out.size()) {
            // pread may return fewer bytes than asked, so the loop continues from where it
            // stopped; end of file or an error ends it.
            const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, offset + static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Drops the zeroed tail that was never filled, so that the count and the caller see only
        // bytes really read.
        out.resize(got);
        return counted(std::move(out));
    }

private:
    int fd_;
    std::int64_t size_;
};

// One GET with a Range header per read; the size is known beforehand, as a
// share's listing gives it.
class HttpSource final : public CountedSource {
public:
    // Holds the client by reference, so the client must outlive the source. The size is taken as
    // given and bounds each range.
    HttpSource(HttpClient& client, std::string url, std::int64_t size) : client_(client), url_(std::move(url)), size_(size) {}
    std::int64_t size() override { return size_; }
    Bytes read(std::int64_t offset, std::int64_t length) override {
        if (offset < 0 || length < 1 || offset >= size_) return counted({});
        // The end of an HTTP range is inclusive: offset 0 and length 10 ask for bytes=0-9, and for
        // a file of 5 bytes the same call asks for 0-4.
        const std::int64_t last = std::min(size_, offset + length) - 1;
        HttpClient::Request request{.url = url_,
                                    .headers = {{"Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(last)}},
                                    .maxBody = static_cast<std::size_t>(TagReader::maxFetch) + 1,
                                    .direct = true};
        const auto response = client_.get(request);
        // Any other status becomes an exception, which readTags turns into the file's error text;
        // the bare loop in overHttp catches it itself.
        if (response.status != 206 && response.status != 200)
            throw std::runtime_error("range request answered " + std::to_string(response.status));
        return counted(toBytes(response.body));
    }

private:
    HttpClient& client_;
    std::string url_;
    std::int64_t size_;
};

// Processor time of the calling thread only, so waiting and other threads' work are left out. The
// start point has no meaning: subtract two readings. 2 s and 500,000 ns give 2,000,500.
double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// extension() keeps its dot, which substr(1) removes: ".mp3" becomes "mp3". Callers evaluate this
// outside the try block of readTags, so an unknown extension ends the run instead of being noted
// as one file's error.
TagFormat formatOf(const fs::path& path) {
    const auto format = TagFormat::forExtension(path.extension().string().substr(1));
    if (!format) throw std::runtime_error("no tag format for " + path.string());
    return *format;
}

// Has three states: tags set, error set, or neither, which means that the reader did not recognise
// the file as its format. Both are never set together.
struct Reading {
    std::optional<AudioTags> tags;
    std::optional<std::string> error;
};

// Builds a new buffer for each call, so nothing fetched for one file or pass serves the next. The
// counters sit on the inner source and therefore show what the buffer asked for, not what the
// parser asked of the buffer.
Reading readTags(CountedSource& source, TagFormat format) {
    BufferedByteSource buffered(source, TagReader::headWindowFor(source), TagReader::fileBudget);
    try {
        return {TagReader::read(buffered, format), std::nullopt};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

// The quotes keep an empty tag, shown as "", apart from a missing one, shown as a bare dash.
std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "-"; }
std::string show(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : "-"; }

// An unreadable file is reported on its own line and the loop goes on; the result is 0 either way.
int printEach(const std::vector<fs::path>& files) {
    for (const auto& path : files) {
        // A new source for each file starts its counters at zero, so the figures at the end of the
        // line belong to this file alone.
        FileSource source(path);
        const Reading r = readTags(source, formatOf(path));
        std::cout << path.filename().string() << ": ";
        if (r.error) std::cout << "error \"" << *r.error << "\"";
        else if (!r.tags) std::cout << "not a file of its format";
        else
            std::cout << "title " << show(r.tags->title) << " artist " << show(r.tags->artist) << " album "
                      << show(r.tags->album) << " album_artist " << show(r.tags->albumArtist) << " track "
                      << show(r.tags->track) << "/" << show(r.tags->trackTotal) << " disc " << show(r.tags->disc)
                      << " year " << show(r.tags->year) << " artwork "
                      << (r.tags->artwork ? std::to_string(r.tags->artwork->size()) + " bytes " + *r.tags->artworkMIME
                                          : std::string("-"));
        std::cout << " requests " << source.reads << " bytes " << source.bytes << "\n";
    }
    return 0;
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty; seven values give
// index 3, and an even count gives the upper of the middle two.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Works in two stages: one pass compares the tags and adds up reads and bytes, then separate
// passes measure processor time. The list must not be empty, since its size is the divisor; main
// sees to that.
int compare(const std::vector<fs::path>& files) {
    const auto n = static_cast<double>(files.size());
    std::int64_t ourReads = 0, ourBytes = 0, peerReads = 0, peerBytes = 0;
    int disagree = 0;
    for (const auto& path : files) {
        FileSource source(path);
        const Reading ours = readTags(source, formatOf(path));
        ourReads += source.reads;
        ourBytes += source.bytes;
        const tagtest::PeerReading peer = tagtest::readWithTagLib(path, formatOf(path));
        peerReads += peer.reads;
        peerBytes += peer.bytes;
        // A file our reader gets no tags from counts as differing, whatever TagLib found in it.
        if (!ours.tags || !(*ours.tags == peer.tags)) {
            ++disagree;
            std::cerr << "differs from TagLib: " << path.filename().string() << "\n";
        }
    }
    // CPU time of this thread per pass over the corpus (reading included:
    // the files are in the page cache after the first pass); the median of
    // seven passes after one.
    std::vector<double> ourPasses, peerPasses;
    // Both readers run in every pass, so slow changes in the machine's speed affect them alike.
    // Each opens its files anew, which makes opening part of both times.
    for (int pass = 0; pass < 8; ++pass) {
        double start = threadCpuMicros();
        for (const auto& path : files) {
            FileSource source(path);
            (void)readTags(source, formatOf(path));
        }
        const double ours = threadCpuMicros() - start;
        start = threadCpuMicros();
        for (const auto& path : files) (void)tagtest::readWithTagLib(path, formatOf(path));
        const double peer = threadCpuMicros() - start;
        if (pass > 0) {
            ourPasses.push_back(ours / n);
            peerPasses.push_back(peer / n);
        }
    }
    std::printf("files %zu files\n", files.size());
    std::printf("files_differing_from_taglib %d files\n", disagree);
    std::printf("bytes_per_file %.0f bytes\n", static_cast<double>(ourBytes) / n);
    std::printf("peer_taglib_bytes_per_file %.0f bytes\n", static_cast<double>(peerBytes) / n);
    std::printf("bytes_over_taglib %.2f x\n", static_cast<double>(ourBytes) / static_cast<double>(peerBytes));
    // The limit is only printed beside the figure. The return value depends on the differing files
    // alone.
    std::printf("limit_bytes_over_taglib 1 x\n");
    std::printf("reads_per_file %.2f reads\n", static_cast<double>(ourReads) / n);
    std::printf("peer_taglib_reads_per_file %.2f reads\n", static_cast<double>(peerReads) / n);
    std::printf("parse_us_per_file %.1f us\n", median(ourPasses));
    std::printf("peer_taglib_parse_us_per_file %.1f us\n", median(peerPasses));
    return disagree == 0 ? 0 : 1;
}

// Where a file's tags end, read locally: what decides whether the head holds them.
std::string kindOf(const fs::path& path) {
    FileSource file(path);
    const Bytes head = file.read(0, 16);
    const auto format = formatOf(path);
    if (format == TagFormat::id3) {
        // An ID3v2 header is 10 bytes, and the size in its bytes 6 to 9 leaves the header out,
        // hence the added 10. Each size byte carries 7 bits: 00 00 02 01 is 2 * 128 + 1 = 257, so
        // the tag ends at 267.
        const std::int64_t end = 10 + TagReader::syncsafe(head, 6);
        return end <= TagReader::headWindow ? "mp3_tag_in_head" : "mp3_tag_beyond_head";
    }
    if (format == TagFormat::flac) {
        // Starts after the 4-byte "fLaC" mark. Each block has a 4-byte header, whose last three
        // bytes give the length of the data after it: a first block of 34 bytes moves pos from 4
        // to 42.
        std::int64_t pos = 4;
        for (;;) {
            const Bytes h = file.read(pos, 4);
            if (h.size() < 4) break;
            pos += 4 + TagReader::be24(h, 1);
            // The top bit of the first byte marks the last metadata block. It is tested after pos
            // has moved on, so that pos is the end of that block, not its start.
            if (h[0] & 0x80) break;
        }
        return pos <= TagReader::headWindow ? "flac_metadata_in_head" : "flac_metadata_beyond_head";
    }
    std::int64_t pos = 0;
    // Walks the top-level MP4 atoms, whose 8-byte header holds a size and a four-letter type. The
    // cap of 64 steps also ends the walk when a size of 0 leaves pos where it is.
    for (int i = 0; i < 64; ++i) {
        const Bytes h = file.read(pos, 8);
        if (h.size() < 8) break;
        // Here the start of moov decides, not its end as for the other formats: "at_end" means
        // that it begins beyond the head window.
        if (TagReader::ascii(h, 4, 4) == "moov") return pos > TagReader::headWindow ? "m4a_moov_at_end" : "m4a_moov_in_head";
        // The atom's size includes its own header, so nothing is added: an atom of 32 bytes at 0
        // puts the next one at 32.
        pos += TagReader::be32(h, 0);
    }
    return "m4a_other";
}

// The files must exist locally as well as on the server: size and kind come from the local copy,
// and the URL is BASE plus the bare file name, without its folder.
int overHttp(const std::string& base, const std::vector<fs::path>& files) {
    HttpClient client;
    std::map<std::string, std::vector<std::int64_t>> requests;
    std::vector<fs::path> headMp3s;
    // Shared by the pass over the files and both loops of 100 below; a single failure in any of
    // them makes the return value 1.
    int failed = 0;
    for (const auto& path : files) {
        HttpSource source(client, base + "/" + path.filename().string(), static_cast<std::int64_t>(fs::file_size(path)));
        const Reading r = readTags(source, formatOf(path));
        if (!r.tags) ++failed;
        const std::string kind = kindOf(path);
        // Requests are recorded even when the file gave no tags. A kind gets its entry together
        // with its first count, so the maximum and the division below never meet an empty list.
        requests[kind].push_back(source.reads);
        if (kind == "mp3_tag_in_head") headMp3s.push_back(path);
    }
    for (const auto& [kind, counts] : requests) {
        std::printf("http_requests_%s_max %lld requests\n", kind.c_str(),
                    static_cast<long long>(*std::max_element(counts.begin(), counts.end())));
        std::printf("http_requests_%s_per_file %.2f requests (%zu files)\n", kind.c_str(),
                    static_cast<double>(std::accumulate(counts.begin(), counts.end(), std::int64_t{0})) /
                        static_cast<double>(counts.size()),
                    counts.size());
    }
    std::printf("limit_http_requests_mp3_tag_in_head 1 requests\n");
    std::printf("limit_http_requests_flac_metadata_in_head 1 requests\n");
    std::printf("limit_http_requests_m4a_moov_at_end 3 requests\n");
    if (!headMp3s.empty()) {
        // 100 reads of MP3s whose tag lies in the head, one after another.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            // Starts over when there are fewer than 100 such files: with 30, read 30 takes the
            // first file again, through a new source and buffer.
            const fs::path& path = headMp3s[static_cast<std::size_t>(i) % headMp3s.size()];
            HttpSource source(client, base + "/" + path.filename().string(), static_cast<std::int64_t>(fs::file_size(path)));
            if (!readTags(source, TagFormat::id3).tags) ++failed;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("http_100_mp3_sequential %.0f ms\n", ms);
        // Allows 55 ms for each read, 5500 ms in all.
        std::printf("limit_http_100_mp3_sequential %d ms\n", 100 * 55);
        // The floor under it on this machine now: 100 bare 10-byte range
        // requests through the same client and server.
        const auto bare = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            const fs::path& path = headMp3s[static_cast<std::size_t>(i) % headMp3s.size()];
            HttpSource source(client, base + "/" + path.filename().string(), static_cast<std::int64_t>(fs::file_size(path)));
            // These reads bypass readTags, so a refused request has to be caught here or it would
            // end the run.
            try {
                (void)source.read(0, 10);
            } catch (const std::exception&) {
                ++failed;
            }
        }
        std::printf("http_100_bare_requests %.0f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bare).count());
    }
    std::printf("http_files_unread %d files\n", failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string mode, base;
    if (!args.empty() && args[0] == "--compare") {
        mode = "compare";
        args.erase(args.begin());
    } else if (args.size() >= 2 && args[0] == "--http") {
        mode = "http";
        // Copied before the erase below removes the argument it comes from.
        base = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // Checked after the mode's own arguments are gone, so "--compare" with no file also ends here,
    // before compare could divide by zero files.
    if (args.empty()) {
        std::cerr << "usage: bench_tags [--compare | --http BASE] FILE...\n";
        return 2;
    }
    const std::vector<fs::path> files(args.begin(), args.end());
    if (mode == "compare") return compare(files);
    if (mode == "http") return overHttp(base, files);
    return printEach(files);
}
