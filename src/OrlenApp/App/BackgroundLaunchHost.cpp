/*
 * Holds one callback until a window of the application has the focus. A request stores it and
 * binds the window hook once; each window change then checks the focus, and the first check that
 * finds it posts the callback to the main loop and empties the slot.
 */
#include "App/BackgroundLaunchHost.hpp"

#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

BackgroundLaunchHost::BackgroundLaunchHost(Hooks hooks) : hooks_(std::move(hooks)) {}

// A run already posted shares this flag, so it does nothing once the host is gone.
BackgroundLaunchHost::~BackgroundLaunchHost() { *alive_ = false; }

bool BackgroundLaunchHost::launchedInBackground(const EnvMap& environment) {
    // Any non-empty autostart value counts, while the other variable must be exactly "1", so
    // "true" does not.
    if (auto it = environment.find(autostartVariable); it != environment.end() && !it->second.empty()) return true;
    auto it = environment.find(backgroundVariable);
    return it != environment.end() && it->second == "1";
}

bool BackgroundLaunchHost::isActive() const { return hooks_.anyWindowActive && hooks_.anyWindowActive(); }

void BackgroundLaunchHost::presentWhenBroughtForward(std::function<void()> again) {
    pending_ = std::move(again);
    if (observing_) return;
    if (!hooks_.observeWindows) {
        Log::line("permissions: no window hook is bound, so the deferred wizard never opens by itself");
        return;
    }
    observing_ = true;
    hooks_.observeWindows([this] { windowsChanged(); });
}

void BackgroundLaunchHost::windowsChanged() {
    if (!pending_ || !isActive()) return;
    // Not inside the toolkit's focus change: a later turn of the main loop.
    MainQueue::post([again = std::move(pending_), alive = alive_] {
        if (*alive) again();
    });
    pending_ = nullptr;
}

}  // namespace orlen
