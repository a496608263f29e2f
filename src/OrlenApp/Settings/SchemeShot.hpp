#pragma once
// A view's picture for review in one colour scheme: the view is made under a
// stand-in appearance of that scheme and stands on the window's ground, and a
// writer draws the two off screen. Main loop only.
#include <filesystem>
#include <functional>
#include <string>

#include <gtkmm/widget.h>

#include "Platform/Appearance.hpp"

namespace orlen {

struct SchemeShot {
    // Draws `view` `width` wide in the scheme into `<dir>/<name>.png` after
    // `settle` seconds; 0 when written.
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;
    // Makes the view under the scheme's appearance (kept while it is drawn).
    using Make = std::function<Gtk::Widget*(Appearance& appearance)>;

    // The view `make` builds, on `ground` (a CSS colour), drawn by `write`
    // `width` wide as `<folder>/<name>.png`; answers the writer's status.
    static int write(const Writer& write, const std::filesystem::path& folder, const std::string& name, bool dark,
                     const std::string& ground, int width, const Make& make);
};

}  // namespace orlen
