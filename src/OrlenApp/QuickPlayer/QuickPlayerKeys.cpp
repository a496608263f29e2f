/*
 * Turns GDK key presses and the user's stored shortcuts into the same chord form, so that the two
 * can be compared. A press goes through chord(), the stored keys through bindings(), and route()
 * looks the one up in the other and hands the resulting action to the player. A press that yields
 * no chord or no action is left to the caller.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerKeys.hpp"

#include <gdk/gdk.h>
#include <glib.h>

#include "OrlenApp/QuickPlayer/QuickPlayerActions.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen::QuickPlayerKeys {

namespace {

// Keys that should act alike share one name, so a binding on "Backspace" also answers to Delete.
// Names are looked up before characters, because Return, Escape and space would otherwise be
// turned away by the character test in chord().
std::optional<std::string> namedKey(unsigned keyval) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: return "Return";
        case GDK_KEY_BackSpace:
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: return "Backspace";
        case GDK_KEY_Escape: return "Escape";
        case GDK_KEY_space:
        case GDK_KEY_KP_Space: return "Space";
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return "Up";
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return "Down";
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return "Left";
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return "Right";
        default: return std::nullopt;
    }
}

// The range in the basic plane, then the two private planes at the top of Unicode with whatever
// lies above them.
bool privateUse(gunichar c) {
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

// The four flags are plain bools passed by position. Their order must match the one chord() uses,
// since the compiler would not notice a swap.
QuickKeyMap::Chord chordOf(const KeyCombo& combo) {
    return QuickKeyMap::Chord(combo.key, combo.command, combo.option, combo.control, combo.shift);
}

}  // namespace

std::optional<QuickKeyMap::Chord> chord(unsigned keyval, unsigned state) {
    std::string key;
    if (auto named = namedKey(keyval)) {
        key = *named;
    } else {
        gunichar c = gdk_keyval_to_unicode(keyval);
        if (c == 0 || g_unichar_iscntrl(c) || c <= 32 || privateUse(c) || !g_unichar_validate(c)) return std::nullopt;
        // Lower case makes the key independent of Shift and Caps Lock; Shift is kept as its own
        // flag. Shift and Z arrive as "Z" and become the key "z" with shift set.
        c = g_unichar_tolower(c);
        char utf8[8] = {};
        int n = g_unichar_to_utf8(c, utf8);
        key.assign(utf8, static_cast<std::size_t>(n));
    }
    return QuickKeyMap::Chord(std::move(key), (state & GDK_CONTROL_MASK) != 0, (state & GDK_ALT_MASK) != 0,
                              (state & GDK_SUPER_MASK) != 0, (state & GDK_SHIFT_MASK) != 0);
}

QuickKeyMap::Bindings bindings(const ShortcutStore& store) {
    QuickKeyMap::Bindings b;
    // Keeps the store's order of combos. An action with no combos gets an empty list.
    auto chords = [&](ShortcutAction action) {
        std::vector<QuickKeyMap::Chord> out;
        for (auto& combo : store.combos(action)) out.push_back(chordOf(combo));
        return out;
    };
    b.playPause = chords(ShortcutAction::playPause);
    b.seekBack = chords(ShortcutAction::seekBack);
    b.seekForward = chords(ShortcutAction::seekForward);
    b.speedUp = chords(ShortcutAction::speedUp);
    b.speedDown = chords(ShortcutAction::speedDown);
    b.fullscreen = chords(ShortcutAction::fullscreen);
    b.seek = store.seek();
    return b;
}

bool route(QuickPlayerActions& actions, const QuickKeyMap::Chord& chord, const QuickKeyMap::Bindings& bindings) {
    auto action = QuickKeyMap::action(chord, bindings);
    if (!action) return false;
    // Outside full screen the press is reported as not taken and nothing is performed, so the
    // caller can still use it.
    if (action->kind == QuickKeyMap::Action::Kind::exitFullscreen && !actions.model().fullscreen.get()) return false;
    actions.perform(*action);
    return true;
}

}  // namespace orlen::QuickPlayerKeys
