#pragma once
// How long the session has gone without keyboard or pointer input, from the
// X server's screen-saver extension (XScreenSaver) on X11. The reading covers
// every application of the session, not only ours.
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

    bool available() const;
    // Seconds since the last input event of any kind in the session; nothing
    // when not available.
    std::optional<double> secondsSinceInput() const;
    std::string error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace orlen
