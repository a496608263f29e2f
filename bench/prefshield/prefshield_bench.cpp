// Reads and writes through the preference shield beside the same through an
// unshielded store, on real domain files in a temporary folder. Medians over
// rounds; prints "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Platform/Defaults.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sorts a copy and takes the middle: index 10 of 21 samples. With an even count it is the upper of
// the two middle values, index 2 of 4. At least one sample is needed.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A file-backed domain of 1,000 keys, shielded or not.
std::unique_ptr<Defaults> domain(const fs::path& folder, const std::string& name, bool shielded) {
    auto d = std::make_unique<Defaults>(name, folder, Defaults::Mode::File);
    for (int i = 0; i < 1000; ++i) d->set("key." + std::to_string(i), i);
    // Up to here both kinds of domain are built alike, so a difference in the figures comes from
    // the shield and the changes made under it.
    d->synchronize();
    if (shielded) {
        d->shield(name);
        // Some keys kept and some removed, as a test instance's layer holds.
        for (int i = 0; i < 100; ++i) d->set("key." + std::to_string(i), -i);
        // The shielded domain now has three kinds of key: 0 to 99 negated (key.7 was set to -7),
        // 100 to 149 removed, and 150 to 999 untouched since the shield went on. readMicros passes
        // over all of them.
        for (int i = 100; i < 150; ++i) d->remove("key." + std::to_string(i));
    }
    return d;
}

double readMicros(Defaults& d, int rounds) {
    std::vector<double> samples;
    const int perRound = 20000;
    // The sum gives the reads a visible use, so the compiler cannot drop them; the odd test after
    // the loop is there for the same reason.
    long sink = 0;
    std::vector<std::string> keys;
    // The names are built ahead, so the read figure holds no string building. The write loops do
    // build theirs inside the timing, alike for both kinds.
    for (int i = 0; i < 1000; ++i) keys.push_back("key." + std::to_string(i));
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        // 20,000 reads are 20 passes over the 1,000 keys. value_or covers a key that yields no
        // integer.
        for (int i = 0; i < perRound; ++i) sink += d.integer(keys[i % 1000]).value_or(0);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perRound);
    }
    if (sink == 42) std::puts("");
    return median(samples);
}

double writesMillis(bool shielded, const fs::path& folder, int rounds) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        // Each round gets a new domain, named by round and kind ("writes3s"), so no round meets
        // the values or the file of another. Building and destroying it both fall outside the
        // timing.
        auto d = domain(folder, "writes" + std::to_string(r) + (shielded ? "s" : "u"), shielded);
        auto start = Clock::now();
        // Doubling gives every key except key.0 a value it did not hold: key.7 goes to 14 from 7,
        // or from -7 under the shield.
        for (int i = 0; i < 1000; ++i) d->set("key." + std::to_string(i), i * 2);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(samples);
}

double threadedMillis(bool shielded, const fs::path& folder, int rounds) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        auto d = domain(folder, "race" + std::to_string(r) + (shielded ? "s" : "u"), shielded);
        auto start = Clock::now();
        std::vector<std::thread> threads;
        // Eight threads with 50 writes each make the 400 of the figure. Every thread has its own
        // key names, so they compete for the store and not for a key. Starting the threads is part
        // of the time.
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&d, t] {
                for (int j = 0; j < 50; ++j) d->set("race." + std::to_string(t) + "." + std::to_string(j), j);
            });
        // Joining comes before the sample is taken, so all writes are counted, and before d is
        // destroyed, since the threads hold a reference to it.
        for (auto& th : threads) th.join();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    fs::path folder = fs::temp_directory_path() / ("orlen-bench-prefshield-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        // The inner block destroys both stores before their folder is removed.
        auto plain = domain(folder, "read-plain", false);
        auto shielded = domain(folder, "read-shielded", true);
        std::printf("prefshield_read_unshielded %.3f us\n", readMicros(*plain, rounds));
        std::printf("prefshield_read_shielded %.3f us\n", readMicros(*shielded, rounds));
        std::printf("prefshield_1000_writes_unshielded %.2f ms\n", writesMillis(false, folder, std::min(rounds, 7)));
        std::printf("prefshield_1000_writes_shielded %.2f ms\n", writesMillis(true, folder, std::min(rounds, 7)));
        std::printf("prefshield_400_writes_8_threads_unshielded %.2f ms\n",
                    threadedMillis(false, folder, std::min(rounds, 7)));
        std::printf("prefshield_400_writes_8_threads_shielded %.2f ms\n",
                    threadedMillis(true, folder, std::min(rounds, 7)));
    }
    std::error_code ec;
    // With the error code a failed removal does not throw, and the figures already printed still
    // end in exit code 0.
    fs::remove_all(folder, ec);
    return 0;
}
