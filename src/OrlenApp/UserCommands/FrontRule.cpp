/*
 * Turns the window facts into one surface through a chain of early returns, so the first fact that
 * holds decides.
 */
#include "UserCommands/FrontRule.hpp"

namespace orlen {

FrontRule::Surface FrontRule::choose(const Facts& f) {
    if (f.quickPlayerFocused) return Surface::quickPlayer;
    if (f.channelPageShown) return Surface::channelPage;
    if (f.libraryItem == LibraryItem::video) return Surface::libraryPlayer;
    if (f.libraryItem == LibraryItem::audio) return Surface::music;
    // Reached only without a library item: an open but unfocused Quick Player beside an audio item
    // gives music.
    if (f.quickPlayerOpen) return Surface::quickPlayer;
    return Surface::none;
}

std::string_view FrontRule::surfaceName(Surface surface) {
    switch (surface) {
        case Surface::libraryPlayer: return "library";
        case Surface::music: return "music";
        case Surface::quickPlayer: return "quickPlayer";
        case Surface::none:
        case Surface::channelPage: break;
    }
    return "";
}

}  // namespace orlen
