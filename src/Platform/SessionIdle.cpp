#include "Platform/SessionIdle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace orlen {

struct SessionIdle::Impl {
    Display* display = nullptr;
    XScreenSaverInfo* info = nullptr;
    ~Impl() {
        if (info) XFree(info);
        if (display) XCloseDisplay(display);
    }
};

SessionIdle::SessionIdle(const std::string& displayName) : impl_(std::make_unique<Impl>()) {
    impl_->display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!impl_->display) {
        error_ = "no X display" + (displayName.empty() ? std::string() : " " + displayName);
        return;
    }
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(impl_->display, &eventBase, &errorBase)) {
        error_ = "the X server has no screen-saver extension";
        return;
    }
    impl_->info = XScreenSaverAllocInfo();
    if (!impl_->info) error_ = "out of memory for the screen-saver reading";
}

SessionIdle::~SessionIdle() = default;

bool SessionIdle::available() const { return impl_->info != nullptr; }

std::optional<double> SessionIdle::secondsSinceInput() const {
    if (!available()) return std::nullopt;
    if (!XScreenSaverQueryInfo(impl_->display, DefaultRootWindow(impl_->display), impl_->info)) return std::nullopt;
    return impl_->info->idle / 1000.0;
}

}  // namespace orlen
