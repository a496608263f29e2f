// The XTEST back end of KeySink.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

#include "Platform/KeySink.hpp"
#include "Platform/XDisplayConnection.hpp"

namespace orlen {

namespace {

class XTestKeySink final : public KeySink {
public:
    explicit XTestKeySink(XDisplayConnection display) : display_(std::move(display)) {}

    // Sends the key as a full press and release with the modifiers held around it. Both lookups
    // come before the first event, so an unknown name or a key missing from the keyboard mapping
    // returns false with nothing pressed.
    bool press(const std::string& keysym, Modifiers modifiers) override {
        Display* d = display_.get();
        KeySym sym = XStringToKeysym(keysym.c_str());
        if (sym == NoSymbol) return false;
        KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0) return false;
        std::vector<KeyCode> held;
        auto hold = [&](bool on, KeySym modifier) {
            if (!on) return;
            if (KeyCode c = XKeysymToKeycode(d, modifier)) held.push_back(c);
        };
        hold(modifiers.control, XK_Control_L);
        hold(modifiers.alt, XK_Alt_L);
        hold(modifiers.super, XK_Super_L);
        hold(modifiers.shift, XK_Shift_L);
        bool ok = true;
        // The call stands before `&& ok` so that a failure does not skip later events, above all
        // the releases: a key without its release would stay down on the server.
        for (KeyCode c : held) ok = XTestFakeKeyEvent(d, c, True, CurrentTime) && ok;
        ok = XTestFakeKeyEvent(d, code, True, CurrentTime) && ok;
        ok = XTestFakeKeyEvent(d, code, False, CurrentTime) && ok;
        // Released in reverse: control and shift go down in that order, then shift comes up before
        // control.
        for (auto it = held.rbegin(); it != held.rend(); ++it) ok = XTestFakeKeyEvent(d, *it, False, CurrentTime) && ok;
        // Sends the buffered events and waits until the server has handled them.
        XSync(d, False);
        return ok;
    }

private:
    XDisplayConnection display_;
};

}  // namespace

std::unique_ptr<KeySink> KeySink::xtest(const std::string& displayName, std::string* error) {
    XDisplayConnection display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (!display) {
        if (error) *error = "no X display";
        return nullptr;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    // Checked once here, before a sink exists; on failure the display is closed on return.
    if (!XTestQueryExtension(display.get(), &event, &errorBase, &major, &minor)) {
        if (error) *error = "the X display has no XTEST extension";
        return nullptr;
    }
    return std::make_unique<XTestKeySink>(std::move(display));
}

}  // namespace orlen
