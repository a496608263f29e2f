#include "SettingsWindowVerify/SettingsRenderVerify.hpp"

#include <cstdlib>

#include "Core/Ascii.hpp"
#include "SettingsWindow/SettingsRender.hpp"

namespace orlen {

namespace {

std::vector<std::string> cut(const std::string& text, char at) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(at, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

}  // namespace

std::optional<double> SettingsRenderVerify::number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || *end != '\0') return std::nullopt;
    return value;
}

std::vector<std::string> SettingsRenderVerify::tabsOf(const std::string& text) {
    std::vector<std::string> tabs;
    for (const auto& piece : cut(text, ','))
        if (auto id = Ascii::trim(piece); !id.empty()) tabs.emplace_back(id);
    return tabs;
}

std::vector<std::string> SettingsRenderVerify::seedsOf(const std::string& text) { return cut(text, ';'); }

std::optional<SettingsRenderRequest> SettingsRenderVerify::read(const EnvMap& environment) {
    auto dir = lookup(environment, "ORLEN_VERIFY_SETTINGS_RENDER");
    if (!dir || dir->empty()) return std::nullopt;
    SettingsRenderRequest request;
    request.dir = *dir;
    request.variant = lookup(environment, "ORLEN_VERIFY_SETTINGS_VARIANT").value_or("current");
    const bool shell = request.variant == "current" || request.variant == "sidebar";
    request.width = number(lookup(environment, "ORLEN_VERIFY_SETTINGS_WIDTH")).value_or(shell ? shellWidth : compactWidth);
    if (auto look = lookup(environment, "ORLEN_VERIFY_APPEARANCE")) request.looks = {*look};
    std::string allTabs;
    for (const auto& id : SettingsRender::allTabs) allTabs += (allTabs.empty() ? "" : ",") + std::string(id);
    request.tabs = tabsOf(lookup(environment, "ORLEN_VERIFY_SETTINGS_TABS").value_or(allTabs));
    request.settle = number(lookup(environment, "ORLEN_VERIFY_SETTINGS_SETTLE")).value_or(defaultSettle);
    if (auto seeds = lookup(environment, "ORLEN_VERIFY_SETTINGS_SEED")) request.seeds = seedsOf(*seeds);
    return request;
}

}  // namespace orlen
