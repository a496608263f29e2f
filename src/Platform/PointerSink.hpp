#pragma once
// Synthetic pointer input for the whole desktop, as a real mouse would make
// it. Two back ends: XTEST on an X11 display (motion in root-window pixels,
// buttons 1 and 3, wheel buttons 4 to 7), and a uinput device through libevdev
// where /dev/uinput is writable (an absolute pointer over the given area,
// BTN_LEFT/BTN_RIGHT, REL_WHEEL/REL_HWHEEL with their high-resolution forms).
//
// Scroll deltas are pixels with the edge rule's signs: positive dy scrolls up,
// positive dx scrolls left. 40 pixels make one wheel step (120 high-resolution
// units); what is left is carried to the next scroll.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

class PointerSink {
public:
    enum class Button { left, right };
    struct Point {
        long x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    // The device's coordinate area (for uinput: the union of the monitors).
    struct Area {
        long x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Area&) const = default;
    };

    // Pixels into whole wheel steps, the remainder carried.
    struct WheelSteps {
        static constexpr long long pixelsPerStep = 40;
        static constexpr long long hiResPerStep = 120;
        long long carry = 0;
        // Whole steps in `pixels` plus the carry, cut toward zero.
        long long take(long long pixels);
    };

    virtual ~PointerSink() = default;
    // "XTEST" or "uinput".
    virtual std::string_view kind() const = 0;
    // Absolute motion in device pixels. False when nothing could be posted.
    virtual bool moveTo(Point p) = 0;
    virtual bool button(Button button, bool down) = 0;
    virtual bool scroll(long long dx, long long dy) = 0;
    // Where the pointer is, when the back end can read it (XTEST); none for uinput.
    virtual std::optional<Point> position() = 0;

    // A connection of its own to the X display `displayName` ("" for $DISPLAY);
    // none, with the reason in `error`, without the display or its XTEST extension.
    static std::unique_ptr<PointerSink> xtest(const std::string& displayName, std::string* error = nullptr);
    static constexpr const char* uinputName = "Orlen Player pointer";
    // A new virtual pointer over `area`, named `name` to the kernel; none, with
    // the reason, when /dev/uinput cannot be used.
    static std::unique_ptr<PointerSink> uinput(const Area& area, std::string* error = nullptr,
                                               const std::string& name = uinputName);
    // The device node (/dev/input/eventN) of a uinput sink; empty for others.
    virtual std::string devnode() const { return {}; }
};

}  // namespace orlen
