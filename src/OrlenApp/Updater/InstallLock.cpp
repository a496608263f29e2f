// Where updates may be installed, and the shared install lock every running
// copy holds so the swap helper never replaces an installation in use.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Core/Ascii.hpp"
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
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(head.c_str(), nullptr), &std::free);
        if (!real) continue;
        std::string out = real.get();
        for (size_t i = keep; i < parts.size(); ++i) out += (out == "/" ? "" : "/") + parts[i];
        return out;
    }
    return path;
}

// The hold: its state and, once held, the descriptor. Kept for the whole
// process (the kernel drops the lock when the process ends).
struct Hold {
    std::mutex lock;
    QXUpdate::HoldState state = QXUpdate::HoldState::idle;
    int fd = -1;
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
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return SwapPaths::fileIDText(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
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
    if (hold().fd >= 0) ::close(hold().fd);
    hold().fd = -1;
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
    auto fd = openHoldFile(path);
    if (!fd) {
        backToIdle();
        return std::nullopt;
    }
    holdShared(*fd, path, false);
    return path;
}

std::optional<int> QXUpdate::openHoldFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        trace("cannot open the installation lock " + path + " (errno " + std::to_string(errno) + ")" + kAnnounced);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        trace("the installation lock " + path + " is not a regular file" + kAnnounced);
        return std::nullopt;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0644) ::fchmod(fd, 0644);
    return fd;
}

void QXUpdate::holdShared(int fd, const std::string& path, bool reopened) {
    int rc;
    do rc = ::flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        settleHold(fd, path, reopened);
        return;
    }
    if (errno == EWOULDBLOCK) {
        trace("waiting for an install to let go of the installation lock " + path + " (" +
              fileIDText(fd).value_or("?") + ")");
        // The main thread never waits for an install to finish.
        std::thread([fd, path, reopened] {
            int r;
            do r = ::flock(fd, LOCK_SH);
            while (r != 0 && errno == EINTR);
            if (r == 0) {
                settleHold(fd, path, reopened);
                return;
            }
            trace("the wait for the installation lock " + path + " ended without a hold (errno " +
                  std::to_string(errno) + ")" + kAnnounced);
            ::close(fd);
            backToIdle();
        }).detach();
        return;
    }
    trace("the installation lock " + path + " cannot be held (errno " + std::to_string(errno) + ")" + kAnnounced);
    ::close(fd);
    backToIdle();
}

void QXUpdate::settleHold(int fd, const std::string& path, bool reopened) {
    struct stat open {}, named {};
    bool same = ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
                open.st_ino == named.st_ino;
    if (same) {
        std::lock_guard guard(hold().lock);
        hold().fd = fd;
        hold().state = HoldState::held;
        return;
    }
    ::close(fd);
    if (!reopened) {
        trace("the installation lock " + path + " was replaced while this copy waited; opening it once more");
        auto again = openHoldFile(path);
        if (!again) {
            backToIdle();
            return;
        }
        holdShared(*again, path, true);
        return;
    }
    trace("the installation lock " + path + " was replaced again while this copy waited" + kAnnounced);
    backToIdle();
}

}  // namespace qx
