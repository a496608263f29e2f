#pragma once
// One of the program's own players as the input sources drive it: the library
// player, the Quick Player or the music queue. The remote, the Apple TV
// remote and the keys ask the composition root for the player in front
// (FrontRule decides which) and act on it through this, so that none of them
// decides by itself what play/pause or a skip does. Main thread.
#include <optional>
#include <string>

namespace orlen {

class FrontPlayer {
public:
    // What the phone's state answer carries of it.
    struct Reading {
        std::string surface;              // FrontRule::surfaceName of its surface
        std::string title;
        std::optional<double> position;   // seconds; none before the engine told it
        bool paused = false;
        bool operator==(const Reading&) const = default;
    };

    virtual ~FrontPlayer() = default;
    virtual Reading reading() const = 0;
    virtual void togglePause() = 0;
    // Forward for positive seconds; a player that cannot seek yet does nothing.
    virtual void seekBy(double seconds) = 0;
    // Whether its picture fills the window, so that the D-pad's select and
    // sideways presses are meant for it (music plays behind Home: the D-pad
    // stays Home's).
    virtual bool takesDpad() const = 0;
};

}  // namespace orlen
