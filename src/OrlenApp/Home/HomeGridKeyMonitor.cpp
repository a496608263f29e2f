/*
 * Turns a raw key press into a plain key name, then either sets the first cursor itself or hands
 * the name to the grid's key handler. A caller asks for the name first and passes only a real one
 * on to the press step.
 */
#include "Home/HomeGridKeyMonitor.hpp"

#include <gdk/gdkkeysyms.h>


#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"

namespace orlen {

std::optional<std::string> HomeGridKeyMonitor::keyName(unsigned keyval, Gdk::ModifierType modifiers) {
    // Shift and the lock keys are not in this set, so Shift+Left still counts as "Left".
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
    // HomeGridKeys::handle refuses every key while no cursor is set, so the first arrow has to be
    // dealt with here.
    if (arrow && state.showingChannels.get() && !state.active.get() && !state.cursor.get()) {
        auto visible = presence.visible();
        if (visible.empty()) return false;
        state.cursor = visible.front().id;
        return true;
    }
    return gridKey && gridKey(key);
}

}  // namespace orlen
