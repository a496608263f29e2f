#include "RailView/StripButton.hpp"

#include <memory>

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/root.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/tooltip.h>

#include "RailView/RailPieces.hpp"

namespace orlen {

namespace {

}  // namespace

StripButtonClass::StripButtonClass()
    : Glib::ExtraClassInit([](void* klass, void*) {
          gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "button.activate", nullptr,
                                          [](GtkWidget* widget, const char*, GVariant*) {
                                              auto* place = dynamic_cast<StripButton*>(
                                                  Glib::wrap_auto(G_OBJECT(widget), false));
                                              if (place) place->click();
                                          });
      }) {}

StripButton::StripButton(const std::string& title, Look look, Glyph glyph, std::function<void()> action)
    : Glib::ObjectBase("OrlenStripButton"), StripButtonClass(), title_(title), look_(look), glyph_(std::move(glyph)),
      action_(std::move(action)) {
    // Set before anything asks for the accessible object: the role is fixed once it exists.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, title.c_str(), -1);
    // The lit place (home, the open channel, the library) is the selected one, as in the wide sidebar.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, look.lit, -1);
    set_halign(Gtk::Align::CENTER);
    set_focusable(true);
    set_focus_on_click(false);
    // The focus ring is drawn here, not by the theme: draw again when focus comes or goes.
    signal_state_flags_changed().connect([this](Gtk::StateFlags was) {
        const auto changed = (was ^ get_state_flags()) & (Gtk::StateFlags::FOCUS_VISIBLE | Gtk::StateFlags::FOCUSED);
        if (changed != Gtk::StateFlags::NORMAL) queue_draw();
    });
}

StripButton* StripButton::at(Gtk::Widget& column, double x, double y) {
    for (Gtk::Widget* w = column.pick(x, y, Gtk::PickFlags::DEFAULT); w && w != &column; w = w->get_parent())
        if (auto* place = dynamic_cast<StripButton*>(w)) return place;
    return nullptr;
}

void StripButton::serve(Gtk::Widget& column) {
    // A click counts when the primary button is let go over the place it went down on, as a button's does.
    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_PRIMARY);
    auto down = std::make_shared<StripButton*>(nullptr);
    press->signal_pressed().connect([&column, down](int, double x, double y) { *down = at(column, x, y); });
    press->signal_released().connect([&column, down](int, double x, double y) {
        auto* place = *down;
        *down = nullptr;
        if (place && at(column, x, y) == place) place->click();
    });
    press->signal_cancel().connect([down](Gdk::EventSequence*) { *down = nullptr; });
    column.add_controller(press);

    // Keys reach the column after the focused place, which has no handler of its own.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [&column](guint key, guint, Gdk::ModifierType) {
            if (!pressesButton(key)) return false;
            auto* root = column.get_root();
            auto* focus = root ? root->get_focus() : nullptr;
            for (auto* w = focus; w && w != &column; w = w->get_parent())
                if (auto* place = dynamic_cast<StripButton*>(w)) {
                    place->click();
                    return true;
                }
            return false;
        },
        false);
    column.add_controller(keys);

    // The tooltip is looked up when one is asked for: the place under the pointer, or the focused one.
    column.set_has_tooltip(true);
    column.signal_query_tooltip().connect(
        [&column](int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            StripButton* place = nullptr;
            if (keyboard) {
                auto* root = column.get_root();
                place = root ? dynamic_cast<StripButton*>(root->get_focus()) : nullptr;
            } else {
                place = at(column, x, y);
            }
            if (!place) return false;
            tooltip->set_text(place->title());
            // Shown again when the pointer moves to another place.
            double px = 0, py = 0;
            place->translate_coordinates(column, 0, 0, px, py);
            tooltip->set_tip_area(Gdk::Rectangle(static_cast<int>(px), static_cast<int>(py), place->get_width(),
                                                 place->get_height()));
            return true;
        },
        false);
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
        GdkRGBA fill = look_.fill.gdk(0.1);
        gtk_snapshot_append_color(s, &fill, &box);
        gtk_snapshot_pop(s);
    }
    if (glyph_) glyph_(*snapshot, w, h);
    if (has_visible_focus()) {
        const float widths[4] = {2, 2, 2, 2};
        GdkRGBA c = look_.focus.gdk(0.5);
        const GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    }
}

}  // namespace orlen
