#pragma once
// The 22 things a key chord can start, with their built-in chords, texts and
// groups, in the order the key monitor matches them and the settings list them.
#include <optional>
#include <string>
#include <vector>

#include "Shortcuts/KeyCombo.hpp"

namespace orlen {

enum class ShortcutGroup { sidebar, library, playback };

struct ShortcutGroups {
    static const std::vector<ShortcutGroup>& all();
    // The heading the settings list the group under.
    static std::string rawValue(ShortcutGroup group);
    static std::optional<ShortcutGroup> fromRaw(const std::string& raw);
};

enum class ShortcutAction {
    toggleSidebar, pinSidebar, channels, library, backToChannels, reloadChannel, toggleFullScreen,
    previousChannel, nextChannel, focusChannels, focusSidebar, addFolder, findFamily, jump, bigScreen,
    seekBack, seekForward, playPause, fullscreen, speedUp, speedDown, sendTo,
};

struct ShortcutActions {
    // How a chord reaches the action: the application key monitor and menus
    // (app), the pages, library player and Quick Player (play), or no key path.
    enum class Route { app, play, none };

    static const std::vector<ShortcutAction>& all();  // declaration order
    // The case name, the key of the user's overrides.
    static std::string rawValue(ShortcutAction action);
    static std::optional<ShortcutAction> fromRaw(const std::string& raw);

    static std::string title(ShortcutAction action);
    static std::optional<std::string> detail(ShortcutAction action);
    static ShortcutGroup group(ShortcutAction action);
    static KeyCombo defaultPrimary(ShortcutAction action);
    static std::optional<KeyCombo> defaultAlternate(ShortcutAction action);
    static Route route(ShortcutAction action);
};

}  // namespace orlen
