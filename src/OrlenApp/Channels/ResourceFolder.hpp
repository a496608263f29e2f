#pragma once
// Where the program's shipped data lies: share/orlen-player/ beside the bin/
// folder of the running executable (the install folder, or the build tree,
// where tests run from tests/ beside bin/).
#include <filesystem>

namespace orlen {

struct ResourceFolder {
    // <install folder>/share/orlen-player
    static std::filesystem::path path();
    // The folder holding the rule lists "ads.json" and "trackers.json".
    static std::filesystem::path rules() { return path() / "Rules"; }
};

}  // namespace orlen
