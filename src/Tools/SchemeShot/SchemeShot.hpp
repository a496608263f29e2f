#pragma once
// A view's picture for review in one colour scheme: the view is made under a
// stand-in appearance of that scheme and stands on the window's ground, and a
// writer draws the two off screen. Main loop only.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtkmm/widget.h>

#include "MediaShell/Palette.hpp"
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

    // The view `make` builds for each scheme, on the ground `ground` names
    // for the scheme, as "<stem>-light.png" then "<stem>-dark.png"; `drawn`
    // is told each picture written. 0 when both were written, else the first
    // failure's status.
    using Ground = std::function<std::string(bool dark)>;
    using Drawn = std::function<void(const std::filesystem::path& png)>;
    static int eachScheme(const Writer& write, const std::filesystem::path& folder, const std::string& stem, int width,
                          const Ground& ground, const Make& make, const Drawn& drawn = {});

    // The same on each palette's background; each path written on `out`
    // once drawn.
    using MakeIn = std::function<Gtk::Widget*(Appearance& appearance, const Palette& palette)>;
    static int lightThenDark(const Writer& write, const std::filesystem::path& folder, const std::string& stem,
                             int width, std::ostream& out, const MakeIn& make);
};

}  // namespace orlen
