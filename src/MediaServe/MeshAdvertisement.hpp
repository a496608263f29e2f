#pragma once
// The library server's Avahi service ("_mediamesh._tcp"): published while the
// object lives, renamed with Avahi's alternative name on a collision, and the
// browse that resolves the household's servers. Without avahi-daemon nothing
// is published and nothing found (one log line per process says so).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaServe/MeshNode.hpp"

namespace orlen {

class MeshAdvertisement {
public:
    // Publishes `name` on `port` with a TXT entry per map entry (no TXT
    // record when the map is empty).
    static std::unique_ptr<MeshAdvertisement> publish(std::string name, std::uint16_t port,
                                                      const std::map<std::string, std::string>& txt);
    ~MeshAdvertisement();  // withdraws the service
    MeshAdvertisement(const MeshAdvertisement&) = delete;
    MeshAdvertisement& operator=(const MeshAdvertisement&) = delete;

    // The name in use: the one asked for, or Avahi's alternative after a
    // collision.
    std::string registeredName() const;
    // Whether the service is established on the network.
    bool established() const;
    // The host name the home network resolves, as Avahi holds it for this
    // machine ("living-room.local", with a conflict's suffix); none while the
    // client is not running.
    std::optional<std::string> hostName() const;
    // The same through a client of its own; none without avahi-daemon.
    static std::optional<std::string> daemonHostName();

    // A browse through a client of its own: nothing reads as own.
    static void discoverResolved(double timeout, std::function<void(std::vector<MeshNode::Found>)> done);
    // A browse through this advertisement's client, so that this service
    // reads as own (Avahi marks only the same client's services).
    void discover(double timeout, std::function<void(std::vector<MeshNode::Found>)> done) const;

    struct State;

private:
    explicit MeshAdvertisement(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace orlen
