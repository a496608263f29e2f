#include "Commands/LibraryKeys.hpp"

#include <algorithm>

#include "MediaEngine/MPVEngine.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

bool LibraryKeys::handle(const ShortcutStore& store, const KeyCombo& chord, const Setup& setup) {
    auto player = setup.player ? setup.player() : std::nullopt;
    if (!player || !player->hasItem) return false;
    if (setup.webViewHasFocus && setup.webViewHasFocus()) return false;
    using K = ShortcutStore::LibraryKey::Kind;
    auto key = store.libraryKey(chord, player->video);
    MPVEngine* engine = player->engine;
    auto fullscreenChord = [&] {
        auto list = store.combos(ShortcutAction::fullscreen);
        return std::find(list.begin(), list.end(), chord) != list.end();
    };
    switch (key.kind) {
        case K::none: return false;
        case K::seek:
            if (engine) engine->seekBy(key.amount);  // a refused seek still takes the key
            return true;
        case K::speed:
            if (engine) engine->setSpeed(ShortcutStore::nextSpeed(engine->speed(), key.amount));
            return true;
        case K::playPause:
            if (setup.playPause) setup.playPause();
            return true;
        case K::volume:
            if (engine) {
                engine->setVolume(std::clamp(engine->volume() + key.amount, 0.0, 100.0));
                return true;
            }
            if (!fullscreenChord()) return false;
            [[fallthrough]];
        case K::fullscreen:
            if (setup.toggleFullScreen) setup.toggleFullScreen();
            return true;
    }
    return false;
}

}  // namespace orlen
