/*
 * Turns environment text into the Coming Soon screen's verification switches and the off-screen
 * render's request. Both read functions work on the map they are given, and an unreadable size or
 * wait falls back to a default instead of failing the run.
 */
#include "ComingSoonScreenVerify/ComingSoonVerify.hpp"

#include <charconv>
#include <tuple>
#include <cmath>

namespace orlen {

namespace {
std::optional<std::string> value(const EnvMap& environment, const char* name) {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
}

// The whole text must be one plain number. The fixed format takes no exponent, so "1e3" stops at
// the e and is refused; isfinite refuses "inf" and "nan", which from_chars can read.
std::optional<double> decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double out = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}
}  // namespace

ComingSoonVerify ComingSoonVerify::read(const EnvMap& environment) {
    const auto exactlyOne = [&](const char* name) {
        auto it = environment.find(name);
        return it != environment.end() && it->second == "1";
    };
    ComingSoonVerify out;
    if (auto it = environment.find(layoutVariable); it != environment.end()) out.forcedLayout = it->second;
    out.press = exactlyOne(pressVariable);
    out.verifying = exactlyOne(variable) || exactlyOne(pressVariable) || out.forcedLayout.has_value();
    return out;
}

}  // namespace orlen

namespace orlen {

std::pair<double, double> ComingSoonRenderVerify::size(const std::optional<std::string>& text) {
    std::vector<double> numbers;
    const std::string t = text.value_or("1920x1080");
    std::size_t start = 0;
    // For "1280x720" the pieces end at 4 and 8: start goes 0, 5, 9, and 9 is past the size of 8,
    // which ends the loop.
    while (start <= t.size()) {
        auto end = t.find('x', start);
        if (end == std::string::npos) end = t.size();
        if (end > start)
            if (auto n = decimal(t.substr(start, end - start))) numbers.push_back(*n);
        start = end + 1;
    }
    // A side below 1 drops both numbers: "0x720" gives 1920 by 1080.
    if (numbers.size() == 2 && numbers[0] >= 1 && numbers[1] >= 1) return {numbers[0], numbers[1]};
    return {1920, 1080};
}

double ComingSoonRenderVerify::settleSeconds(const std::optional<std::string>& text) {
    if (!text) return 10;
    auto n = decimal(*text);
    // 0 is a valid wait; a negative one gives 10.
    return n && *n >= 0 ? *n : 10;
}

std::optional<ComingSoonRenderRequest> ComingSoonRenderVerify::read(const EnvMap& environment) {
    auto dir = value(environment, variable);
    if (!dir || dir->empty()) return std::nullopt;
    ComingSoonRenderRequest out;
    out.dir = *dir;
    out.layoutForced = value(environment, ComingSoonVerify::layoutVariable).has_value();
    std::tie(out.width, out.height) = size(value(environment, "ORLEN_VERIFY_COMINGSOON_SIZE"));
    if (auto look = value(environment, "ORLEN_VERIFY_APPEARANCE")) out.looks = {*look};
    out.settle = settleSeconds(value(environment, "ORLEN_VERIFY_COMINGSOON_SETTLE"));
    return out;
}

}  // namespace orlen
