// The sweep's label rules per label, over 10,000 labels as channel pages
// show them (titles, controls, prices, navigation), beside the plain
// substring search of the same phrase lists that the rules cannot be faster
// than.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/BenchStats.hpp"
#include "ChannelKeys/SweepSafety.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Draws 10,000 labels with replacement from the 29 seeds. The generator's seed is fixed, so with
// one standard library each run times the same labels in the same order.
std::vector<std::string> pageLabels() {
    const std::vector<std::string> seeds = {
        "Play", "Resume", "Continue Watching Episode 16 of Re:ZERO", "Stranger Things", "My List", "Home",
        "Rent HD $3.99", "Buy $14.99", "Watch now for 4,99 €", "Start your 7-day free trial", "Episodes",
        "Add to Watchlist", "The Boys", "Watch with Prime", "Watch with Paramount+", "Season 4", "Trailer",
        "Categories", "Live TV", "Remove from My Stuff", "Sign out", "Reacher", "Watch Episode 1", "1917",
        "Because you watched Fallout", "New Releases", "Top 10 in the UK Today", "Continue", "No thanks"};
    std::mt19937 random(7);
    // Both bounds are inclusive, hence size() - 1: with 29 seeds the draw is 0 to 28.
    std::uniform_int_distribution<std::size_t> pick(0, seeds.size() - 1);
    std::vector<std::string> labels;
    labels.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) labels.push_back(seeds[pick(random)]);
    return labels;
}

}  // namespace

int main() {
    using namespace orlen;
    const auto labels = pageLabels();
    std::vector<std::string> phrases;
    for (const auto* list : {&SweepSafety::moneyPhrases(), &SweepSafety::accountPhrases(),
                             &SweepSafety::libraryPrefixes(), &SweepSafety::previewWords(),
                             &SweepSafety::navigationTiles()})
        phrases.insert(phrases.end(), list->begin(), list->end());
    SweepSafety::refuses("warm up");  // builds the tables and the patterns

    std::vector<double> ours, peer;
    // Takes in the results of both timed loops and reaches the output as its parity, so the
    // compiler cannot drop the calls as unused.
    std::size_t sink = 0;
    // Each round times the rules and the peer back to back, so a slow spell of the machine tends
    // to fall on both.
    for (int round = 0; round < 7; ++round) {
        auto start = Clock::now();
        for (const std::string& label : labels)
            sink += SweepSafety::refuses(label) + SweepSafety::isPlayLabel(label) + SweepSafety::isNavigationTile(label);
        // Milliseconds for the whole list become microseconds per label: 30 ms over 10,000 labels
        // is 30 * 1000 / 10000 = 3 us, the printed limit.
        ours.push_back(bench::elapsedMs(start, Clock::now()) * 1000.0 / static_cast<double>(labels.size()));
        start = Clock::now();
        // Every phrase is searched even after a hit, and find compares bytes exactly, with no
        // folding of case.
        for (const std::string& label : labels)
            for (const std::string& phrase : phrases) sink += label.find(phrase) != std::string::npos;
        peer.push_back(bench::elapsedMs(start, Clock::now()) * 1000.0 / static_cast<double>(labels.size()));
    }
    const double mine = bench::median(ours), theirs = bench::median(peer);
    std::printf("label_us %.3f us\n", mine);
    std::printf("limit_label_us 3 us\n");
    std::printf("find_us %.3f us\n", theirs);
    std::printf("label_over_find %.2f x\n", mine / theirs);
    std::printf("# %zu\n", sink % 2);
    return 0;
}
