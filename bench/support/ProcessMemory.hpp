#pragma once
// What the memory benchmarks read of /proc: a process's parent, whether one
// process descends from another, and a process's proportional set.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace orlen::bench {

// The parent of a process; 0 when it is gone.
inline int parentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent);
    return parent;
}

// Whether `pid` is `ancestor` or runs under it (within 16 generations).
inline bool descends(int pid, int ancestor) {
    for (int p = pid, hops = 0; p > 1 && hops < 16; p = parentOf(p), ++hops)
        if (p == ancestor) return true;
    return false;
}

// Proportional set size of a process in kilobytes (shared pages split among their users).
inline long pss(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    return 0;
}

}  // namespace orlen::bench
