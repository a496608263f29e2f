#pragma once
// The playback commands every input source sends, with one handler: the Play
// menu, the keys, the desktop's media keys (MPRIS) and the phone all name a
// command here and `run` asks what is in front of the user (FrontRule) and
// acts there: on the program's own player in front (FrontPlayer), into the
// channel page on screen, or nowhere. Pure but for the surfaces it is handed.
#include <optional>
#include <string_view>

#include "UserCommands/FrontRule.hpp"

namespace orlen {

class FrontPlayer;

struct FrontCommand {
    // The Play menu's commands by their names ("playPause", "rewind" a minute,
    // "forward" a minute, "backShort" and "forwardShort" by the user's short
    // step, "speedUp", "speedDown", "speedReset", "fullscreen"), then the
    // desktop's own: an explicit play or pause, the next and previous item.
    enum class Kind {
        playPause,
        rewind,
        forward,
        backShort,
        forwardShort,
        speedUp,
        speedDown,
        speedReset,
        fullscreen,
        play,
        pause,
        next,
        previous
    };
    static constexpr double minute = 60;

    static std::string_view name(Kind kind);
    static std::optional<Kind> named(std::string_view name);
};

// What the windows hold, as the composition root sees them.
class FrontSurfaces {
public:
    virtual ~FrontSurfaces() = default;
    virtual FrontRule::Surface front() = 0;
    // The player of the surface in front (the library player, music, a Quick
    // Player); none for a channel page or nothing.
    virtual FrontPlayer* player() = 0;
    // Carries a command into the channel page on screen by its Play menu
    // name; false when the page has no such command (play, pause, next and
    // previous have none: the page only toggles).
    virtual bool page(FrontCommand::Kind kind) = 0;
    // The user's short skip in seconds.
    virtual double shortStep() = 0;
};

struct FrontCommands {
    // Where a command went: the surface in front and whether it was taken.
    struct Outcome {
        FrontRule::Surface surface = FrontRule::Surface::none;
        bool taken = false;
        bool operator==(const Outcome&) const = default;
    };
    static Outcome run(FrontSurfaces& surfaces, FrontCommand::Kind kind);
};

}  // namespace orlen
