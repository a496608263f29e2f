#pragma once
// The key path's steps over the application's objects: the app actions, the
// home grid's keys (the first arrow brings the cursor in; none while the top
// shelf moves its own focus), the library player's keys and the channel page
// on screen, and Ctrl+F into the Settings window's search field.
#include "Commands/LibraryKeys.hpp"
#include "Shortcuts/KeyRouter.hpp"

namespace orlen {

class AppGraph;

class AppKeys final : public KeyRouter::Handlers {
public:
    explicit AppKeys(AppGraph& graph);

    KeyRouter::WindowAnswer windowKeys(const KeyRouter::Press& press, const std::optional<KeyCombo>& chord) override;
    void perform(ShortcutAction action) override;
    bool gridKey(const std::string& key) override;
    bool settingsSearch(GtkWindow* keyWindow) override;
    bool libraryKeys(const KeyCombo& chord) override;
    bool tileKeys(const KeyCombo& chord) override;

private:
    AppGraph& graph_;
    LibraryKeys::Setup library_;
};

}  // namespace orlen
