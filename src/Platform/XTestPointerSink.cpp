// The XTEST back end of PointerSink.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

#include "Platform/PointerSink.hpp"
#include "Platform/XDisplayConnection.hpp"

namespace orlen {

namespace {

class XTestPointerSink final : public PointerSink {
public:
    explicit XTestPointerSink(XDisplayConnection display) : display_(std::move(display)) {}

    std::string_view kind() const override { return "XTEST"; }

    bool moveTo(Point p) override {
        bool ok = XTestFakeMotionEvent(display_.get(), -1, int(p.x), int(p.y), CurrentTime);
        // A round trip: once this returns the server has moved the pointer, so
        // every other client (and the next step of the move) reads the new place.
        XSync(display_.get(), False);
        return ok;
    }

    bool button(Button b, bool down) override {
        bool ok = XTestFakeButtonEvent(display_.get(), b == Button::left ? 1 : 3, down ? True : False, CurrentTime);
        XFlush(display_.get());
        return ok;
    }

    bool scroll(long long dx, long long dy) override {
        // Button 4 scrolls up, 5 down, 6 left, 7 right.
        bool ok = clicks(vertical_.take(dy), 4, 5);
        ok = clicks(horizontal_.take(dx), 6, 7) && ok;
        XFlush(display_.get());
        return ok;
    }

    std::optional<Point> position() override {
        Window root = DefaultRootWindow(display_.get()), rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_.get(), root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
        return Point{rx, ry};
    }

private:
    bool clicks(long long steps, unsigned positive, unsigned negative) {
        unsigned button = steps >= 0 ? positive : negative;
        bool ok = true;
        for (long long i = 0, n = steps >= 0 ? steps : -steps; i < n; ++i) {
            ok = XTestFakeButtonEvent(display_.get(), button, True, CurrentTime) && ok;
            ok = XTestFakeButtonEvent(display_.get(), button, False, CurrentTime) && ok;
        }
        return ok;
    }

    XDisplayConnection display_;
    WheelSteps vertical_, horizontal_;
};

}  // namespace

std::unique_ptr<PointerSink> PointerSink::xtest(const std::string& displayName, std::string* error) {
    XDisplayConnection display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (!display) {
        if (error) *error = "cannot open the X display " + displayName;
        return nullptr;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &errorBase, &major, &minor)) {
        if (error) *error = "the X display has no XTEST extension";
        return nullptr;
    }
    return std::make_unique<XTestPointerSink>(std::move(display));
}

}  // namespace orlen
