#include "QXUSwapHelper/SharedLock.hpp"

#include <algorithm>
#include <thread>

#include "Platform/FileStatus.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"

namespace qx {

namespace {

using LockKind = orlen::FileLock::Kind;

std::vector<int> descriptorsOf(const std::vector<orlen::FileLock>& files) {
    std::vector<int> out;
    for (const auto& f : files) out.push_back(f.descriptor());
    return out;
}

void dropFrom(std::vector<HeldLockFile>& registry, const std::vector<int>& fds) {
    std::erase_if(registry, [&](const HeldLockFile& e) { return std::ranges::find(fds, e.fd) != fds.end(); });
}

void letGo(std::vector<orlen::FileLock>& files) {
    for (auto& f : files) f.unlock();
    files.clear();
}

void note(HeldLocks& held, const std::string& path, SharedState state) {
    if (state.kind != SharedState::Kind::taken)
        held.hints.push_back("the shared installation lock at " + path + " " + state.hintText() + SharedLock::kHintEnd);
    held.shared.push_back({path, std::move(state)});
}

// One try of the lock open as `file`: taken (exclusively), or who holds it.
SharedState tryOnce(orlen::FileLock& file) {
    if (file.tryLock(LockKind::exclusive) == 0) return {};
    if (file.tryLock(LockKind::shared) != 0) return {SharedState::Kind::heldExclusive, {}};
    file.unlock();
    // The holder may have let go between the two tries.
    if (file.tryLock(LockKind::exclusive) == 0) return {};
    return {SharedState::Kind::heldShared, {}};
}

}  // namespace

std::string SharedState::hintText() const {
    switch (kind) {
        case Kind::unusable: return "cannot be used (" + why + ")";
        case Kind::taken: return "";
        case Kind::heldShared:
            return "is held shared (a running copy announces itself so, and so can any account that can open it)";
        case Kind::heldExclusive: return "is held exclusively by another process";
        case Kind::replaced: return "was replaced since it was opened";
    }
    return "";
}

void HeldLocks::add(orlen::FileLock file, const std::string& path) {
    run_.liveLocks.push_back({path, file.descriptor()});
    held_.push_back(std::move(file));
}

void HeldLocks::addShared(orlen::FileLock file, const std::string& path) {
    run_.liveSharedLocks.push_back({path, file.descriptor()});
    heldShared_.push_back(std::move(file));
}

void HeldLocks::release() {
    const auto exclusive = fds(), sharedOnes = sharedFds();
    letGo(held_);
    letGo(heldShared_);
    dropFrom(run_.liveLocks, exclusive);
    dropFrom(run_.liveSharedLocks, sharedOnes);
}

bool HeldLocks::sharedHolder() const {
    return std::ranges::any_of(shared, [](const SharedEntry& e) { return e.state.kind == SharedState::Kind::heldShared; });
}

std::vector<int> HeldLocks::fds() const { return descriptorsOf(held_); }
std::vector<int> HeldLocks::sharedFds() const { return descriptorsOf(heldShared_); }

std::string SharedLock::lockPath(const SwapRun& run, const std::string& bundle) {
    return SwapPaths::lockPath(bundle, run.lockFolder());
}

LockWait SharedLock::takeExclusive(SwapRun& run, const std::vector<std::string>& bundles, HeldLocks& held) {
    std::vector<std::string> paths;
    for (const auto& b : bundles) paths.push_back(lockPath(run, b));
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    auto root = LockRoot::prepareLockRoot(run.sharedFolder(), run.lockFolder());
    if (root.refusal) {
        for (const auto& path : paths) note(held, path, SharedState::unusable(*root.refusal));
        return {};
    }
    for (const auto& path : paths) {
        auto opened = LockRoot::openLockFile(*root.folder, SwapPaths::lastPart(path));
        if (opened.created) run.createdLockFiles.insert(path);
        if (!opened.file) {
            note(held, path,
                 SharedState::unusable(opened.notRegular ? "not a regular file"
                                                         : "it cannot be opened, " + errnoText(opened.error)));
            continue;
        }
        auto state = tryOnce(*opened.file);
        if (state.kind == SharedState::Kind::taken && !lockStillNamed(opened.file->descriptor(), path))
            state.kind = SharedState::Kind::replaced;
        if (state.kind != SharedState::Kind::taken) {
            note(held, path, state);
            continue;  // the file closes here, and with it any lock it took
        }
        held.addShared(std::move(*opened.file), path);
        note(held, path, state);
    }
    return {};
}

bool SharedLock::lockStillNamed(int fd, const std::string& path) {
    auto open = orlen::FileStatus::ofDescriptor(fd);
    auto named = orlen::FileStatus::ofEntry(path);
    return open && named && open->sameFile(*named);
}

std::optional<std::string> SharedLock::replacedLockPath(const std::vector<HeldLockFile>& registry) {
    for (const auto& e : registry)
        if (!lockStillNamed(e.fd, e.path)) return e.path;
    return std::nullopt;
}

LockWait SharedLock::waitExclusive(SwapRun& run, orlen::FileLock file, const std::string& path,
                                   std::chrono::steady_clock::time_point start, double brief, double longCap,
                                   HeldLocks& held) {
    for (;;) {
        if (file.tryLock(LockKind::exclusive) == 0) break;
        if (run.hooks.betweenProbes) run.hooks.betweenProbes();
        const bool sharedOnly = file.tryLock(LockKind::shared) == 0;
        if (sharedOnly) {
            file.unlock();
            if (file.tryLock(LockKind::exclusive) == 0) break;
        }
        const double cap = sharedOnly ? brief : longCap;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (cap <= elapsed) return {sharedOnly ? LockWait::Kind::runningCopies : LockWait::Kind::anotherSwap, {}};
        std::this_thread::sleep_for(kPoll);
    }
    if (!lockStillNamed(file.descriptor(), path))
        return LockWait::unavailable("the lock file " + path + " was replaced while it was being taken");
    held.add(std::move(file), path);
    return {};
}

std::string SharedLock::probeLine(SwapRun& run, const std::string& bundle) {
    HeldLocks held(run);
    takeExclusive(run, {bundle}, held);
    held.release();
    const auto& state = held.shared.front().state;
    switch (state.kind) {
        case SharedState::Kind::taken: return "probe: taken";
        case SharedState::Kind::heldShared: return "probe: running copies";
        case SharedState::Kind::heldExclusive: return "probe: another install";
        case SharedState::Kind::replaced: return "probe: replaced";
        case SharedState::Kind::unusable: return "probe: unusable: " + held.hints.front();
    }
    return "probe: unusable: " + held.hints.front();
}

}  // namespace qx
