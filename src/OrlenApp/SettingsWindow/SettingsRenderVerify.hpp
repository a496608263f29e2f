#pragma once
// The settings render's request, read once from the environment the entry
// hands down: the output folder (none: no render), the width in points, the
// looks, the section ids, the variant, the settle time and the seeds.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"

namespace orlen {

struct SettingsRenderVerify {
    // What every line of "done.txt" is logged after.
    static constexpr const char* logPrefix = "ORLEN_VERIFY_SETTINGS_RENDER: ";

    std::string dir;
    double width = 1040;
    std::vector<std::string> looks{"light", "dark"};
    std::vector<std::string> tabs;
    std::string variant = "current";
    double settle = 2;
    // None: no seeds (one unnamed run with an empty suite); each seed is a
    // comma-separated list of key=value pairs, an empty one sets nothing.
    std::optional<std::vector<std::string>> seeds;

    static constexpr double shellWidth = 1040;
    static constexpr double compactWidth = 900;
    static constexpr double defaultSettle = 2;

    // None unless ORLEN_VERIFY_SETTINGS_RENDER is set and not empty.
    static std::optional<SettingsRenderVerify> read(const EnvMap& environment);
    // `text` read whole as a floating-point number; none when absent or not one.
    static std::optional<double> number(const std::optional<std::string>& text);
    // `text` cut at every comma, each piece trimmed of spaces and tabs, empty pieces dropped.
    static std::vector<std::string> tabsOf(const std::string& text);
    // `text` cut at every ";", empty seeds kept.
    static std::vector<std::string> seedsOf(const std::string& text);
};

}  // namespace orlen
