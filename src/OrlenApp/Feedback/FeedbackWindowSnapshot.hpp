#pragma once
// A picture of one of our own windows for the feedback service: the window's
// content drawn by the window's own renderer at its scale, over the window's
// background, encoded as JPEG at quality 80. It stays in memory; nothing is
// written to disk, and nothing outside the window (other programs, the
// desktop) can be in it. Main thread only.
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

namespace orlen {

struct FeedbackWindowSnapshot {
    static constexpr int quality = 80;

    // The JPEG of `window`'s content; none when there is no window, it has no
    // content or is not drawn on screen, or the picture cannot be made.
    static std::optional<std::string> capture(Gtk::Window* window);
};

}  // namespace orlen
