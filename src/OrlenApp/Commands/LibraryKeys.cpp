/*
 * Looks the chord up in the shortcut store and applies it through the host view when there is one,
 * else directly to the engine. A player without an item or a focused web view hands the key back
 * before the lookup is made. The result says whether the key was used up, which can be so even
 * when nothing moved.
 */
#include "Commands/LibraryKeys.hpp"

#include <algorithm>

#include "MediaEngine/MPVEngine.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

bool LibraryKeys::handle(const ShortcutStore& store, const KeyCombo& chord, const Setup& setup) {
    auto player = setup.player ? setup.player() : std::nullopt;
    if (!player || !player->hasItem) return false;
    if (setup.webViewHasFocus && setup.webViewHasFocus()) return false;
    using K = ShortcutStore::LibraryKey::Kind;
    auto key = store.libraryKey(chord, player->video);
    MPVEngine* engine = player->engine;
    MPVHostView* host = player->host;
    // Whether the steps below have something to act on: an engine, or the
    // host view's engine being made.
    const bool takes = host ? host->engine() || host->making() : engine != nullptr;
    auto fullscreenChord = [&] {
        auto list = store.combos(ShortcutAction::fullscreen);
        return std::find(list.begin(), list.end(), chord) != list.end();
    };
    // The step is passed on as a function of the current level, so the host view can apply it
    // without that level being known here.
    auto nextSpeed = [amount = key.amount](double speed) { return ShortcutStore::nextSpeed(speed, amount); };
    // Volume stays within 0 to 100: an amount of 5 at 97 gives 100.
    auto nextVolume = [amount = key.amount](double volume) { return std::clamp(volume + amount, 0.0, 100.0); };
    switch (key.kind) {
        case K::none: return false;
        case K::seek:
            // A refused seek still takes the key.
            if (host) host->seekBy(key.amount);
            else if (engine) engine->seekBy(key.amount);
            return true;
        case K::speed:
            if (host) host->changeLevel(MPVHostView::Level::speed, nextSpeed);
            else if (engine) engine->setSpeed(nextSpeed(engine->speed()));
            return true;
        case K::playPause:
            if (setup.playPause) setup.playPause();
            return true;
        case K::volume:
            if (takes) {
                if (host) host->changeLevel(MPVHostView::Level::volume, nextVolume);
                else engine->setVolume(nextVolume(engine->volume()));
                return true;
            }
            // A volume key with nothing to act on is handed back, unless the same chord is bound
            // to full screen; then it falls through to that.
            if (!fullscreenChord()) return false;
            [[fallthrough]];
        case K::fullscreen:
            if (setup.toggleFullScreen) setup.toggleFullScreen();
            return true;
    }
    return false;
}

}  // namespace orlen
