#pragma once
// The Quick Player's entry points for the rest of the application: opening a
// window for files, the app menu's playback commands on the active player,
// and the quit sequence that closes every player's engine within one second.
// The composition root makes one, with the controllers' services. Main thread
// only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"

namespace orlen {

class QuickPlayer {
public:
    struct Hooks {
        // Counts a usage event ("quick-player-open") when diagnostics run.
        std::function<void(const std::string&)> countUsage;
        // The controller whose window is the active one, when it is a player's.
        std::function<std::shared_ptr<QuickPlayerController>()> activePlayer;
    };

    static constexpr const char* usageEvent = "quick-player-open";

    QuickPlayer(QuickPlayerController::Services services, Hooks hooks);

    // One window for the local files, in their order (nothing for none, and
    // nothing once terminateAll() has run: the quit has begun); it cascades
    // from the last open player's window. Answers the player.
    std::shared_ptr<QuickPlayerController> open(const std::vector<std::filesystem::path>& files);

    // An app-menu command on the active player: "playPause", "rewind",
    // "forward", "backShort", "forwardShort", "speedUp", "speedDown",
    // "speedReset", "fullscreen". False, doing nothing, when no player window
    // is active or the name is not one of these.
    bool menu(const std::string& name);
    // The action a menu command stands for (`shortSeek` is the first of the
    // user's seek steps).
    static std::optional<QuickKeyMap::Action> menuAction(const std::string& name, double shortSeek);

    // Shuts every player down, flushes the resume store and waits for the
    // engines until the quit deadline. Marks "quit: N engine(s) closed" or
    // "quit: K engine(s) still closing at the deadline" (nothing when no
    // engine was closing). Answers K: the engines left to the process's end.
    // No player opens after it.
    int terminateAll();

    QuickPlayerRegistry& registry() { return *services_.registry; }
    // Every open player, oldest first.
    std::vector<std::shared_ptr<QuickPlayerController>> players() const;

private:
    QuickPlayerController::Services services_;
    Hooks hooks_;
    bool ended_ = false;
};

}  // namespace orlen
