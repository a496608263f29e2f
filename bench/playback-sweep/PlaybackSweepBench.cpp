// The playback sweep's own cost on imitation sites, run by bench/playback-sweep/run
// inside a namespace of its own (loopback and a veth pair, nothing leaves):
// ten catalogue channels whose pages offer no title, so each channel's road
// is the opening wait alone and whatever the sweep spends beyond it
// (opening the page, its readings and the census) is its overhead; the
// program's memory (its process tree's PSS) sampled all along.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PlaybackVerify/PlaybackSweepRun.hpp"
#include "support/SweepSites.hpp"

namespace {

using namespace orlen;
namespace fs = std::filesystem;

struct Site {
    const char* id;
    const char* host;
};
// Ten video channels of the catalogue and the hosts their pages open on.
constexpr Site sites[] = {{"netflix", "www.netflix.com"},      {"disneyplus", "www.disneyplus.com"},
                          {"hbomax", "play.hbomax.com"},       {"paramountplus", "www.paramountplus.com"},
                          {"peacock", "www.peacocktv.com"},    {"crunchyroll", "www.crunchyroll.com"},
                          {"primevideo", "www.amazon.com"},    {"appletv", "tv.apple.com"},
                          {"youtube", "www.youtube.com"},      {"tubi", "tubitv.com"}};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The processes below `root` (itself included), from /proc.
std::vector<int> tree(int root) {
    std::map<int, std::vector<int>> children;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const int pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
            std::string stat;
            std::getline(in, stat);
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            std::string state;
            int ppid = 0;
            rest >> state >> ppid;
            children[ppid].push_back(pid);
        }
        closedir(d);
    }
    std::vector<int> out{root};
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int c : children[out[i]]) out.push_back(c);
    return out;
}

// The PSS of `pid` in kB (0 when it is gone), and whether it is a web page's process.
long pssKB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("Pss:")) return std::atol(line.c_str() + 4);
    return 0;
}
bool isWebPage(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string comm;
    std::getline(in, comm);
    return comm.starts_with("WebKitWebProces");
}

}  // namespace

int main() {
    const auto scratch = fs::temp_directory_path() / ("orlen-bench-sweep-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::vector<std::string> hosts;
    std::string ids;
    for (const Site& s : sites) {
        hosts.push_back(s.host);
        ids += (ids.empty() ? "" : ",") + std::string(s.id);
    }
    double overheadMedian = -1, overheadMax = -1, peakMB = 0;
    std::string worst;
    int pagesAtPeak = 0;
    std::size_t measured = 0;
    std::string failure;
    try {
        test::ImitationSites imitation(scratch / "sites", ORLEN_BENCH_SITES, scratch / "no-film", hosts, "shelf.html");
        test::SweepInstance run(scratch / "instance", {{"ORLEN_VERIFY_PLAYBACK", ids},
                                                       {"SWEEP_NO_TV", "1"},
                                                       {"ORLEN_VERIFY_MAXLIFE", "420"}});
        std::map<std::string, double> seen;  // line start to when it was first read
        std::size_t read = 0;
        const double deadline = now() + 400;
        while (now() < deadline && run.pid() > 0) {
            const auto lines = run.lines();
            for (; read < lines.size(); ++read) seen.emplace(lines[read], now());
            if (std::ranges::find(lines, std::string("sweep ends")) != lines.end()) break;
            long kb = 0;
            int pages = 0;
            for (int pid : tree(run.pid())) {
                kb += pssKB(pid);
                pages += isWebPage(pid) ? 1 : 0;
            }
            if (kb / 1024.0 > peakMB) {
                peakMB = kb / 1024.0;
                pagesAtPeak = pages;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        // Each channel from the line before its verdict to its verdict, less
        // the fixed waits of a road that presses nothing: the opening wait,
        // and the start page's when the channel has one of its own.
        std::vector<double> overheads;
        std::optional<double> from;
        std::map<double, std::string> byOverhead;
        for (const auto& [line, at] : seen)
            if (line.starts_with("sweep begins:")) from = at;
        std::vector<std::pair<double, std::string>> verdicts;
        for (const auto& [line, at] : seen)
            for (const Site& s : sites)
                if (line.starts_with(std::string(s.id) + ": NOT MEASURED after ")) verdicts.emplace_back(at, line);
        std::ranges::sort(verdicts);
        for (const auto& [at, line] : verdicts) {
            const std::string id = line.substr(0, line.find(':'));
            double fixed = Playback::PlaybackSweepRun::afterOpen;
            for (const auto& [other, when] : seen)
                if (other.starts_with(id + ": starting at ")) fixed += Playback::PlaybackSweepRun::afterStartPage;
            if (from) {
                overheads.push_back(at - *from - fixed);
                byOverhead[overheads.back()] = id;
            }
            from = at;
        }
        measured = overheads.size();
        if (measured != std::size(sites)) failure = run.errors();
        if (!overheads.empty()) {
            std::ranges::sort(overheads);
            overheadMedian = overheads[overheads.size() / 2];
            overheadMax = overheads.back();
            worst = byOverhead.rbegin()->second;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (measured == 0) {
        std::printf("overhead_s NOT MEASURED: no channel of the sweep ended on the imitation sites (%s); limit 2 s\n",
                    failure.substr(0, 200).c_str());
    } else {
        std::printf("overhead_s %.2f s (median of %zu channels beyond the fixed waits; limit 2 s; worst %.2f s, %s)\n",
                    overheadMedian, measured, overheadMax, worst.c_str());
    }
    if (peakMB <= 0) {
        std::printf("peak_pss_mb NOT MEASURED: the program's processes could not be read\n");
    } else {
        std::printf("peak_pss_mb %.0f MB (over ten channels; pool_limit_mb %d MB = capacity %d x 64 + 100, the capacity "
                    "taken as the channel web processes alive at the peak)\n",
                    peakMB, pagesAtPeak * 64 + 100, pagesAtPeak);
    }
    if (!failure.empty() && measured != std::size(sites)) std::fprintf(stderr, "%s\n", failure.c_str());
    return 0;
}
