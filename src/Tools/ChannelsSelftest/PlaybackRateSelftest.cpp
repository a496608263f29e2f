/*
 * Checks the text displayText gives for ten playback rates and returns one message per mismatch.
 */
#include "ChannelsSelftest/PlaybackRateSelftest.hpp"

#include <cmath>

namespace orlen {

std::vector<std::string> PlaybackRateSelftest::selftest() {
    struct Row {
        double rate;
        const char* want;
    };
    // Tenths such as 2.5 show one decimal, but 0.1 is expected as 0.10x; NaN falls back to 1x.
    static const Row rows[] = {{1.0, "1x"},     {2.0, "2x"},   {1.5, "1.5x"}, {0.5, "0.5x"},  {1.25, "1.25x"},
                               {0.75, "0.75x"}, {16.0, "16x"}, {2.5, "2.5x"}, {0.1, "0.10x"}, {NAN, "1x"}};
    std::vector<std::string> failures;
    for (const auto& r : rows)
        if (displayText(r.rate) != r.want)
            failures.push_back("rate text of " + std::to_string(r.rate) + ": " + displayText(r.rate) + ", want " +
                               r.want);
    return failures;
}

}  // namespace orlen
