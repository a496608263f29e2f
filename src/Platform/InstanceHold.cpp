#include "Platform/InstanceHold.hpp"

#include <cerrno>

#include <glib.h>

namespace orlen {

InstanceHold::InstanceHold(std::filesystem::path folder, std::string applicationID)
    : folder_(std::move(folder)), id_(std::move(applicationID)) {}

std::filesystem::path InstanceHold::runtimeFolder() { return g_get_user_runtime_dir(); }

std::filesystem::path InstanceHold::servingPath() const { return folder_ / (id_ + ".serving"); }
std::filesystem::path InstanceHold::alivePath() const { return folder_ / (id_ + ".alive"); }

std::optional<FileLock> InstanceHold::openLock(const std::filesystem::path& path) {
    // The user's own files in the user's own folder; a link is refused.
    return FileLock::open(path, {.create = true, .mode = 0600, .followLinks = false});
}

bool InstanceHold::otherIsEnding() {
    auto serving = openLock(servingPath());
    auto alive = openLock(alivePath());
    if (!serving || !alive) return false;
    if (serving->tryLock(FileLock::Kind::exclusive) != 0) return false;  // it serves (or starts)
    const bool ending = alive->tryLock(FileLock::Kind::exclusive) == EWOULDBLOCK;
    return ending;  // both files close here and let go of what they took
}

bool InstanceHold::otherServes() {
    auto serving = openLock(servingPath());
    if (!serving) return true;
    return serving->tryLock(FileLock::Kind::exclusive) != 0;
}

InstanceHold::Arrival InstanceHold::arrive(double wait, double retry) {
    auto serving = openLock(servingPath());
    auto alive = openLock(alivePath());
    if (!serving || !alive) return Arrival::unavailable;
    // A copy takes "serving" before "alive" and lets go of it first, so a
    // busy "serving" is a copy that serves or is starting to.
    if (serving->tryLock(FileLock::Kind::exclusive) != 0) return Arrival::serving;
    if (alive->tryLock(FileLock::Kind::exclusive) == 0) return Arrival::none;
    return alive->lockWithin(FileLock::Kind::exclusive, wait, retry) == 0 ? Arrival::endedWaited
                                                                          : Arrival::stillEnding;
}

bool InstanceHold::claim() {
    if (claimed()) return true;
    auto serving = openLock(servingPath());
    auto alive = openLock(alivePath());
    if (!serving || !alive) return false;
    if (serving->tryLock(FileLock::Kind::exclusive) != 0) return false;
    if (alive->tryLock(FileLock::Kind::exclusive) != 0) return false;
    std::lock_guard held(*servingHeld_);
    serving_ = std::move(serving);
    alive_ = std::move(alive);
    return true;
}

void InstanceHold::ending() {
    std::lock_guard held(*servingHeld_);
    serving_.reset();
}

void InstanceHold::keepUntilExit() {
    ending();
    if (alive_) alive_->keepUntilExit();
    alive_.reset();
}

}  // namespace orlen
