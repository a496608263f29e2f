// Where updates may be installed, and the shared install lock every running
// copy holds so the swap helper never replaces an installation in use.
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Core/Ascii.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"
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

// The hold: its state and, once held, the open lock file. Kept for the whole
// process (the kernel drops the lock when the process ends).
struct Hold {
    std::mutex lock;
    QXUpdate::HoldState state = QXUpdate::HoldState::idle;
    std::optional<orlen::FileLock> file;
};
Hold& hold() {
    static Hold* h = new Hold;
    return *h;
}

void backToIdle() {
    std::lock_guard guard(hold().lock);
    hold().state = QXUpdate::HoldState::idle;
}

const char* const kAnnounced = "; this copy is announced only by its process";

}  // namespace

bool QXUpdate::installsInPlace(const std::string& bundle, const std::string& home) {
    std::string path = standardized(bundle, home);
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".app") != 0) return false;
    auto slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string folder = orlen::Ascii::lower(resolvingLinks(parent));
    if (folder.back() != '/') folder += "/";
    if (folder.find(".app/") != std::string::npos) return false;
    std::string homeApps = orlen::Ascii::lower(resolvingLinks(standardized(home, home)));
    if (homeApps.back() != '/') homeApps += "/";
    homeApps += "applications/";
    return folder.rfind("/applications/", 0) == 0 || folder.rfind(homeApps, 0) == 0;
}

std::vector<std::string> QXUpdate::locationSelftest() {
    const std::string home = "/Users/someone";
    const char* controls[] = {
        "/Users/someone/Applications/Example App.app", "/Applications/Example App.app",
        "/Applications/Utilities/Some Tool.app",       "/Applications/Setapp/Example App.app",
        "/applications/Example App.app",
    };
    const char* decoys[] = {
        "/Users/someone/Developer/.orlen-tvout-wt/engine/build/Orlen Player.app",
        "/Users/someone/Developer/.pellimar-wt/launcher/build/Pellimar.app",
        "/Users/someone/Library/Developer/Xcode/DerivedData/App-abc/Build/Products/Release/Example App.app",
        "/private/var/folders/_7/x/T/AppTranslocation/1234/d/Example App.app",
        "/Applications-old/Example App.app",
        "/Users/someone/Applications Backup/Example App.app",
        "/Users/someone/Downloads/Example App.app",
        "/Applications/Example App",
        "/Applications/Example App.APP",
        "/Applications/Example App.app/Contents/Library/LoginItems/Helper.app",
    };
    std::vector<std::string> failures;
    for (auto* p : controls)
        if (!installsInPlace(p, home)) failures.push_back(std::string("control: refused to update the installed copy at ") + p);
    for (auto* p : decoys)
        if (installsInPlace(p, home)) failures.push_back(std::string("decoy: would swap an update over ") + p);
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

QXUpdate::HoldState QXUpdate::holdState() {
    std::lock_guard guard(hold().lock);
    return hold().state;
}

void QXUpdate::releaseHoldForTesting() {
    std::lock_guard guard(hold().lock);
    hold().file.reset();
    hold().state = HoldState::idle;
}

std::optional<std::string> QXUpdate::holdInstallationLock(const std::string& bundle, const std::string& root) {
    std::string canonical = canonicalBundlePath(bundle);
    auto ends = [&](const char* s) {
        std::string suffix = s;
        return canonical.size() >= suffix.size() &&
               canonical.compare(canonical.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (!ends(".app") && !ends(".app.old")) return std::nullopt;
    {
        std::lock_guard guard(hold().lock);
        if (hold().state != HoldState::idle) return std::nullopt;
        hold().state = HoldState::beingTaken;
    }
    if (auto why = lockRootRefusal(root)) {
        trace("the installation lock cannot be used (" + *why + ")" + kAnnounced);
        backToIdle();
        return std::nullopt;
    }
    std::string path = installLockPath(bundle, root);
    auto file = openHoldFile(path);
    if (!file) {
        backToIdle();
        return std::nullopt;
    }
    holdShared(std::move(*file), path, false);
    return path;
}

std::optional<orlen::FileLock> QXUpdate::openHoldFile(const std::string& path) {
    int error = 0;
    auto file = orlen::FileLock::open(path, {.create = true, .mode = 0644}, &error);
    if (!file) {
        trace("cannot open the installation lock " + path + " (errno " + std::to_string(error) + ")" + kAnnounced);
        return std::nullopt;
    }
    auto st = file->status();
    if (!st || !st->isRegular()) {
        trace("the installation lock " + path + " is not a regular file" + kAnnounced);
        return std::nullopt;
    }
    if (st->owner == orlen::Process::effectiveUserID() && st->mode != 0644) file->setMode(0644);
    return file;
}

void QXUpdate::holdShared(orlen::FileLock file, const std::string& path, bool reopened) {
    using Kind = orlen::FileLock::Kind;
    int error;
    do error = file.tryLock(Kind::shared);
    while (error == EINTR);
    if (error == 0) {
        settleHold(std::move(file), path, reopened);
        return;
    }
    if (error == EWOULDBLOCK) {
        trace("waiting for an install to let go of the installation lock " + path + " (" +
              fileIDText(file.descriptor()).value_or("?") + ")");
        // The main thread never waits for an install to finish.
        std::thread([file = std::move(file), path, reopened]() mutable {
            int waited = file.lock(Kind::shared);
            if (waited == 0) {
                settleHold(std::move(file), path, reopened);
                return;
            }
            trace("the wait for the installation lock " + path + " ended without a hold (errno " +
                  std::to_string(waited) + ")" + kAnnounced);
            backToIdle();
        }).detach();
        return;
    }
    trace("the installation lock " + path + " cannot be held (errno " + std::to_string(error) + ")" + kAnnounced);
    backToIdle();
}

void QXUpdate::settleHold(orlen::FileLock file, const std::string& path, bool reopened) {
    auto open = file.status();
    auto named = orlen::FileStatus::ofEntry(path);
    if (open && named && open->sameFile(*named)) {
        std::lock_guard guard(hold().lock);
        hold().file = std::move(file);
        hold().state = HoldState::held;
        return;
    }
    // The file this copy opened is no longer the one at the path: let it go.
    { orlen::FileLock closing = std::move(file); }
    if (!reopened) {
        trace("the installation lock " + path + " was replaced while this copy waited; opening it once more");
        auto again = openHoldFile(path);
        if (!again) {
            backToIdle();
            return;
        }
        holdShared(std::move(*again), path, true);
        return;
    }
    trace("the installation lock " + path + " was replaced again while this copy waited" + kAnnounced);
    backToIdle();
}

}  // namespace qx
