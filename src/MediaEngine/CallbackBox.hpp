#pragma once
// The handler behind libmpv's wake-up and render-update callbacks; its address
// is the context pointer libmpv calls the trampoline with. libmpv calls the
// callback under its own lock and takes that lock when the callback is
// replaced, so a box released after its successor is registered is never
// running.
#include <functional>

namespace orlen {

struct CallbackBox {
    std::function<void()> fire;

    static void trampoline(void* context) {
        if (!context) return;
        auto* box = static_cast<CallbackBox*>(context);
        if (box->fire) box->fire();
    }
};

}  // namespace orlen
