/*
 * Decides under one mutex whether a keyring operation may run, and keeps the tallies that go with
 * the answer. allow() tests the open flag and counts a refusal in one hold of the lock, so an
 * opening on another thread falls wholly before or after it. The log line and the launch check are
 * sent after the lock is released.
 */
#include "MarivoneAccount/MarivoneAccountGate.hpp"

#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace marivone {

void MarivoneAccountGate::openForTheRunningApp(std::function<void()> launchCheck) {
    bool queue;
    {
        std::lock_guard g(lock_);
        open_ = true;
        // Test and set share one lock hold, so two threads opening at once cannot both queue the
        // check; a later call drops its launchCheck.
        queue = !launchQueued_;
        launchQueued_ = true;
    }
    if (queue) orlen::MainQueue::post(std::move(launchCheck));
}

bool MarivoneAccountGate::isOpen() const {
    std::lock_guard g(lock_);
    return open_;
}

std::int64_t MarivoneAccountGate::refusals() const {
    std::lock_guard g(lock_);
    return refusals_;
}

std::int64_t MarivoneAccountGate::keychainCalls() const {
    std::lock_guard g(lock_);
    return keychainCalls_;
}

bool MarivoneAccountGate::allow(const std::string& label) {
    bool wasWarned;
    {
        std::lock_guard g(lock_);
        if (open_) return true;
        ++refusals_;
        wasWarned = warned_;
        warned_ = true;
    }
    if (!wasWarned)
        orlen::Log::line(
            "MarivoneAccount: the account gate is shut in this process, so \"" + label +
            "\" was answered as signed out and the keychain was not read. That is correct for a CLI, selftest or "
            "render run. If this IS the running app, call MarivoneAccountGate.openForTheRunningApp() on the launch "
            "path, after the command-line dispatch and before the app object is created.");
    return false;
}

void MarivoneAccountGate::noteKeychainCall() {
    std::lock_guard g(lock_);
    ++keychainCalls_;
}

}  // namespace marivone
