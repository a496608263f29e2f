#pragma once
// The library player's keys in the key monitor's path: skips, speed, play or
// pause, and for videos volume and full screen, carried out on the player's
// engine. Nothing while the library player has no item or a web view has the
// key focus. Main thread.
#include <functional>
#include <optional>

#include "Shortcuts/KeyCombo.hpp"

namespace orlen {

class MPVEngine;
class MPVHostView;
class ShortcutStore;

struct LibraryKeys {
    // The library player as the key path sees it.
    struct Player {
        bool hasItem = false;
        bool video = false;            // the item's kind is "video"
        MPVEngine* engine = nullptr;   // none until playback has started
        // The host view playing it: seeks, speed and volume go through it,
        // so that those given while its engine is made wait for it. None:
        // they go to `engine`.
        MPVHostView* host = nullptr;
    };
    struct Setup {
        // The library player's host view, filled by the library player surface
        // (empty: there is no library player).
        std::function<std::optional<Player>()> player{};
        std::function<bool()> webViewHasFocus{};
        std::function<void()> toggleFullScreen{};
        // Pauses or resumes library playback.
        std::function<void()> playPause{};
    };
    // True when the chord was taken.
    static bool handle(const ShortcutStore& store, const KeyCombo& chord, const Setup& setup);
};

}  // namespace orlen
