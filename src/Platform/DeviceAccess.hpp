#pragma once
// What this session may do with the devices the phone remote and the Apple TV
// remote need, read without asking anyone: whether a pointer route exists (a
// writable /dev/uinput, or an X11 session, where XTEST needs no grant), whether
// the project's uinput rule is installed with exactly the project's content,
// whether the remotes' raw nodes open, and what the session type allows
// besides. The session type comes from the environment alone, so a reading
// never connects to a display.
#include <filesystem>
#include <string>

#include "Platform/Environment.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/HidRemoteSource.hpp"
#include "Platform/UinputAccess.hpp"

namespace orlen {

struct DeviceAccessPaths {
    std::filesystem::path uinput = "/dev/uinput";
    std::filesystem::path etc = "/etc";
    HidPaths hid;
    // The session bus the accessibility bus launcher is asked on; empty: the session's own.
    std::string sessionBus;
};

class DeviceAccess {
public:
    // The uinput rule the access helper installs: the seat's user gets the
    // virtual input device ("uaccess"), and the node exists before the module
    // is loaded on demand ("static_node").
    static constexpr const char* pointerRulesName = "70-orlen-uinput.rules";
    static constexpr const char* pointerRule =
        "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", OPTIONS+=\"static_node=uinput\", TAG+=\"uaccess\"\n";

    explicit DeviceAccess(EnvMap environment, DeviceAccessPaths paths = {});

    // The session's display server by the environment: Wayland when
    // XDG_SESSION_TYPE says "wayland" or WAYLAND_DISPLAY is set, else X11 when
    // DISPLAY is set. Pure.
    static bool isX11(const EnvMap& environment);
    // Running in a Flatpak or a Snap, whose sandbox hides the user's files. Pure.
    static bool isSandboxed(const EnvMap& environment);

    bool x11() const { return isX11(environment_); }
    bool sandboxed() const { return isSandboxed(environment_); }
    UinputAccess uinput() const { return UinputAccess::probe(paths_.uinput); }
    // A pointer route exists: /dev/uinput opens for writing, or the session is X11.
    bool pointerRoute() const;
    // <etc>/udev/rules.d/70-orlen-uinput.rules holds exactly `pointerRule`.
    bool pointerRuleInstalled() const;
    // What the pointer's settings checkbox reads: the rule is ours, or the
    // uinput group was given but this login does not carry it yet.
    bool pointerGrantRecorded() const;
    // Every remote node present may be read by this user (no node is opened);
    // with none present, the remote rule is installed.
    bool remoteGranted() const;
    // The same reading as an object, for those that ask it themselves.
    const HidAccess& remoteAccess() const { return hid_; }
    // The accessibility (AT-SPI) bus launcher answers within `timeoutMs`.
    bool accessibilityBusAnswers(int timeoutMs = 100) const;

    std::filesystem::path pointerRulesFile() const { return paths_.etc / "udev" / "rules.d" / pointerRulesName; }
    const DeviceAccessPaths& paths() const { return paths_; }

private:
    EnvMap environment_;
    DeviceAccessPaths paths_;
    SystemHidAccess hid_;
};

}  // namespace orlen
