#pragma once
// The self-test of the Quick Player's key map: the fixed chords and what each
// must mean, one failure line each.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/QuickKeyMap.hpp"

namespace orlen {

struct QuickKeyMapSelftest {
    // The fixed checks of the map; one line per failure, empty when all hold.
    static std::vector<std::string> selftest();
    // The same checks on another lookup (to see that they catch a broken rule).
    using Lookup = std::function<std::optional<QuickKeyMap::Action>(const QuickKeyMap::Chord&,
                                                                    const QuickKeyMap::Bindings&)>;
    static std::vector<std::string> selftest(const Lookup& lookup);
};

}  // namespace orlen
