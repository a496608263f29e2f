// The rclone listing's reading: a 10,000-entry "lsjson" output (paths of
// the usual depth, some non-media files) read into index rows, timed beside
// jq reading the same file, and the memory the reading adds measured in a
// fresh process that holds only the output.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Dropbox/RcloneCommand.hpp"
#include "support/BenchStats.hpp"
#include "support/JsonPeer.hpp"

namespace {

std::string listing(int entries) {
    std::string out = "[\n";
    const char* exts[] = {"mkv", "mp4", "FLAC", "mp3", "txt"};
    for (int i = 0; i < entries; ++i) {
        char line[320];
        std::snprintf(line, sizeof line,
                      "{\"Path\":\"Series %d/Season %d/Show Name %d.S%02dE%02d.1080p.WEB-DL.%s\",\"Name\":\"Show Name "
                      "%d.%s\",\"Size\":%lld,\"MimeType\":\"video/x-matroska\",\"ModTime\":\"2024-03-01T10:00:00.000Z\","
                      "\"IsDir\":false}%s\n",
                      i / 100, i / 10 % 10, i, i / 10 % 10, i % 10, exts[i % 5], i, exts[i % 5],
                      1000000LL + i, i + 1 < entries ? "," : "");
        out += line;
    }
    return out + "]\n";
}

long statusKilobytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
    return 0;
}

// The file's text as RcloneCommand::run hands an output over: with the
// reader's room after it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    out.reserve(out.size() + orlen::RcloneCommand::readerPadding);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orlen;
    if (argc == 3 && std::string(argv[1]) == "memory") {
        // A fresh process holding the output: the peak it reaches while reading.
        auto text = readFile(argv[2]);
        long before = statusKilobytes("VmRSS:");
        auto rows = RcloneCommand::rows("Videos", text);
        long peak = statusKilobytes("VmHWM:");
        std::printf("%.2f %zu\n", static_cast<double>(peak - before) / 1024.0, rows ? rows->size() : 0);
        return rows ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_dropbox_rclone WORK_FOLDER\n");
        return 2;
    }
    const std::string work = argv[1];
    auto text = listing(10'000);
    text.reserve(text.size() + RcloneCommand::readerPadding);
    auto file = bench::writeReplyFile(work, "lsjson.json", text);
    std::vector<double> times;
    std::size_t count = 0;
    for (int i = 0; i < 15; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto rows = RcloneCommand::rows("Videos", text);
        times.push_back(bench::elapsedMs(start, std::chrono::steady_clock::now()));
        count = rows ? rows->size() : 0;
    }
    double parse = bench::median(times);
    auto jq = bench::jqMedianMs(file, 15);
    std::printf("parse_10k_ms %.2f ms (rows %zu; at most 50 and at most 2 x jq_ms)\n", parse, count);
    if (jq)
        std::printf("jq_ms %.2f ms (peer; parse/jq %.2f, at most 2)\n", *jq, parse / *jq);
    else
        std::printf("jq_ms NOT MEASURED (jq is not installed or failed)\n");
    std::string command = std::string("'") + argv[0] + "' memory '" + file + "'";
    FILE* child = ::popen(command.c_str(), "r");
    double rss = -1;
    std::size_t rows = 0;
    if (child) {
        if (std::fscanf(child, "%lf %zu", &rss, &rows) != 2) rss = -1;
        ::pclose(child);
    }
    if (rss >= 0)
        std::printf("rss_mb %.2f MB (the reading's growth in a fresh process; at most 4)\n", rss);
    else
        std::printf("rss_mb NOT MEASURED (the measuring process failed)\n");
    return 0;
}
