#include "QXUSwapHelper/VersionOrder.hpp"

#include <algorithm>
#include <vector>

namespace qx {

namespace {

// The parts of a version with their leading zeros dropped ("0" for all
// zeros); nullopt when the text is not a version.
std::optional<std::vector<std::string>> versionParts(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.') {
            if (parts.back().empty()) return std::nullopt;
            parts.emplace_back();
        } else if (c >= '0' && c <= '9') {
            parts.back() += c;
        } else {
            return std::nullopt;
        }
    }
    if (parts.back().empty()) return std::nullopt;
    for (auto& part : parts) {
        auto first = part.find_first_not_of('0');
        part = first == std::string::npos ? "0" : part.substr(first);
    }
    return parts;
}

}  // namespace

std::optional<int> vcmp(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return std::nullopt;
    auto pa = versionParts(*a), pb = versionParts(*b);
    if (!pa || !pb) return std::nullopt;
    const std::size_t count = std::max(pa->size(), pb->size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string x = i < pa->size() ? (*pa)[i] : "0";
        const std::string y = i < pb->size() ? (*pb)[i] : "0";
        if (x.size() != y.size()) return x.size() > y.size() ? 1 : -1;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

}  // namespace qx
