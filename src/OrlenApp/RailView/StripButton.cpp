#include "RailView/StripButton.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include "RailView/RailPieces.hpp"

namespace orlen {

namespace {

GdkRGBA rgba(const RGB& c, double alpha) {
    return GdkRGBA{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(alpha)};
}

}  // namespace

StripButton::StripButton(const std::string& title, Look look, Glyph glyph, std::function<void()> action)
    : Glib::ObjectBase("OrlenStripButton"), look_(look), glyph_(std::move(glyph)), action_(std::move(action)) {
    // Set before anything asks for the accessible object: the role is fixed once it exists.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    askedTooltip(*this, title);
    set_halign(Gtk::Align::CENTER);
    set_focusable(true);
    set_focus_on_click(false);

    // A click counts when the primary button is let go over the place, as a button's does.
    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_PRIMARY);
    press->signal_released().connect([this](int, double x, double y) {
        if (x >= 0 && y >= 0 && x < get_width() && y < get_height()) click();
    });
    add_controller(press);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            switch (key) {
                case GDK_KEY_Return:
                case GDK_KEY_KP_Enter:
                case GDK_KEY_ISO_Enter:
                case GDK_KEY_space:
                case GDK_KEY_KP_Space:
                    click();
                    return true;
                default:
                    return false;
            }
        },
        false);
    add_controller(keys);
    // The focus ring is drawn here, not by the theme: draw again when focus comes or goes.
    signal_state_flags_changed().connect([this](Gtk::StateFlags was) {
        const auto changed = (was ^ get_state_flags()) & (Gtk::StateFlags::FOCUS_VISIBLE | Gtk::StateFlags::FOCUSED);
        if (changed != Gtk::StateFlags::NORMAL) queue_draw();
    });
}

void StripButton::click() {
    if (action_) action_();
}

void StripButton::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& mb, int& nb) const {
    minimum = natural = side;
    mb = nb = -1;
}

void StripButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, w, h);
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &box, 9);
    if (look_.lit) {
        gtk_snapshot_push_rounded_clip(s, &shape);
        GdkRGBA fill = rgba(look_.fill, 0.1);
        gtk_snapshot_append_color(s, &fill, &box);
        gtk_snapshot_pop(s);
    }
    if (glyph_) glyph_(*snapshot, w, h);
    if (has_visible_focus()) {
        const float widths[4] = {2, 2, 2, 2};
        GdkRGBA c = rgba(look_.focus, 0.5);
        const GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    }
}

}  // namespace orlen
