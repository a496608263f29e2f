#pragma once
// The media devices of the room as the phone remote lists and drives them:
// the Sonos rooms on the local network (through SonosControl), the Spotify
// player on this computer (its MPRIS service) and the Apple TVs seen on the
// network (listed, never controlled). A state answer never waits for a
// device: `current()` gives the list of the last finished refresh and starts
// the next one when that list is older than `readEvery`. The network is used
// only once the user answered the local-network row. Main loop only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaControl/ControlState.hpp"
#include "Platform/MainTask.hpp"
#include "RoomDevices/SonosControl.hpp"

namespace orlen {

class Clock;
class MprisPlayer;

// The network's advertisements of one service type, for the Apple TVs.
class ServiceBrowse {
public:
    struct Found {
        std::string name;                  // the service's instance name
        std::optional<std::string> model;  // its TXT value "rpMd"
    };
    virtual ~ServiceBrowse() = default;
    // Starts browsing once; `changed` gets the whole current set on each
    // change, on the main loop.
    virtual void start(std::function<void(std::vector<Found>)> changed) = 0;
};

class DeviceHub {
public:
    struct Config {
        double readEvery = 8;        // a state read refreshes a list older than this
        double discoverEvery = 180;  // rooms older than this are discovered again
        double discoveryTimeout = 4;
        double settle = 0.3;      // after a command, before its refresh
        double refreshWait = 2;   // a command waits this long at most for its refresh
    };
    struct Setup {
        SonosControl& sonos;
        MprisPlayer& spotify;
        std::shared_ptr<Clock> clock;
        // Whether the user answered the local-network row.
        std::function<bool()> localNetwork;
        // The control log.
        std::function<void(const std::string&)> log;
        // The Apple TVs' browse; none: the hub says once that it has none.
        ServiceBrowse* browse = nullptr;
    };
    static constexpr const char* appleTVService = "_companion-link._tcp";
    static constexpr const char* spotifyDenied = "Spotify refused Orlen's control on this computer";

    DeviceHub(Setup setup, Config config);
    explicit DeviceHub(Setup setup) : DeviceHub(std::move(setup), Config{}) {}
    ~DeviceHub();
    DeviceHub(const DeviceHub&) = delete;
    DeviceHub& operator=(const DeviceHub&) = delete;

    static const std::string& spotifyId();

    std::optional<std::vector<ControlDeviceState>> current();
    MainTask<Unit> refresh(bool force);
    // The sentence the phone shows for one device command.
    MainTask<std::string> perform(std::string target, std::string action, std::optional<std::int64_t> by);

    bool refreshing() const { return refreshing_; }
    const std::map<std::string, SonosControl::Room>& rooms() const { return rooms_; }

    // The reply to a command that reached the device.
    static std::string words(const std::string& action, const ControlDeviceState& device,
                             std::optional<std::int64_t> by);
    // The Apple TVs among the advertised services: id to service name.
    static std::map<std::string, std::string> appleTVs(const std::vector<ServiceBrowse::Found>& found);

private:
    struct RoomReads;
    void startBrowse();
    MainTask<ControlDeviceState> readRoom(std::string id, SonosControl::Room room);
    MainTask<ControlDeviceState> readSpotify();
    MainTask<bool> spotifyRunning();
    // Refreshes and waits at most `refreshWait` for it.
    MainTask<Unit> settleRefresh(double before);
    double now() const;

    Setup setup_;
    Config config_;
    std::optional<std::vector<ControlDeviceState>> snapshot_;
    std::map<std::string, SonosControl::Room> rooms_;
    std::optional<double> roomsAt_;
    std::optional<double> readAt_;
    bool refreshing_ = false;
    std::map<std::string, std::string> appleTVs_;
    bool browsing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
