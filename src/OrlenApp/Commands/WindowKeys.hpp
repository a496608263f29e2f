#pragma once
// What the key window makes of a press before the main window's steps see
// it (KeyRouter::Handlers::windowKeys):
//  - a window showing a card (an alert, a question) gives Return and Escape
//    to the card mounted last, its default button and its cancel, whatever has
//    the focus, and lets every other press go to the card's own widgets:
//    nothing reaches the window behind the card;
//  - Ctrl+W closes any window but the main one (Settings, a Quick Player,
//    the set-up windows);
//  - Escape in Settings first clears the text field it is in when that has
//    text, then closes the window; in a popover the popover keeps it;
//  - in the main window the grid's gold cursor and the keyboard focus are
//    one mark: Tab takes the cursor off and the focus carries the mark on
//    (onto the next tile, whose cursor it brings, or off the grid, so Return
//    opens the focused thing); a key the grid takes takes the focus off
//    whatever held it but a grid tile (KeyRouter; Home puts it on the
//    cursor's tile);
//  - a window other than the main one keeps every key from the main
//    window's grid, library player and page steps; chords with Ctrl or Super
//    still reach the app actions.
// Main thread.
#include <optional>

#include "Shortcuts/KeyCombo.hpp"
#include "Shortcuts/KeyRouter.hpp"

namespace orlen {

class ChannelState;

struct WindowKeys {
    // `channels`: the home grid's cursor.
    static KeyRouter::WindowAnswer answer(const KeyRouter::Press& press, const std::optional<KeyCombo>& chord,
                                          ChannelState& channels);
};

}  // namespace orlen
