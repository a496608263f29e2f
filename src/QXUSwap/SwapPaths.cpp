#include "QXUSwap/SwapPaths.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Ascii.hpp"
#include "Core/Sha256.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"

namespace qx {

namespace {

// NFC first, then the full Unicode lower-case mapping of the root locale.
std::optional<std::string> composedLowerCase(const std::string& path) {
    if (!orlen::unicode::isValidUTF8(path)) return std::nullopt;
    return orlen::unicode::lower(orlen::unicode::nfc(path));
}

bool sameFolder(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::optional<std::string> folderRefusal(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        int e = errno;
        if (e != ENOENT) return folder + " cannot be read (errno " + std::to_string(e) + ")";
        if (::mkdir(folder.c_str(), 01777) == 0) ::chmod(folder.c_str(), 01777);
        if (::lstat(folder.c_str(), &st) != 0)
            return folder + " could not be created (errno " + std::to_string(errno) + ")";
    }
    if (!S_ISDIR(st.st_mode)) return folder + " is a link or a file, not a folder";
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 01777) {
        ::chmod(folder.c_str(), 01777);
        ::lstat(folder.c_str(), &st);
    }
    if (!(st.st_mode & S_ISVTX) && st.st_uid != ::geteuid() && st.st_uid != 0)
        return folder + " is shared without the sticky bit";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return folder + " is not writable by this account";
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
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(parent.c_str(), nullptr), &std::free);
    if (!real) return p;
    std::string resolved = real.get();
    const std::string dataVolume = "/System/Volumes/Data";
    if (resolved.rfind(dataVolume + "/", 0) == 0) {
        std::string shorter = resolved.substr(dataVolume.size());
        if (sameFolder(resolved, shorter)) resolved = shorter;
    }
    if (resolved == "/") resolved.clear();
    return resolved + "/" + name;
}

std::string SwapPaths::lockKey(const std::string& bundle) {
    std::string canonical = canonicalBundlePath(bundle);
    if (auto folded = composedLowerCase(canonical)) return orlen::Sha256::hex(*folded);
    return orlen::Sha256::hex(orlen::Ascii::lower(canonical));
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
