#pragma once
// How long the session has gone without keyboard or pointer input: from the X
// server's screen-saver extension (XScreenSaver) on X11, or from GNOME's
// compositor (org.gnome.Mutter.IdleMonitor on the session bus) under a GNOME
// Wayland session, where the X server sees only its own clients. The reading
// covers every application of the session, not only ours.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orlen {

class SessionIdle {
public:
    // Connects to the X display `displayName` (empty: $DISPLAY). Without an X
    // server or its screen-saver extension the object is not available and
    // says why in `error`.
    explicit SessionIdle(const std::string& displayName = {});
    ~SessionIdle();
    SessionIdle(const SessionIdle&) = delete;
    SessionIdle& operator=(const SessionIdle&) = delete;

    // GNOME's idle monitor on the bus at `busAddress` (empty: the session bus).
    // Not available when the bus cannot be reached; a reading the monitor
    // does not give is nothing.
    static std::unique_ptr<SessionIdle> mutter(const std::string& busAddress = {});
    // The reading this session offers, by its environment: GNOME's monitor in
    // a GNOME Wayland session (WAYLAND_DISPLAY set, XDG_CURRENT_DESKTOP naming
    // GNOME), else the X server's.
    static std::unique_ptr<SessionIdle> forSession(const std::map<std::string, std::string>& environment);

    bool available() const;
    // Seconds since the last input event of any kind in the session; nothing
    // when not available or not answered.
    std::optional<double> secondsSinceInput() const;
    std::string error() const { return error_; }
    // "X screen saver" or "GNOME idle monitor".
    const char* source() const;

private:
    struct Impl;
    struct MutterTag {};
    SessionIdle(MutterTag, const std::string& busAddress);
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace orlen
