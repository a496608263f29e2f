#pragma once
// The user's play colour as the preferences hold it: the raw value of a
// choice under "orlen.mark.play". A missing value, one that is not text or one
// that names no choice reads as the first choice. Everything that paints in
// the play colour reads it here.
#include <string>

#include "OrlenMarkKit/OrlenPlayColor.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

struct OrlenPlayColorPref {
    // The choice stored in `defaults`: the caller's own preferences.
    static OrlenPlayColor current(const Defaults& defaults);
};

}  // namespace orlen
