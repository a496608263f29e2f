#pragma once
// The application menu's two Apple TV remote items, after About: each shows
// the wizard window (opened, or the open one brought forward) and then asks
// the wizard to begin pairing or giving back. No keyboard shortcuts.
#include <functional>
#include <string>
#include <vector>

namespace orlen {

class SiriRemotePairing;

class SiriRemoteCommands {
public:
    struct Item {
        std::string label;
        std::string command;  // the menu's command name
        std::function<void()> run;
    };

    // `presentWindow` opens the "siri-remote-wizard" window with focus.
    SiriRemoteCommands(std::function<void()> presentWindow, SiriRemotePairing& pairing);

    // Pair, then give back, titled with the shared labels.
    std::vector<Item> items() const;

private:
    std::function<void()> presentWindow_;
    SiriRemotePairing& pairing_;
};

}  // namespace orlen
