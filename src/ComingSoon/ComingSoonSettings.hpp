#pragma once
// The preferences of Coming Soon's rules (the layout store's domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct ComingSoonSettings {
    // The layout the user chose last, by its id (ComingSoonLayout).
    static constexpr Setting<std::string> layout{"orlen.comingSoon.layout", ""};
};

}  // namespace orlen
