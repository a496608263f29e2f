// The uinput back end of PointerSink, through libevdev.
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cstring>
#include <linux/input.h>

#include "Platform/PointerSink.hpp"

namespace orlen {

namespace {

struct DeviceFree {
    void operator()(libevdev* d) const { libevdev_free(d); }
};
struct UinputDestroy {
    void operator()(libevdev_uinput* u) const { libevdev_uinput_destroy(u); }
};

// Readers of the device act on a group of events only at its SYN_REPORT, so each action here ends
// with one. Results are false when libevdev could not write an event.
class UinputPointerSink final : public PointerSink {
public:
    explicit UinputPointerSink(std::unique_ptr<libevdev_uinput, UinputDestroy> device) : device_(std::move(device)) {}

    std::string_view kind() const override { return "uinput"; }

    bool moveTo(Point p) override {
        // Both axes go out under one report, so the pointer does not visit a point with the new x
        // and the old y. A failed write stops the chain before the report. The casts drop
        // fractions: 99.9 becomes 99.
        return write(EV_ABS, ABS_X, int(p.x)) && write(EV_ABS, ABS_Y, int(p.y)) && sync();
    }

    bool button(Button b, bool down) override {
        // Every button other than left is sent as the right one.
        return write(EV_KEY, b == Button::left ? BTN_LEFT : BTN_RIGHT, down ? 1 : 0) && sync();
    }

    bool scroll(long long dx, long long dy) override {
        // REL_WHEEL counts upward, REL_HWHEEL rightward: positive dx (left) is negative.
        const long long ratio = WheelSteps::hiResPerStep / WheelSteps::pixelsPerStep;
        bool ok = true;
        if (dy != 0) {
            // The high-resolution event carries the whole distance, while the plain wheel event
            // goes out only when take() gives a step count other than 0. The write stands before
            // `&& ok` so that an earlier failure does not skip it.
            ok = write(EV_REL, REL_WHEEL_HI_RES, int(dy * ratio)) && ok;
            if (long long steps = vertical_.take(dy)) ok = write(EV_REL, REL_WHEEL, int(steps)) && ok;
        }
        if (dx != 0) {
            ok = write(EV_REL, REL_HWHEEL_HI_RES, int(-dx * ratio)) && ok;
            if (long long steps = horizontal_.take(dx)) ok = write(EV_REL, REL_HWHEEL, int(-steps)) && ok;
        }
        // The report comes first in the expression, so events already written are still delivered
        // when one of them failed.
        return sync() && ok;
    }

    std::optional<Point> position() override { return std::nullopt; }

    std::string devnode() const override {
        const char* node = libevdev_uinput_get_devnode(device_.get());
        return node ? node : "";
    }

private:
    bool write(unsigned type, unsigned code, int value) {
        return libevdev_uinput_write_event(device_.get(), type, code, value) == 0;
    }
    bool sync() { return write(EV_SYN, SYN_REPORT, 0); }

    std::unique_ptr<libevdev_uinput, UinputDestroy> device_;
    // One counter for each axis, so vertical distance does not count towards horizontal steps.
    WheelSteps vertical_, horizontal_;
};

}  // namespace

// Describes the device in a libevdev object first and creates it from that description last. What
// the device can send is fixed at creation, so everything must be enabled before then.
std::unique_ptr<PointerSink> PointerSink::uinput(const Area& area, std::string* error, const std::string& name) {
    if (area.w <= 0 || area.h <= 0) {
        if (error) *error = "no screen area for the virtual pointer";
        return nullptr;
    }
    std::unique_ptr<libevdev, DeviceFree> dev(libevdev_new());
    if (!dev) {
        if (error) *error = "libevdev could not make a device";
        return nullptr;
    }
    libevdev_set_name(dev.get(), name.c_str());
    libevdev_set_id_bustype(dev.get(), BUS_VIRTUAL);
    libevdev_enable_property(dev.get(), INPUT_PROP_POINTER);
    input_absinfo x{};
    x.minimum = int(area.x);
    // Axis limits are inclusive: an area starting at 0 and 1920 wide runs from 0 to 1919.
    x.maximum = int(area.x + area.w - 1);
    input_absinfo y{};
    y.minimum = int(area.y);
    y.maximum = int(area.y + area.h - 1);
    libevdev_enable_event_code(dev.get(), EV_ABS, ABS_X, &x);
    libevdev_enable_event_code(dev.get(), EV_ABS, ABS_Y, &y);
    // The kernel drops events whose code the device did not declare, so a code newly written by
    // the sink must also be enabled here. Key and relative codes take no extra data, unlike the
    // axes above.
    for (unsigned code : {BTN_LEFT, BTN_RIGHT}) libevdev_enable_event_code(dev.get(), EV_KEY, code, nullptr);
    for (unsigned code : {REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES})
        libevdev_enable_event_code(dev.get(), EV_REL, code, nullptr);

    // libevdev opens /dev/uinput itself and closes it when the device goes.
    libevdev_uinput* made = nullptr;
    // Failure comes back as a negative errno, hence the `-rc` for strerror.
    int rc = libevdev_uinput_create_from_device(dev.get(), LIBEVDEV_UINPUT_OPEN_MANAGED, &made);
    if (rc != 0) {
        if (error) *error = std::string("cannot create the virtual pointer on /dev/uinput: ") + std::strerror(-rc);
        return nullptr;
    }
    // The created device does not depend on `dev`, which is freed on return.
    std::unique_ptr<libevdev_uinput, UinputDestroy> device(made);
    return std::make_unique<UinputPointerSink>(std::move(device));
}

}  // namespace orlen
