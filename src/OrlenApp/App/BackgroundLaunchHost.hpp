#pragma once
// What the permission wizard's launch decision asks of the application:
// whether one of its windows is the one the person uses, and a run of the
// decision deferred until the person next brings the application forward
// (a launch in the background opens no window by itself). The windows come
// through two hooks, so the host needs no toolkit of its own and a test can
// drive it; the deferred run happens once, on a later turn of the main loop.
#include <functional>
#include <memory>
#include <string>

#include "PermissionKit/QXLaunchDecision.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class BackgroundLaunchHost final : public qx::QXLaunchHost {
public:
    static constexpr const char* autostartVariable = "DESKTOP_AUTOSTART_ID";
    static constexpr const char* backgroundVariable = "QX_BACKGROUND_LAUNCH";

    struct Hooks {
        // Whether a window of the application has the focus now.
        std::function<bool()> anyWindowActive;
        // Calls its argument after every change of a window's focus or
        // visibility, for the rest of the run.
        std::function<void(std::function<void()>)> observeWindows;
    };

    explicit BackgroundLaunchHost(Hooks hooks);
    ~BackgroundLaunchHost() override;

    // An autostart at login, or a relaunch asked for in the background.
    static bool launchedInBackground(const EnvMap& environment);

    bool isActive() const override;
    // Keeps the newest `again` only; without a window hook it never runs (said once).
    void presentWhenBroughtForward(std::function<void()> again) override;
    bool waiting() const { return static_cast<bool>(pending_); }

private:
    void windowsChanged();
    Hooks hooks_;
    std::function<void()> pending_;
    bool observing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
