#pragma once
// The permission layer's readings and requests of this system's grants. A
// pane is the link a permission record names for where its grant lives; the
// links are kept as opaque ids (this system has no settings panes behind
// them) and compared as text. A reading says whether this process can use
// the grant now; a request asks for it once, never when a fresh copy of the
// application already holds it (QXPermissionRequest).
//
// On this system:
// - pointer control (the Accessibility pane): a pointer route exists, that is
//   /dev/uinput opens for writing or the session is X11 (XTEST needs no grant);
// - the Apple TV remote (the Input Monitoring pane): its raw nodes open;
// - screen recording: the X11 session lets a process read other windows,
//   Wayland's capture portal asks on every capture;
// - full disk access: only a Flatpak or a Snap sandbox hides the user's files.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/DeviceAccess.hpp"
#include "Platform/LoginClock.hpp"
#include "PermissionKit/QXPermissionRequest.hpp"

namespace qx {

// The grant runs a request ends in when the grant is missing: they ask for
// the administrator's password and install the device rule.
class QXGrantPrompts {
public:
    virtual ~QXGrantPrompts() = default;
    // The pointer's virtual input device.
    virtual void pointer() = 0;
    // The Apple TV remotes' raw nodes.
    virtual void remote() = 0;
};

class QXPermissionProbes {
public:
    struct Pane {
        static constexpr std::string_view accessibility =
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
        static constexpr std::string_view screenRecording =
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
        static constexpr std::string_view inputMonitoring =
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
        static constexpr std::string_view fullDisk =
            "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
        static constexpr std::string_view microphone =
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
        static constexpr std::string_view camera =
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera";
        static constexpr std::string_view automation =
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
        static constexpr std::string_view loginItems = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
    };

    // The pointer pane's name; one name on this system, so the wording rule
    // changes no text of the application's own.
    static constexpr std::string_view accessibilityPaneName = "Accessibility";
    // The device system keeps no "denied" answer for the remote's nodes.
    static bool listenEventDenied() { return false; }
    // The Input Monitoring pane for the Accessibility pane when listen access
    // is denied while Accessibility is on; else `pane`.
    static std::string paneFor(std::string_view pane, bool listenDenied, bool accessibilityOn);

    // How long a capture reading may still be stale after a boot or a login.
    double screenCaptureSettleSeconds = 180;
    // Seconds of the settle window still to go: `sinceLogin` when known,
    // else `uptime`, never more than `uptime`, taken from the window.
    double screenCaptureSettleRemaining(double uptime, std::optional<double> sinceLogin) const;
    bool screenCaptureSettled(double uptime, std::optional<double> sinceLogin) const {
        return screenCaptureSettleRemaining(uptime, sinceLogin) == 0;
    }
    // The full disk reading from the environment: false only in a sandbox. Pure.
    static bool fullDiskReading(const orlen::EnvMap& environment) { return !orlen::DeviceAccess::isSandboxed(environment); }

    struct Services {
        orlen::DeviceAccess& device;
        orlen::LoginClock& login;
        QXRequestHost& host;
        QXGrantPrompts& prompts;
    };
    explicit QXPermissionProbes(Services services) : s_(services) {}

    // Readings.
    bool accessibility() const { return s_.device.uinput().writable; }
    bool screenRecording() const { return s_.device.x11(); }
    bool fullDiskAccess() const { return !s_.device.sandboxed(); }
    bool canReadOtherWindows() const { return s_.device.accessibilityBusAnswers(100); }
    // A listen-only tap of other programs' keys exists on X11 only; nothing is created.
    bool canCreateListenOnlyEventTap() const { return s_.device.x11(); }
    // The trackpad's capability: a pointer route exists.
    bool pointerRoute() const { return s_.device.pointerRoute(); }
    // The pointer goes through the virtual input device (not XTEST on X11).
    bool pointerRouteIsUinput() const { return !s_.device.x11() && s_.device.uinput().writable; }
    // The trackpad's checkbox: the pointer rule is ours, or the group waits for a new login.
    bool pointerGrantRecorded() const { return s_.device.pointerGrantRecorded(); }
    // The Apple TV remote's capability.
    bool remoteAccess() const { return s_.device.remoteGranted(); }
    std::optional<double> secondsSinceLogin(double now) const { return s_.login.secondsSinceLogin(now); }

    // Requests (QXPermissionRequest's steps with each pane, reading and prompt).
    void requestAccessibilityPrompt();
    void requestPostEventPrompt();
    void requestScreenRecordingPrompt();
    void requestInputMonitoringPrompt();

    static constexpr std::string_view noPromptLine = "no prompt on Linux for ";

private:
    Services s_;
};

}  // namespace qx
