/*
 * Tries all eight combinations of the three flags, so no case of the rule is left out.
 */
#include "ChannelKeysSelftest/TileKeyDeliverySelftest.hpp"

namespace orlen {

std::vector<std::string> TileKeyDeliverySelftest::selftest() {
    std::vector<std::string> failures;
    for (int bits = 0; bits < 8; ++bits) {
        bool key = bits & 1, tile = bits & 2, focus = bits & 4;
        bool want = key && tile && !focus;
        // Inside this branch the answer differs from the wanted one, so the text prints the
        // opposite of want.
        if (shouldDeliver(key, tile, focus) != want)
            failures.push_back("tile delivery with key=" + std::to_string(key) + " tile=" + std::to_string(tile) +
                               " focus=" + std::to_string(focus) + " answered " + (want ? "false" : "true"));
    }
    return failures;
}

}  // namespace orlen
