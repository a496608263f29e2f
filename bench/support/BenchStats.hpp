#pragma once
// Small statistics the benchmarks share: medians, percentiles and elapsed time.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace orlen::bench {

inline double elapsedMs(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The value at fraction `q` (0..1) of the sorted samples; 0 for none.
inline double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size()));
    return v[std::min(i, v.size() - 1)];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

}  // namespace orlen::bench
