#pragma once
// The key path's steps as a test sets them: each one a function the test may
// leave empty (then the step takes nothing and an action does nothing).
#include <functional>
#include <string>

#include "Shortcuts/KeyRouter.hpp"

namespace orlen::test {

struct KeySteps : KeyRouter::Handlers {
    std::function<KeyRouter::WindowAnswer(const KeyRouter::Press&, const std::optional<KeyCombo>&)> onWindowKeys;
    std::function<void(ShortcutAction)> onPerform;
    std::function<bool(const std::string& key)> onGridKey;
    std::function<bool(GtkWindow*)> onSettingsSearch;
    std::function<bool(const KeyCombo&)> onLibraryKeys;
    std::function<bool(const KeyCombo&)> onTileKeys;

    KeyRouter::WindowAnswer windowKeys(const KeyRouter::Press& press, const std::optional<KeyCombo>& chord) override {
        return onWindowKeys ? onWindowKeys(press, chord) : KeyRouter::WindowAnswer::none;
    }
    void perform(ShortcutAction action) override {
        if (onPerform) onPerform(action);
    }
    bool gridKey(const std::string& key) override { return onGridKey && onGridKey(key); }
    bool settingsSearch(GtkWindow* window) override { return onSettingsSearch && onSettingsSearch(window); }
    bool libraryKeys(const KeyCombo& chord) override { return onLibraryKeys && onLibraryKeys(chord); }
    bool tileKeys(const KeyCombo& chord) override { return onTileKeys && onTileKeys(chord); }
};

}  // namespace orlen::test
