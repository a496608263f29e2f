// Where updates may be installed, and where the install lock of an
// installation is.
#include <algorithm>
#include <filesystem>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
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

std::vector<std::string> QXUpdate::locationSelftest() {
    // The rule is judged on real folders and links laid out under a scratch
    // folder that stands in for "/"; the lines name the paths as they would be.
    int error = 0;
    auto scratch = orlen::FileSystem::makeTemporaryFolder("orlen-location-", &error);
    if (!scratch) return {"the location self-test could not make its scratch folder (errno " + std::to_string(error) + ")"};
    const std::string top = scratch->string(), home = "/home/someone";
    enum class Laid { installation, folder, nothing };
    struct Row {
        const char* path;
        Laid laid;
        bool inPlace;
    } rows[] = {
        {"/home/someone/.local/opt/Example App", Laid::installation, true},
        {"/opt/Example App", Laid::installation, true},
        {"/home/someone/Apps/Example App", Laid::nothing, true},  // Apps is a link to /opt
        {"/opt/Moved Away", Laid::nothing, true},                 // gone: judged by its place
        {"/opt/Example App/opt/Helper", Laid::installation, false},
        {"/home/someone/src/orlen/build", Laid::installation, false},
        {"/usr", Laid::installation, false},
        {"/opt/Vendor/Example App", Laid::installation, false},
        {"/opt/Empty Folder", Laid::folder, false},
        {"/opt/Example App.old", Laid::installation, false},
        {"/opt/.Example App.incoming", Laid::installation, false},
        {"/opt-old/Example App", Laid::installation, false},
        {"/home/someone/.local/opt-backup/Example App", Laid::installation, false},
        {"/home/someone/Downloads/Example App", Laid::installation, false},
    };
    std::vector<std::string> failures;
    std::error_code ec;
    for (auto& row : rows) {
        std::filesystem::path folder = top + row.path;
        if (row.laid == Laid::nothing) continue;
        std::filesystem::create_directories(folder / "bin", ec);
        if (row.laid == Laid::installation) {
            orlen::AtomicFile::write(folder / BundleIdentity::kExecutable, "", 0755);
            orlen::AtomicFile::write(folder / BundleIdentity::kRelativePath,
                                     BundleIdentity{"com.example.app", "Example App", "1.0", "1"}.json());
        }
        if (ec || (row.laid == Laid::installation && !BundleIdentity::isInstallFolder(folder.string())))
            failures.push_back(std::string("the location self-test could not lay out ") + row.path);
    }
    std::filesystem::create_symlink(top + "/opt", top + home + "/Apps", ec);
    if (ec) failures.push_back("the location self-test could not lay out " + home + "/Apps");
    for (auto& row : rows) {
        if (!failures.empty()) break;
        bool inPlace = installsInPlace(top + row.path, top + home, top);
        if (row.inPlace && !inPlace)
            failures.push_back(std::string("control: refused to update the installed copy at ") + row.path);
        if (!row.inPlace && inPlace) failures.push_back(std::string("decoy: would swap an update over ") + row.path);
    }
    std::filesystem::remove_all(*scratch, ec);
    return failures;
}

std::string QXUpdate::canonicalBundlePath(const std::string& path) { return SwapPaths::canonicalBundlePath(path); }

std::string QXUpdate::installLockPath(const std::string& bundle, const std::string& root) {
    return SwapPaths::lockPath(bundle, root);
}

std::optional<std::string> QXUpdate::lockRootRefusal(const std::string& root) { return SwapPaths::lockRootRefusal(root); }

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
