#pragma once
// The preferences the keyboard shortcuts own (standard domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct ShortcutsSettings {
    // The user's chords: action to its binding, an object or that object's
    // JSON text as earlier versions wrote it (ShortcutStore::loadOverrides).
    static constexpr Setting<SettingValue> shortcuts{"orlen.shortcuts"};
    // The four skip lengths, whole seconds.
    static constexpr Setting<SettingList> seekSeconds{"orlen.seekSeconds"};
    // Stored shortcuts that could not be read, kept for the user as they
    // were: the first here, later different ones under refusedAgain.at("2"), "3"...
    static constexpr Setting<SettingValue> refused{"orlen.shortcuts.refused"};
    static constexpr SettingFamily<SettingValue> refusedAgain{"orlen.shortcuts.refused."};
};

}  // namespace orlen
