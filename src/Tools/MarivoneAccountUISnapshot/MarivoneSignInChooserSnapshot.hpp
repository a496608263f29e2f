#pragma once
// Pictures of the sign-in method chooser for review, light and dark: every
// method offered with Google as the last one used, and the same chooser
// after a failed link sign-in (its red line).
// Nothing signs in and nothing is stored. Main loop only.
#include <filesystem>
#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace marivone {

struct MarivoneSignInChooserSnapshot {
    static constexpr int width = 480;

    // Draws `view` `width` wide in the scheme into `<dir>/<name>.png` after
    // `settle` seconds; 0 when written.
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;

    // Writes signin-chooser-{light,dark}.png and
    // signin-chooser-failed-{light,dark}.png into `folder`; the first failing
    // status of `write`, else 0.
    static int write(const std::filesystem::path& folder, const Writer& write);
};

}  // namespace marivone
