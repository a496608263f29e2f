#pragma once
// The phone's trackpad as this computer's pointer: the `pointer`, `click` and
// `scroll` commands become synthetic pointer input for the whole desktop
// (XTEST on an X11 display, a uinput device elsewhere). Before every command
// the control reads whether it may post input, answers a plain sentence when
// it may not, and offers the permission wizard through a hook. Main loop only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gdkmm/display.h>

#include "ChannelKeys/MouseEventNumber.hpp"
#include "ChannelKeys/PointerMotion.hpp"
#include "MediaControl/ControlRequest.hpp"
#include "Platform/PointerSink.hpp"
#include "Platform/Published.hpp"

namespace qx {
class GrantRoute;
}

namespace orlen {

class Defaults;

class PointerControl : public Observable {
public:
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Rect {
        double x = 0, y = 0, w = 0, h = 0;
        bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
        bool operator==(const Rect&) const = default;
    };
    // The monitors in logical points, the first the primary one, and how many
    // device pixels make a logical point.
    struct Screens {
        std::vector<Rect> monitors;
        int scale = 1;
    };

    // What the system grants: an X11 display (XTEST needs no grant), a
    // writable /dev/uinput, or the uinput group given but not active yet.
    struct Access {
        bool x11 = false;
        bool uinputWritable = false;
        bool groupPending = false;
        bool operator==(const Access&) const = default;
    };
    enum class State { allowed, needsRestart, missing };
    static State decide(const Access& access);
    static constexpr const char* needsRestartSentence =
        "the pointer access is on, and it takes effect after you log out of this computer and back in";
    static constexpr const char* missingSentence =
        "this computer needs one setting first: on the computer, allow Orlen Player to move the pointer";

    // How the control reaches the system; `system` is the real one, tests
    // hand in their own.
    struct Environment {
        std::function<Access()> access;
        std::function<Screens()> screens;
        // The back end for this access (XTEST or uinput over the screens); none when it fails.
        std::function<std::unique_ptr<PointerSink>(const Access&, const Screens&)> openSink;
    };
    static Environment system(Glib::RefPtr<Gdk::Display> display);

    // The permission wizard's hooks; empty until the wizard exists.
    struct Hooks {
        std::function<void()> offerTrackpad;  // offer the wizard for the trackpad permission
        std::function<void()> setUp;          // the settings row's set-up button
        // The uinput grant's route, whose remove verb the settings row's
        // "Remove access" runs; none: the row offers no removal.
        qx::GrantRoute* grant = nullptr;
    };

    PointerControl(Defaults& defaults, Environment environment, Hooks hooks);
    PointerControl(Defaults& defaults, Environment environment) : PointerControl(defaults, std::move(environment), Hooks()) {}

    Published<bool> allowed{this, false};
    Published<bool> needsRestart{this, false};

    // The speed factor, read from "orlen.remote.pointerSpeed" once; setting it saves it.
    double speed() const { return speed_; }
    void setSpeed(double speed);
    sigc::signal<void(double)> speedChanged;

    const Hooks& hooks() const { return hooks_; }
    State state() const;
    // The system's grants as last read.
    const Access& access() const { return access_; }

    // A `pointer`, `click` or `scroll` command; a note only when input may not be posted.
    std::optional<std::string> perform(const ControlRequest::Command& command);
    // Reads the permission again into `allowed` and `needsRestart`.
    void refresh();

    void move(long long dx, long long dy);
    void click(std::string_view kind);
    void scroll(long long dx, long long dy);

    // A point kept on a monitor: unchanged when some monitor holds it (or there
    // are none), else pulled onto the monitor holding `near` (the first one
    // when none does), at most to its last whole pixel.
    static Point clamp(Point point, Point near, const std::vector<Rect>& monitors);
    Point clamp(Point point, Point near) const;

    // Where the pointer is, in logical points.
    Point location();
    // The fractions of a point carried from earlier moves.
    PointerMotion::Carry carry() const { return carry_; }
    // Linux input events carry no event number and the system keeps no click
    // counters: the pairing of mouse-downs with mouse-ups stays disabled.
    const MouseEventNumber& mouseNumber() const { return mouseNumber_; }

private:
    PointerSink* sink();
    PointerSink::Point device(Point p) const;

    Defaults& defaults_;
    Environment env_;
    Hooks hooks_;
    double speed_;
    Access access_;
    Screens screens_;
    std::unique_ptr<PointerSink> sink_;
    bool sinkFailed_ = false;
    PointerMotion::Carry carry_;
    std::optional<Point> ownPosition_;  // uinput keeps its own idea of the pointer
    MouseEventNumber mouseNumber_{false};
};

}  // namespace orlen
