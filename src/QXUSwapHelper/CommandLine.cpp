#include "QXUSwapHelper/CommandLine.hpp"

#include <charconv>
#include <limits>
#include <cmath>

namespace qx {

namespace {

template <typename T>
std::optional<T> decimalIn(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size()) return std::nullopt;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Read as a wide signed number first, so "-0" is 0 for the unsigned type too.
    const std::string digits = text.substr(at);
    if (digits.size() > 18) {
        std::size_t first = digits.find_first_not_of('0');
        if (first != std::string::npos && digits.size() - first > 18) return std::nullopt;
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
        value > static_cast<long long>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(value);
}

}  // namespace

std::optional<std::int32_t> parseInt32(const std::string& text) { return decimalIn<std::int32_t>(text); }
std::optional<std::uint32_t> parseUInt32(const std::string& text) { return decimalIn<std::uint32_t>(text); }

std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a "-" but no "+": one "+" is dropped, and a sign after it is refused.
    if (*begin == '+') {
        ++begin;
        if (begin == last || *begin == '+' || *begin == '-') return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(begin, last, value);
    if (ec != std::errc() || end != last || std::isnan(value)) return std::nullopt;
    return value;
}

std::optional<Relaunch> relaunchFromRaw(const std::string& raw) {
    if (raw == "none") return Relaunch::none;
    if (raw == "front") return Relaunch::front;
    if (raw == "background") return Relaunch::background;
    return std::nullopt;
}

const char* rawValue(Relaunch relaunch) {
    switch (relaunch) {
        case Relaunch::none: return "none";
        case Relaunch::front: return "front";
        case Relaunch::background: return "background";
    }
    return "none";
}

}  // namespace qx
