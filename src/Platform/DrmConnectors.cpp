#include "Platform/DrmConnectors.hpp"

#include <algorithm>
#include <fstream>

namespace orlen {

namespace {

// The first line of a small sysfs file, or false when it cannot be read.
bool firstLine(const std::filesystem::path& file, std::string& out) {
    std::ifstream in(file);
    if (!in) return false;
    out.clear();
    if (!std::getline(in, out) && !in.eof()) return false;
    if (in.bad()) return false;
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return true;
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    std::vector<std::uint8_t> out;
    std::ifstream in(file, std::ios::binary);
    char c;
    // An EDID with every extension block is at most 32 KiB.
    while (in && out.size() < 32768 && in.get(c)) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

}  // namespace

std::vector<DrmConnector> DrmConnectors::read(const std::filesystem::path& root, std::vector<std::string>* problems) {
    std::vector<DrmConnector> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "card0-HDMI-A-1": a card, a hyphen, the connector; "card0" alone
        // and "renderD128" are devices, not connectors.
        if (name.rfind("card", 0) != 0) continue;
        const auto dash = name.find('-');
        if (dash == std::string::npos || dash == 4 || dash + 1 >= name.size()) continue;
        if (!std::all_of(name.begin() + 4, name.begin() + static_cast<long>(dash), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        DrmConnector c;
        c.card = name.substr(0, dash);
        c.connector = name.substr(dash + 1);
        if (!firstLine(it->path() / "status", c.status)) {
            if (problems) problems->push_back(name + ": its status cannot be read");
            continue;
        }
        if (!firstLine(it->path() / "enabled", c.enabled)) c.enabled.clear();
        if (c.connected()) c.edid = bytesOf(it->path() / "edid");
        out.push_back(std::move(c));
    }
    std::sort(out.begin(), out.end(), [](const DrmConnector& a, const DrmConnector& b) {
        return a.card != b.card ? a.card < b.card : a.connector < b.connector;
    });
    return out;
}

}  // namespace orlen
