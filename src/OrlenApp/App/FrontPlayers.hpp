#pragma once
// The program's own players as the input sources drive them: the library
// player (a film of the library), the music queue (a track of it, played by
// the same host view) and the Quick Player, and which of them is in front of
// the user by FrontRule. The remote host asks `inFront` before every
// play/pause, skip and state answer. Main thread.
#include <functional>
#include <memory>
#include <vector>

#include "UserCommands/FrontPlayer.hpp"
#include "UserCommands/FrontRule.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class ChannelState;
class MPVHostRegistry;
class QuickPlayerController;
class ShellState;

class FrontPlayers {
public:
    struct Sources {
        ShellState& shell;
        ChannelState& channels;
        MPVHostRegistry& hosts;
        // The channel page on screen, none without one.
        std::function<WebKitWebView*()> page;
        // The open Quick Players, oldest first (none before they start).
        std::function<std::vector<std::shared_ptr<QuickPlayerController>>()> quickPlayers;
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
