// ChannelPresence::visible with the 34 built-ins and 50 user sites, the
// preferences already in memory (no file read): the median time of one call
// over many rounds. Beside it, in the same run, the floor of any answer of
// that size: copying a list of the 84 channels. Prints "<figure> <value> us".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/CustomChannels.hpp"

using namespace orlen;

namespace {
template <class F>
double medianMicros(int rounds, int perRound, F&& f) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i) f();
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                          perRound);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const int perRound = 2000;
    // A memory domain over a folder that holds no file: nothing is read or written.
    Defaults prefs("bench", std::filesystem::temp_directory_path() / "orlen-bench-presence-none", Defaults::Mode::Memory);
    for (int i = 0; i < 50; ++i) {
        std::string name = "site" + std::to_string(i);
        std::optional<std::string> parent;
        if (i % 10 == 0) parent = "disneyplus";
        if (i % 10 == 1) parent = "marvel";
        CustomChannels::add(name, *CustomChannels::normalize(name + ".example/watch"), 0x2C2C2E, parent, prefs);
    }
    ChannelPresence presence(prefs, {}, ChannelPresence::LiveSetup{{}, Clock::system()});
    presence.show("udio");
    presence.hide("netflix");
    presence.move("tubi", "disneyplus");
    if (presence.ordered().size() != 84) {
        std::fprintf(stderr, "bench_presence: expected 84 channels, got %zu\n", presence.ordered().size());
        return 2;
    }
    size_t sink = 0;
    double visible = medianMicros(rounds, perRound, [&] { sink += presence.visible().size(); });
    std::vector<Channel> all = presence.channels();
    double copy = medianMicros(rounds, perRound, [&] {
        std::vector<Channel> c = all;
        sink += c.size();
    });
    std::printf("presence_visible_84 %.2f us\n", visible);
    std::printf("peer_copy_84_channels %.2f us\n", copy);
    return sink == 0 ? 1 : 0;
}
