#pragma once
// One of the program's own players as the input sources drive it: the library
// player, the Quick Player or the music queue. The remote, the Apple TV
// remote, the keys, the Play menu and the desktop's media keys ask the
// composition root for the player in front (FrontRule decides which) and act
// on it through this (FrontCommands), so that none of them decides by itself
// what play/pause or a skip does. Main thread.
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
    // Plays or pauses whatever it was doing.
    virtual void setPaused(bool paused) {
        if (reading().paused != paused) togglePause();
    }
    // Forward for positive seconds; a player that cannot seek yet does nothing.
    virtual void seekBy(double seconds) = 0;
    // A quarter step faster (+1) or slower (-1); 0 goes back to normal speed.
    virtual void nudgeSpeed(int direction) = 0;
    virtual void toggleFullscreen() = 0;
    // Louder (+1) or softer (-1) by the players' volume step.
    virtual void nudgeVolume(int direction) = 0;
    // Its way back: the library player's back button (the film stops and
    // the window shows what was behind it); false for a player whose window
    // stays (a Quick Player).
    virtual bool leave() = 0;
    // The next (+1) or previous (-1) item of its list; false when it plays
    // no list (a single film).
    virtual bool skipItem(int direction) = 0;
    // Whether its picture fills the window, so that the D-pad is meant for
    // it (music plays behind Home: the D-pad stays Home's).
    virtual bool takesDpad() const = 0;
};

}  // namespace orlen
