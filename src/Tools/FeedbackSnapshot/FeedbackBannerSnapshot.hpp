#pragma once
// Pictures of the screenshot banner for review: the banner as it is offered
// over a window of the application's colours, in light and dark. Main loop
// only.
#include <filesystem>
#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace orlen {

struct FeedbackBannerSnapshot {
    static constexpr int windowWidth = 720;
    static constexpr int windowHeight = 220;

    // Draws `view` `width` wide in the scheme into `<dir>/<name>.png` after
    // `settle` seconds; 0 when written.
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;

    // Writes feedback-banner-light.png and feedback-banner-dark.png into
    // `folder`; the first failing status of `write`, else 0.
    static int write(const std::filesystem::path& folder, const Writer& write);
};

}  // namespace orlen
