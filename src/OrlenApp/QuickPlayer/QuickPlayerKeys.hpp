#pragma once
// Key presses as the Quick Player reads them: the chord of a GDK key press and
// the user's bindings of the player's keys, and the routine the window runs
// for each press.
#include <optional>

#include "ChannelKeys/QuickKeyMap.hpp"

namespace orlen {

class ShortcutStore;
class QuickPlayerActions;

namespace QuickPlayerKeys {

// The chord of a key press (GDK key value and modifier state): Return,
// KP_Enter and ISO_Enter are "Return"; BackSpace and Delete "Backspace";
// Escape, space and the arrows (the keypad's too) by name; a key without a
// character, a control character or a private-use one has no chord; any other
// key is its character in lower case. Ctrl sets `command`, Alt `option`,
// Super `control`, Shift `shift`.
std::optional<QuickKeyMap::Chord> chord(unsigned keyval, unsigned state);

// The player's bindings as the store holds them now (read afresh each call,
// so a change applies at the next press).
QuickKeyMap::Bindings bindings(const ShortcutStore& store);

// The key routine: the action the chord means is performed by `actions`;
// true when the press was taken. `exitFullscreen` is taken only in full
// screen.
bool route(QuickPlayerActions& actions, const QuickKeyMap::Chord& chord, const QuickKeyMap::Bindings& bindings);

}  // namespace QuickPlayerKeys
}  // namespace orlen
