#pragma once
// The key monitor's share for the home grid: a press of an arrow, Return or
// Escape with no Ctrl, Alt or Super, while no text field has the focus, goes to
// the grid's key handler (HomeGridKeys). An arrow on the home grid with no cursor yet puts the
// cursor on the first channel, as a remote's first direction does.
#include <functional>
#include <optional>
#include <string>

#include <gdkmm/enums.h>

namespace orlen {

class ChannelPresence;
class ChannelState;

struct HomeGridKeyMonitor {
    // "Left", "Right", "Up", "Down", "Return" or "Escape" for a press the grid
    // may take; none for other keys or with Ctrl, Alt or Super held.
    static std::optional<std::string> keyName(unsigned keyval, Gdk::ModifierType modifiers);

    // Answers whether the press was taken.
    static bool press(const std::string& key, ChannelState& state, ChannelPresence& presence,
                      const std::function<bool(const std::string&)>& gridKey);
};

}  // namespace orlen
