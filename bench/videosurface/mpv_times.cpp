// bench_mpv_times RUNS -- MPV ARGS...: runs mpv (with --msg-time -v among its
// arguments) RUNS times and prints the median time from its "[file] Opening"
// line to its "first video frame after restart shown" line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/BenchStats.hpp"

static double stamp(const std::string& line) {
    auto open = line.find('[');
    return open == std::string::npos ? -1 : std::atof(line.c_str() + open + 1);
}

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) return 2;
    int runs = std::atoi(argv[1]);
    std::string command;
    for (int i = 3; i < argc; ++i) command += std::string("'") + argv[i] + "' ";
    command += "2>&1";
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        FILE* out = popen(command.c_str(), "r");
        if (!out) return 1;
        char buffer[8192];
        double opening = -1, shown = -1;
        while (std::fgets(buffer, sizeof buffer, out)) {
            std::string line(buffer);
            if (opening < 0 && line.find("[file] Opening") != std::string::npos) opening = stamp(line);
            if (shown < 0 && line.find("first video frame after restart shown") != std::string::npos) shown = stamp(line);
        }
        pclose(out);
        if (opening < 0 || shown < 0) {
            std::fprintf(stderr, "mpv gave no opening or first-frame line\n");
            return 1;
        }
        times.push_back((shown - opening) * 1000);
    }
    std::printf("peer_mpv_opening_to_first_frame_720p30 %.1f ms\n", orlen::bench::median(times));
    return 0;
}
