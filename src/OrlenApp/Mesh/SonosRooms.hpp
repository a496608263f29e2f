#pragma once
// The Play menu's Sonos rooms: finds the rooms once the network may be used,
// publishes them for the menu, sends what the library player plays to the
// room the user picks and stops the speakers again. The network work is
// SonosControl's; the player's item, the Dropbox proxy's key and the notice
// card are the root's. Main loop only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mesh/MeshServices.hpp"
#include "Platform/Published.hpp"
#include "RoomDevices/SonosControl.hpp"

namespace orlen {

class SonosRooms final : public Observable, public SpeakerRooms {
public:
    using Room = SonosControl::Room;
    // What the library player plays.
    struct Item {
        std::string streamURL;
        std::string title;
    };
    struct Setup {
        SonosControl& sonos;
        // Whether the network may be used (the user's stored answer).
        std::function<bool()> localNetwork;
        // The library player's current item, none when it plays nothing.
        std::function<std::optional<Item>()> playing;
        // A stream URL as a speaker must ask for it (the Dropbox link proxy's
        // key added); unchanged when the proxy is not in play.
        std::function<std::string(const std::string&)> speakerURL;
        // The URL with this computer's LAN address in place of a loopback host.
        std::function<std::optional<std::string>(const std::string&)> reachable;
        // A modal notice card with one "OK"; returns once dismissed.
        std::function<void(const std::string& title, const std::string& message)> notice;
        double searchTimeout = 4;
    };

    explicit SonosRooms(Setup setup);
    ~SonosRooms() override;

    Published<std::vector<Room>> rooms{this};
    Published<bool> searched{this, false};
    Published<bool> waitingForLocalNetwork{this, false};

    // SpeakerRooms: a new search when the network may be used (searches are
    // not coalesced; the last to end sets the rooms).
    void refresh() override;
    void send(const Room& room);
    void stopAll();
    const std::optional<Room>& lastSent() const { return lastSent_; }

private:
    Setup setup_;
    std::optional<Room> lastSent_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
