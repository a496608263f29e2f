#pragma once
// The peer of the JSON readers' benchmarks: jq reading the same reply from a
// file, timed in the same run.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/BenchStats.hpp"

namespace orlen::bench {

// Writes `reply` to `<folder>/<name>` and gives its path.
inline std::string writeReplyFile(const std::string& folder, const std::string& name, const std::string& reply) {
    const std::string file = folder + "/" + name;
    std::ofstream(file, std::ios::binary) << reply;
    return file;
}

// The median of `runs` runs of `jq . <file> >/dev/null`, process start
// included; none when jq fails.
inline std::optional<double> jqMedianMs(const std::string& file, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(("jq . '" + file + "' >/dev/null").c_str()) != 0) return std::nullopt;
        times.push_back(elapsedMs(start, std::chrono::steady_clock::now()));
    }
    return median(times);
}

}  // namespace orlen::bench
