/*
 * Sets a tooltip, briefly hiding a visible widget that has no parent and then showing it again.
 */
#include "QXMenuKit/QXHelpText.hpp"

#include <gtkmm/widget.h>

namespace qx {

void setHelpText(Gtk::Widget& widget, const std::string& text) {
    const bool hide = widget.get_visible() && !widget.get_parent();
    if (hide) widget.set_visible(false);
    widget.set_tooltip_text(text);
    if (hide) widget.set_visible(true);
}

}  // namespace qx
