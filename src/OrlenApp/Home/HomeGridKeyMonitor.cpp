#include "Home/HomeGridKeyMonitor.hpp"

#include <gtkmm/editable.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/textview.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"

namespace orlen {

std::optional<std::string> HomeGridKeyMonitor::keyName(unsigned keyval, Gdk::ModifierType modifiers) {
    const auto held = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                      Gdk::ModifierType::META_MASK;
    if ((modifiers & held) != Gdk::ModifierType{}) return std::nullopt;
    switch (keyval) {
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return "Left";
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return "Right";
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return "Up";
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return "Down";
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return "Return";
    case GDK_KEY_Escape: return "Escape";
    default: return std::nullopt;
    }
}

bool HomeGridKeyMonitor::press(const std::string& key, ChannelState& state, ChannelPresence& presence,
                               const std::function<bool(const std::string&)>& gridKey) {
    bool arrow = key == "Left" || key == "Right" || key == "Up" || key == "Down";
    if (arrow && state.showingChannels.get() && !state.active.get() && !state.cursor.get()) {
        auto visible = presence.visible();
        if (visible.empty()) return false;
        state.cursor = visible.front().id;
        return true;
    }
    return gridKey && gridKey(key);
}

void HomeGridKeyMonitor::attach(Gtk::Window& window, ChannelState& state, ChannelPresence& presence,
                                std::function<bool(const std::string&)> gridKey) {
    if (g_object_get_data(G_OBJECT(window.gobj()), "orlen-grid-keys")) return;
    g_object_set_data(G_OBJECT(window.gobj()), "orlen-grid-keys", GINT_TO_POINTER(1));
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [&window, &state, &presence, gridKey = std::move(gridKey)](guint keyval, guint, Gdk::ModifierType modifiers) {
            auto name = keyName(keyval, modifiers);
            if (!name) return false;
            // Typing belongs to the field that has the focus.
            Gtk::Widget* focus = window.get_focus();
            if (focus && (dynamic_cast<Gtk::Editable*>(focus) || dynamic_cast<Gtk::TextView*>(focus))) return false;
            return press(*name, state, presence, gridKey);
        },
        false);
    window.add_controller(keys);
}

}  // namespace orlen
