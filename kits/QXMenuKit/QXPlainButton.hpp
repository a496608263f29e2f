#pragma once
// Strips a Gtk::Button of the desktop theme's chrome (background, border,
// padding, focus outline, hover and pressed looks): the kit's buttons draw
// their whole look themselves.
namespace Gtk {
class Button;
}

namespace qx {

struct QXPlainButton {
    static void apply(Gtk::Button& button);
};

}  // namespace qx
