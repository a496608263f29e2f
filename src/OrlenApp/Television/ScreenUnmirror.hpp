#pragma once
// Ends the mirroring of one screen on X11: the RandR output of the kernel
// connector gets its preferred mode on a free CRTC of its own, right of the
// screens in use, the desktop widened to hold it. Only for this session: the
// saved display layout is left alone. Main loop only.
#include <optional>
#include <string>

namespace orlen {

struct ScreenUnmirror {
    // True when the output got a CRTC of its own, false when RandR refused,
    // none when this is not X11 or no output drives `connector`.
    static std::optional<bool> x11(const std::string& connector);
};

}  // namespace orlen
