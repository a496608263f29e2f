// Where updates may be installed, and where the install lock of an
// installation is.
#include <algorithm>
#include <filesystem>

#include "Platform/FileStatus.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/ProcStart.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "Updater/QXUpdate.hpp"

namespace qx {

namespace {

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, bool absolute) {
    std::string out;
    for (auto& p : parts) out += (out.empty() && !absolute ? "" : "/") + p;
    if (out.empty()) return absolute ? "/" : ".";
    return out;
}

// "~" expanded; ".", ".." and doubled or trailing "/" removed.
std::string standardized(const std::string& path, const std::string& home) {
    std::string p = path;
    if (p == "~" || p.rfind("~/", 0) == 0) p = home + p.substr(1);
    bool absolute = !p.empty() && p.front() == '/';
    std::vector<std::string> kept;
    for (auto& c : components(p)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!kept.empty() && kept.back() != "..") kept.pop_back();
            else if (!absolute) kept.push_back(c);
            continue;
        }
        kept.push_back(c);
    }
    return joined(kept, absolute);
}

// Symbolic links resolved as far as the path exists; the rest kept as written.
std::string resolvingLinks(const std::string& path) {
    auto parts = components(path);
    bool absolute = !path.empty() && path.front() == '/';
    for (size_t keep = parts.size(); keep > 0; --keep) {
        std::string head = joined(std::vector<std::string>(parts.begin(), parts.begin() + keep), absolute);
        std::error_code ec;
        auto real = std::filesystem::canonical(head, ec);
        if (ec) continue;
        std::string out = real.string();
        for (size_t i = keep; i < parts.size(); ++i) out += (out == "/" ? "" : "/") + parts[i];
        return out;
    }
    return path;
}

}  // namespace

bool QXUpdate::installsInPlace(const std::string& bundle, const std::string& home, const std::string& root) {
    std::string path = standardized(bundle, home);
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    std::string name = path.substr(slash + 1);
    // Hidden folders (an incoming copy being staged) and previous copies kept
    // beside the installation are never the installation itself.
    if (name.front() == '.' || (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0)) return false;
    std::string parent = resolvingLinks(slash == 0 ? "/" : path.substr(0, slash));
    auto under = [](const std::string& base, const char* rest) {
        std::string resolved = resolvingLinks(base);
        return (resolved == "/" ? "" : resolved) + rest;
    };
    const std::string systemApps = under(root.empty() ? "/" : standardized(root, home), "/opt");
    const std::string userApps = home.empty() ? std::string() : under(standardized(home, home), "/.local/opt");
    if (parent != systemApps && parent != userApps) return false;
    // A folder that is there must be an installation; one that is gone (moved
    // away, or cut off mid-swap) is judged by its place alone.
    std::string folder = (parent == "/" ? "" : parent) + "/" + name;
    if (orlen::FileStatus::ofEntry(folder) && !BundleIdentity::isInstallFolder(folder)) return false;
    // Never inside another installation.
    for (std::string above = parent; above.size() > 1;) {
        if (BundleIdentity::isInstallFolder(above)) return false;
        auto cut = above.rfind('/');
        if (cut == std::string::npos) break;
        above.resize(std::max<size_t>(cut, 1));
    }
    return true;
}

std::string QXUpdate::canonicalBundlePath(const std::string& path) { return SwapPaths::canonicalBundlePath(path); }

std::string QXUpdate::installLockPath(const std::string& bundle, const std::string& root) {
    return SwapPaths::lockPath(bundle, root);
}

std::optional<std::string> QXUpdate::fileIDText(int fd) {
    auto st = orlen::FileStatus::ofDescriptor(fd);
    if (!st) return std::nullopt;
    return SwapPaths::fileIDText(st->device, st->inode);
}

std::optional<std::string> QXUpdate::processStartText(int pid) {
    auto start = ProcStart::of(pid);
    if (!start) return std::nullopt;
    return start->description();
}

}  // namespace qx
