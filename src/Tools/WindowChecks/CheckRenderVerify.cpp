#include "WindowChecks/CheckRenderVerify.hpp"

#include <algorithm>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {

std::vector<std::string> pieces(const std::string& text, char at) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(at, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

double seconds(const EnvMap& environment, const char* name, double otherwise) {
    const auto text = lookup(environment, name);
    return text ? Ascii::decimal(*text).value_or(otherwise) : otherwise;
}

std::vector<std::string> looksOf(const EnvMap& environment) {
    if (auto look = lookup(environment, "ORLEN_VERIFY_APPEARANCE")) return {*look};
    return {"dark", "light"};
}

}  // namespace

std::optional<std::pair<double, double>> HomeRenderVerify::size(const std::string& text) {
    std::vector<double> numbers;
    for (const auto& piece : pieces(text, 'x'))
        if (auto n = piece.empty() ? std::nullopt : Ascii::decimal(piece)) numbers.push_back(*n);
    if (numbers.size() != 2) return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

std::vector<std::string> HomeRenderVerify::ids(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& piece : pieces(text, ','))
        if (auto id = Ascii::trim(piece); !id.empty()) out.emplace_back(id);
    return out;
}

std::optional<HomeRenderVerify> HomeRenderVerify::read(const EnvMap& environment) {
    auto dir = lookup(environment, "ORLEN_VERIFY_HOME_RENDER");
    if (!dir || dir->empty()) return std::nullopt;
    HomeRenderVerify r;
    r.dir = *dir;
    if (auto style = lookup(environment, "ORLEN_VERIFY_HOME_STYLE")) r.style = "-" + *style;
    if (auto text = lookup(environment, "ORLEN_VERIFY_HOME_SIZE"))
        if (auto wh = size(*text)) std::tie(r.width, r.height) = *wh;
    r.looks = looksOf(environment);
    r.settle = seconds(environment, "ORLEN_VERIFY_HOME_SETTLE", defaultSettle);
    if (auto text = lookup(environment, "ORLEN_VERIFY_HOME_CURSOR")) r.cursors = ids(*text);
    return r;
}

std::optional<SidebarRenderVerify> SidebarRenderVerify::read(const EnvMap& environment) {
    auto dir = lookup(environment, "ORLEN_VERIFY_SIDEBAR_RENDER");
    if (!dir || dir->empty()) return std::nullopt;
    SidebarRenderVerify r;
    r.dir = *dir;
    r.looks = looksOf(environment);
    r.settle = seconds(environment, "ORLEN_VERIFY_SIDEBAR_SETTLE", defaultSettle);
    r.floating = lookup(environment, "ORLEN_VERIFY_SIDEBAR_FLOATING") == std::optional<std::string>("1");
    return r;
}

double SidebarRenderVerify::cropHeight(double height, std::optional<double> headerTop) {
    if (!headerTop) return cropFloor;
    return std::min(std::max(height - *headerTop + cropAboveHeader, cropFloor), height);
}

std::optional<SidebarFlipVerify> SidebarFlipVerify::read(const EnvMap& environment) {
    auto it = environment.find("ORLEN_VERIFY_SIDEBAR_FLIP");
    if (it == environment.end() || it->second.empty()) return std::nullopt;
    auto channel = environment.find("ORLEN_VERIFY_SIDEBAR_FLIP_CHANNEL");
    return SidebarFlipVerify{it->second, channel != environment.end() && channel->second == "1"};
}

}  // namespace orlen
