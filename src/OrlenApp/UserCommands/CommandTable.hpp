#pragma once
// The one table of the user's commands: each with its name, what it does and
// its built-in chords. The chords the user may rebind are the shortcut
// actions' (the shortcut store keeps the user's own); the others are fixed:
// the window keys (close a window, Settings' Escape, a card's Return and
// Escape), Settings and its search, and Coming Soon's layout keys. The menu
// bar, the Keyboard pane, the README and the window keys take their chords
// from here, and so do the menus for a command that has no keys (Keyboard
// Shortcuts: only menus reach it). Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shortcuts/KeyCombo.hpp"
#include "Shortcuts/ShortcutAction.hpp"

namespace orlen {

struct UserCommand {
    std::string name;
    std::string title;
    std::vector<KeyCombo> chords;          // the built-in ones, the one shown first first; none for a menu's alone
    std::optional<ShortcutAction> action;  // rebindable: the shortcut action it is
    // The heading the Keyboard pane lists a fixed command under.
    std::string group;
};

struct CommandTable {
    static constexpr const char* windowsGroup = "Windows";
    static constexpr const char* comingSoonGroup = "Coming Soon";
    // Settings on its Keyboard pane: chosen from menus, it has no keys.
    static constexpr const char* keyboardShortcuts = "keyboardShortcuts";

    // The shortcut actions in their order, then the fixed commands.
    static const std::vector<UserCommand>& all();
    static const UserCommand* find(std::string_view name);
    // The fixed commands alone, in order.
    static std::vector<const UserCommand*> fixed();
    // Whether `chord` is one of the built-in chords of command `name`.
    static bool is(std::string_view name, const KeyCombo& chord);
    // The name of Coming Soon's n-th layout key (0-based): "comingSoonLayout1"...
    static std::string comingSoonLayout(std::size_t index);
    // Command `name`'s title as a menu item that opens a window shows it
    // ("Keyboard Shortcuts…").
    static std::string windowItem(std::string_view name);
};

}  // namespace orlen
