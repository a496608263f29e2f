#pragma once
// The program's own players as the input sources drive them: the library
// player (a film of the library), the music queue (a track of it, played by
// the same host view) and the Quick Player, and which of them is in front of
// the user by FrontRule. The remote host asks `inFront` before every
// play/pause, skip and state answer; the Play menu, the keys and the
// desktop's media keys run their commands through FrontCommands over this,
// which carries a command for a channel page into the page on screen. Main
// thread.
#include <functional>
#include <memory>
#include <vector>

#include "MainWindow/OrlenMenu.hpp"
#include "OrlenApp/QuickPlayer/NowPlayingBridge.hpp"
#include "UserCommands/FrontCommands.hpp"
#include "UserCommands/FrontPlayer.hpp"
#include "UserCommands/FrontRule.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class ChannelState;
class MPVHostRegistry;
class MusicQueue;
class QuickPlayerController;
class ShellState;
class ShortcutStore;

class FrontPlayers final : public FrontSurfaces, public QuickPlayerMenu {
public:
    struct Sources {
        ShellState& shell;
        ChannelState& channels;
        MPVHostRegistry& hosts;
        // The channel page on screen, none without one.
        std::function<WebKitWebView*()> page;
        // The open Quick Players, oldest first (none before they start).
        std::function<std::vector<std::shared_ptr<QuickPlayerController>>()> quickPlayers;
        // The music queue's next and previous track (none: no music library).
        std::function<MusicQueue*()> music;
        // The user's skips.
        const ShortcutStore& shortcuts;
        // The library player's full screen is the main window's.
        std::function<void()> toggleFullScreen;
    };

    explicit FrontPlayers(Sources sources);
    ~FrontPlayers();
    FrontPlayers(const FrontPlayers&) = delete;
    FrontPlayers& operator=(const FrontPlayers&) = delete;

    // What the windows say now.
    FrontRule::Facts facts() const;
    // The player in front, none while a channel page or none of them is; valid
    // until the next call.
    FrontPlayer* inFront();
    // Runs a command where it belongs.
    FrontCommands::Outcome run(FrontCommand::Kind kind) { return FrontCommands::run(*this, kind); }
    // The desktop's command (Now Playing's, the media keys'); true when
    // something in front took it.
    bool desktop(NowPlayingBridge::Command command);

    // FrontSurfaces
    FrontRule::Surface front() override { return FrontRule::choose(facts()); }
    FrontPlayer* player() override { return inFront(); }
    bool page(FrontCommand::Kind kind) override;
    double shortStep() override;
    // QuickPlayerMenu: the Play menu's command by its name, run where it
    // belongs; false with nothing in front, for the menu to say so.
    bool take(const std::string& action) override;

private:
    class Library;
    class Quick;
    // The Quick Player the rule means: the focused one when `focused`, else the
    // most recently opened shown one.
    std::shared_ptr<QuickPlayerController> quickPlayer(bool focused) const;

    Sources sources_;
    std::unique_ptr<Library> library_;
    std::unique_ptr<Quick> quick_;
};

}  // namespace orlen
