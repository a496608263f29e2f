#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace orlen {

// A connection to an X server of its owner's own, closed when the owner goes.
struct XDisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using XDisplayConnection = std::unique_ptr<Display, XDisplayCloser>;

}  // namespace orlen
