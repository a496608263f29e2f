#include "OrlenMarkKit/OrlenPlayColorPref.hpp"
#include "OrlenMarkKit/OrlenMarkKitSettings.hpp"

namespace orlen {

OrlenPlayColor OrlenPlayColorPref::current(const Defaults& defaults) {
    if (auto raw = OrlenMarkKitSettings::playColor.stored(defaults))
        if (auto choice = OrlenPlayColor::fromRaw(*raw)) return *choice;
    return OrlenPlayColor::allCases().front();
}

}  // namespace orlen
