#include "Updater/InstallHold.hpp"

#include <cerrno>
#include <mutex>
#include <thread>

#include "Platform/FileLock.hpp"
#include "Platform/FileStatus.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "Updater/QXUpdate.hpp"

namespace qx {

// The hold's state and, once held, the open lock file; shared with a thread
// that waits for the lock, so what it gets after the hold is dropped is let go.
struct InstallHold::Shared {
    std::mutex lock;
    State state = State::idle;
    std::optional<orlen::FileLock> file;
    bool dropped = false;
};

namespace {

using Shared = InstallHold::Shared;

const char* const kUnannounced = "; this copy is announced only by its process";

void backToIdle(Shared& hold) {
    std::lock_guard guard(hold.lock);
    hold.state = InstallHold::State::idle;
}

// Opens the installation lock `path` (the file `name` of the lock root) the
// way the swap helper does: the lock root reached through descriptors, the
// file never through a link.
std::optional<orlen::FileLock> openHoldFile(const std::string& root, const std::string& name, const std::string& path) {
    auto prepared = LockRoot::prepareLockRoot(root);
    if (prepared.refusal) {
        QXUpdate::trace("the installation lock cannot be used (" + *prepared.refusal + ")" + kUnannounced);
        return std::nullopt;
    }
    auto opened = LockRoot::openLockFile(*prepared.folder, name);
    if (opened.notRegular) {
        QXUpdate::trace("the installation lock " + path + " is not a regular file" + kUnannounced);
        return std::nullopt;
    }
    if (!opened.file) {
        QXUpdate::trace("cannot open the installation lock " + path + " (errno " + std::to_string(opened.error) + ")" +
                        kUnannounced);
        return std::nullopt;
    }
    return std::move(opened.file);
}

// Where the hold's file is: the lock root, the file's name in it and its path.
struct HoldPlace {
    std::string root, name, path;
};

void holdShared(std::shared_ptr<Shared> hold, orlen::FileLock file, const HoldPlace& place, bool reopened);

// The lock is taken on `file`: it is the hold when the file is still the one
// at `path`; a file replaced meanwhile is let go and the new one opened once.
void settleHold(std::shared_ptr<Shared> hold, orlen::FileLock file, const HoldPlace& place, bool reopened) {
    const std::string& path = place.path;
    {
        std::lock_guard guard(hold->lock);
        if (hold->dropped) return;  // the file closes here
    }
    auto open = file.status();
    auto named = orlen::FileStatus::ofEntry(path);
    if (open && named && open->sameFile(*named)) {
        std::lock_guard guard(hold->lock);
        if (hold->dropped) return;  // the file closes here
        hold->file = std::move(file);
        hold->state = InstallHold::State::held;
        return;
    }
    // The file this copy opened is no longer the one at the path: let it go.
    { orlen::FileLock closing = std::move(file); }
    if (!reopened) {
        QXUpdate::trace("the installation lock " + path + " was replaced while this copy waited; opening it once more");
        auto again = openHoldFile(place.root, place.name, path);
        if (!again) {
            backToIdle(*hold);
            return;
        }
        holdShared(std::move(hold), std::move(*again), place, true);
        return;
    }
    QXUpdate::trace("the installation lock " + path + " was replaced again while this copy waited" + kUnannounced);
    backToIdle(*hold);
}

void holdShared(std::shared_ptr<Shared> hold, orlen::FileLock file, const HoldPlace& place, bool reopened) {
    const std::string& path = place.path;
    using Kind = orlen::FileLock::Kind;
    int error;
    do error = file.tryLock(Kind::shared);
    while (error == EINTR);
    if (error == 0) {
        settleHold(std::move(hold), std::move(file), place, reopened);
        return;
    }
    if (error == EWOULDBLOCK) {
        QXUpdate::trace("waiting for an install to let go of the installation lock " + path + " (" +
                        QXUpdate::fileIDText(file.descriptor()).value_or("?") + ")");
        // The caller never waits for an install to finish.
        std::thread([hold = std::move(hold), file = std::move(file), place, reopened]() mutable {
            const std::string& path = place.path;
            int waited = file.lock(Kind::shared);
            if (waited == 0) {
                settleHold(std::move(hold), std::move(file), place, reopened);
                return;
            }
            QXUpdate::trace("the wait for the installation lock " + path + " ended without a hold (errno " +
                            std::to_string(waited) + ")" + kUnannounced);
            backToIdle(*hold);
        }).detach();
        return;
    }
    QXUpdate::trace("the installation lock " + path + " cannot be held (errno " + std::to_string(error) + ")" +
                    kUnannounced);
    backToIdle(*hold);
}

}  // namespace

InstallHold::InstallHold() : shared_(std::make_shared<Shared>()) {}

InstallHold::~InstallHold() {
    std::lock_guard guard(shared_->lock);
    shared_->dropped = true;
    shared_->file.reset();
}

InstallHold::State InstallHold::state() const {
    std::lock_guard guard(shared_->lock);
    return shared_->state;
}

std::optional<std::string> InstallHold::take(const std::string& bundle, const std::string& root) {
    std::string canonical = QXUpdate::canonicalBundlePath(bundle);
    // Only an install folder (a previous copy kept beside one included) is held.
    if (!BundleIdentity::isInstallFolder(canonical)) return std::nullopt;
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->state != State::idle) return std::nullopt;
        shared_->state = State::beingTaken;
    }
    HoldPlace place{root, SwapPaths::lockFileName(bundle), QXUpdate::installLockPath(bundle, root)};
    auto file = openHoldFile(place.root, place.name, place.path);
    if (!file) {
        backToIdle(*shared_);
        return std::nullopt;
    }
    holdShared(shared_, std::move(*file), place, false);
    return place.path;
}

}  // namespace qx
