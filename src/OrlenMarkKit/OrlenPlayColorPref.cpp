#include "OrlenMarkKit/OrlenPlayColorPref.hpp"

namespace orlen {

OrlenPlayColor OrlenPlayColorPref::current(const Defaults& defaults) {
    if (auto raw = defaults.string(key))
        if (auto choice = OrlenPlayColor::fromRaw(*raw)) return *choice;
    return OrlenPlayColor::allCases().front();
}

}  // namespace orlen
