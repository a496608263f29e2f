#pragma once
// What a settings render is asked to draw: the output folder, the width in
// points, the looks, the section ids, the variant, the settle time and the
// seeds. The root reads it from the render's switches (SettingsRenderVerify).
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct SettingsRenderRequest {
    std::string dir;
    double width = 1040;
    std::vector<std::string> looks{"light", "dark"};
    std::vector<std::string> tabs;
    std::string variant = "current";
    double settle = 2;
    // None: no seeds (one unnamed run with an empty suite); each seed is a
    // comma-separated list of key=value pairs, an empty one sets nothing.
    std::optional<std::vector<std::string>> seeds;
};

}  // namespace orlen
