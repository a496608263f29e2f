#pragma once
// Which surface is in front of the user, from what the windows say. The
// order: a Quick Player window that has the focus; a channel page on screen
// in the main window; the library's item (a film in the library player, a
// track of the music queue); a Quick Player still open behind another
// window; else none of the program's players (Home, Coming Soon...). Pure.
#include <string_view>

namespace orlen {

struct FrontRule {
    enum class Surface { none, channelPage, libraryPlayer, music, quickPlayer };
    enum class LibraryItem { none, video, audio };

    struct Facts {
        bool quickPlayerFocused = false;  // a Quick Player window is the active one
        bool quickPlayerOpen = false;     // a shown Quick Player holds Now Playing
        bool channelPageShown = false;    // the main window shows an open channel's page
        LibraryItem libraryItem = LibraryItem::none;
    };

    static Surface choose(const Facts& facts);
    // The name the phone's state answer gives the surface ("library",
    // "music", "quickPlayer"); empty for none and a channel page, whose
    // answers say so their own way.
    static std::string_view surfaceName(Surface surface);
};

}  // namespace orlen
