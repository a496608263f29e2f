#pragma once
// A published update as the update benchmarks use it: an install folder of
// incompressible files (`files` of them, `total` bytes in all) with its
// program and identity, and the shell steps that pack and check it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "QXUSwap/BundleIdentity.hpp"
#include "support/FileBytes.hpp"

namespace orlen::bench {

inline void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The shortest of `rounds` runs of `work` (given the round's number), in seconds.
inline double bestSeconds(int rounds, const std::function<void(int)>& work) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        work(i);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline void layUpdateTree(const std::filesystem::path& bundle, int files, std::size_t total,
                          const std::string& version = "1.4.0", const std::string& build = "57") {
    std::mt19937_64 random(7);
    const std::size_t each = total / files;
    std::string bytes(each, '\0');
    for (int i = 0; i < files; ++i) {
        for (std::size_t j = 0; j + 8 <= bytes.size(); j += 8) {
            auto v = random();
            std::memcpy(bytes.data() + j, &v, 8);
        }
        orlen::test::writeFile(bundle / ("lib/part" + std::to_string(i / 100)) / ("file" + std::to_string(i)), bytes);
    }
    orlen::test::writeFile(bundle / qx::BundleIdentity::kExecutable, "#!/bin/sh\n", std::filesystem::perms(0755));
    orlen::test::writeFile(bundle / qx::BundleIdentity::kRelativePath,
                           qx::BundleIdentity{"com.marivone.orlen", "Orlen Player", version, build}.json());
}

}  // namespace orlen::bench
