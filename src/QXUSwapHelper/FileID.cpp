#include "QXUSwapHelper/FileID.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "Platform/FileStatus.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/SwapPaths.hpp"

namespace qx {

namespace {

// A decimal number with an optional leading sign and digits only, in range.
template <typename T>
std::optional<T> signedDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size()) return std::nullopt;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    std::string digits = (negative ? "-" : "") + text.substr(at);
    T value{};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string FileID::description() const { return std::to_string(dev) + ":" + std::to_string(ino); }

std::optional<FileID> FileID::parse(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto colon = text.find(':', start);
        if (colon == std::string::npos) colon = text.size();
        if (colon > start) pieces.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    if (pieces.size() != 2) return std::nullopt;
    auto dev = signedDecimal<std::int64_t>(pieces[0]);
    // An unsigned number takes a "+" but never a "-" (not even "-0").
    if (!pieces[1].empty() && pieces[1][0] == '-') return std::nullopt;
    auto ino = signedDecimal<std::uint64_t>(pieces[1]);
    if (!dev || !ino) return std::nullopt;
    return FileID{*dev, *ino};
}

std::optional<FileID> fileID(const std::string& path, bool follow) {
    auto st = follow ? orlen::FileStatus::of(path) : orlen::FileStatus::ofEntry(path);
    if (!st) return std::nullopt;
    return FileID{static_cast<std::int64_t>(st->device), st->inode};
}

Kind kind(const std::string& path) {
    int error = 0;
    auto st = orlen::FileStatus::ofEntry(path, &error);
    if (!st) return error == ENOENT ? Kind::missing : Kind::other;
    return st->isFolder() ? Kind::realFolder : Kind::other;
}

std::string realpathOrSelf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::string canonicalBundlePath(const std::string& path) { return SwapPaths::canonicalBundlePath(path); }

std::optional<BundleInfo> info(const std::string& bundle) {
    if (kind(bundle) != Kind::realFolder) return std::nullopt;
    auto members = BundleIdentity::members(bundle);
    if (!members) return std::nullopt;
    return BundleInfo{members->identifier, members->version, members->build};
}

std::string describe(const std::optional<BundleInfo>& info) {
    if (!info) return "nothing";
    return info->id.value_or("no id") + " v" + info->version.value_or("?") + " (" + info->build.value_or("?") + ")";
}

}  // namespace qx
