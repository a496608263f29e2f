#include "QXUSwap/SwapPaths.hpp"

#include <cerrno>
#include <filesystem>

#include "Core/Ascii.hpp"
#include "Core/Sha256.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Process.hpp"

namespace qx {

namespace {

bool sameFolder(const std::string& a, const std::string& b) {
    auto sa = orlen::FileStatus::of(a), sb = orlen::FileStatus::of(b);
    return sa && sb && sa->sameFile(*sb);
}

// The permission bits of a folder every account may use: all may read, write
// and enter; the sticky bit keeps each account's files its own.
constexpr unsigned kShared = 01777;

void share(const std::string& folder) {
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms(kShared), ec);
}

std::optional<std::string> folderRefusal(const std::string& folder) {
    int error = 0;
    auto st = orlen::FileStatus::ofEntry(folder, &error);
    if (!st) {
        if (error != ENOENT) return folder + " cannot be read (errno " + std::to_string(error) + ")";
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec)) share(folder);
        st = orlen::FileStatus::ofEntry(folder, &error);
        if (!st) return folder + " could not be created (errno " + std::to_string(error) + ")";
    }
    if (!st->isFolder()) return folder + " is a link or a file, not a folder";
    const unsigned me = orlen::Process::effectiveUserID();
    if (st->owner == me && st->mode != kShared) {
        share(folder);
        if (auto again = orlen::FileStatus::ofEntry(folder)) st = again;
    }
    if (!(st->mode & 01000) && st->owner != me && st->owner != 0) return folder + " is shared without the sticky bit";
    if (!orlen::FileSystem::canWriteInto(folder)) return folder + " is not writable by this account";
    return std::nullopt;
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

std::string SwapPaths::lockPath(const std::string& bundle, const std::string& root) {
    return root + "/" + lockKey(bundle) + ".lock";
}

std::string SwapPaths::recordName(const std::string& name, const std::string& suffix) { return "." + name + suffix; }

std::string SwapPaths::markerPath(const std::string& bundle, const std::string& suffix) {
    std::string c = canonicalBundlePath(bundle);
    auto slash = c.rfind('/');
    if (slash == std::string::npos) return recordName(c, suffix);
    return c.substr(0, slash) + "/" + recordName(c.substr(slash + 1), suffix);
}

std::optional<std::string> SwapPaths::lockRootRefusal(const std::string& root) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    auto slash = r.rfind('/');
    std::string parent = (slash == std::string::npos || slash == 0) ? "/" : r.substr(0, slash);
    if (auto why = folderRefusal(parent)) return why;
    return folderRefusal(r);
}

std::string SwapPaths::fileIDText(uint64_t device, uint64_t inode) {
    return std::to_string(device) + ":" + std::to_string(inode);
}

}  // namespace qx
