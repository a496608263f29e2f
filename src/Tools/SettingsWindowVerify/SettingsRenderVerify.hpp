#pragma once
// The settings render's request, read once from the environment the entry
// hands down: the output folder (none: no render), the width in points, the
// looks, the section ids, the variant, the settle time and the seeds.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"
#include "SettingsWindow/SettingsRenderRequest.hpp"

namespace orlen {

struct SettingsRenderVerify {
    static constexpr double shellWidth = 1040;
    static constexpr double compactWidth = 900;
    static constexpr double defaultSettle = 2;

    // None unless ORLEN_VERIFY_SETTINGS_RENDER is set and not empty.
    static std::optional<SettingsRenderRequest> read(const EnvMap& environment);
    // `text` read whole as a floating-point number; none when absent or not one.
    static std::optional<double> number(const std::optional<std::string>& text);
    // `text` cut at every comma, each piece trimmed of spaces and tabs, empty pieces dropped.
    static std::vector<std::string> tabsOf(const std::string& text);
    // `text` cut at every ";", empty seeds kept.
    static std::vector<std::string> seedsOf(const std::string& text);
};

}  // namespace orlen
