#include "QXUSwap/SwapPaths.hpp"

#include <filesystem>

#include "Core/Ascii.hpp"
#include "Core/Sha256.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/FileStatus.hpp"

namespace qx {

namespace {

bool sameFolder(const std::string& a, const std::string& b) {
    auto sa = orlen::FileStatus::of(a), sb = orlen::FileStatus::of(b);
    return sa && sb && sa->sameFile(*sb);
}

}  // namespace

std::string SwapPaths::canonicalBundlePath(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return p;
    std::string parent = slash == 0 ? "/" : p.substr(0, slash);
    std::string name = p.substr(slash + 1);
    std::error_code ec;
    auto real = std::filesystem::canonical(parent, ec);
    if (ec) return p;
    std::string resolved = real.string();
    const std::string dataVolume = "/System/Volumes/Data";
    if (resolved.rfind(dataVolume + "/", 0) == 0) {
        std::string shorter = resolved.substr(dataVolume.size());
        if (sameFolder(resolved, shorter)) resolved = shorter;
    }
    if (resolved == "/") resolved.clear();
    return resolved + "/" + name;
}

std::string SwapPaths::foldedForm(const std::string& path) {
    // NFC first, then the full Unicode lower-case mapping of the root locale.
    if (!orlen::unicode::isValidUTF8(path)) return orlen::Ascii::lower(path);
    return orlen::unicode::lower(orlen::unicode::nfc(path));
}

std::string SwapPaths::lockKey(const std::string& bundle) {
    return orlen::Sha256::hex(foldedForm(canonicalBundlePath(bundle)));
}

std::string SwapPaths::lockFileName(const std::string& bundle) { return lockKey(bundle) + ".lock"; }

std::string SwapPaths::lockPath(const std::string& bundle, const std::string& root) {
    return root + "/" + lockFileName(bundle);
}

std::string SwapPaths::recordName(const std::string& name, const std::string& suffix) { return "." + name + suffix; }

std::string SwapPaths::markerPath(const std::string& bundle, const std::string& suffix) {
    std::string c = canonicalBundlePath(bundle);
    auto slash = c.rfind('/');
    if (slash == std::string::npos) return recordName(c, suffix);
    return c.substr(0, slash) + "/" + recordName(c.substr(slash + 1), suffix);
}

std::string SwapPaths::lastPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SwapPaths::parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SwapPaths::fileIDText(uint64_t device, uint64_t inode) {
    return std::to_string(device) + ":" + std::to_string(inode);
}

}  // namespace qx
