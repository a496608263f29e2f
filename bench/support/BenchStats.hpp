#pragma once
// Small statistics the benchmarks share: medians, percentiles and elapsed time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <numeric>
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

// The mean of the samples and the half width of its 95 % interval (Student's
// t, rounded up between the tabulated counts, 1.96 beyond 120 samples; zero
// width for fewer than two samples).
struct MeanInterval {
    double mean = 0;
    double half = 0;
};

inline MeanInterval meanInterval(const std::vector<double>& v) {
    if (v.empty()) return {};
    const double n = static_cast<double>(v.size());
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / n;
    if (v.size() < 2) return {mean, 0};
    double squares = 0;
    for (double x : v) squares += (x - mean) * (x - mean);
    static constexpr double t[] = {12.71, 4.30, 3.18, 2.78, 2.57, 2.45, 2.36, 2.31, 2.26, 2.23};
    const std::size_t df = v.size() - 1;
    const double quantile = df <= 10   ? t[df - 1]
                            : df <= 20  ? 2.20
                            : df <= 30  ? 2.08
                            : df <= 60  ? 2.04
                            : df <= 120 ? 2.00
                                        : 1.96;
    return {mean, quantile * std::sqrt(squares / (n - 1)) / std::sqrt(n)};
}

}  // namespace orlen::bench
