/*
 * Draws a filled circle centred in its area and looks its colour up again at each draw. A new pick
 * or a scheme change therefore needs nothing but a queued redraw.
 */
#include "SettingsWindow/StatusDot.hpp"

#include <numbers>

#include "Platform/Appearance.hpp"
#include "Settings/SettingsKitStyle.hpp"

namespace orlen {

StatusDot::StatusDot(Appearance& appearance, Pick colour) : appearance_(appearance), colour_(colour) {
    set_content_width(side);
    set_content_height(side);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::CENTER);
    // The dot repeats the status its row's text says: a screen reader reads the text.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const RGB c = shown();
        cr->set_source_rgb(c.r, c.g, c.b);
        cr->arc(width / 2.0, height / 2.0, side / 2.0, 0, 2 * std::numbers::pi);
        cr->fill();
    });
    SettingsKitStyle::follow(*this, appearance_, "orlen-status-dot", [this](bool) { queue_draw(); });
}

void StatusDot::setColour(Pick colour) {
    if (colour_ == colour) return;
    colour_ = colour;
    queue_draw();
}

// The pick is a pointer to a member of Palette, so one stored value names the same colour in the
// light and the dark palette and stays valid when the scheme switches.
RGB StatusDot::shown() const { return Palette::forScheme(appearance_.isDark()).*colour_; }

}  // namespace orlen
