#pragma once
// Sonos speakers of the tests' own, on loopback: an SSDP responder that
// answers each search datagram from the addresses a script names (each
// answer sent from a socket bound to that address), and HTTP speakers at
// fixed addresses sharing one port, with canned SOAP answers and the request
// log of FakeService.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeService.hpp"

namespace orlen::test {

class SsdpResponder {
public:
    // For the n-th datagram received (1-based): the addresses answering it,
    // each once per entry.
    using Script = std::function<std::vector<std::string>(std::size_t n)>;

    // Listens on 127.0.0.1 at a port of its own.
    explicit SsdpResponder(Script script);
    // Listens on the SSDP group's port 1900 with the group joined on the
    // loopback interface, answering from the socket itself (for a network
    // namespace of the test's own).
    static std::unique_ptr<SsdpResponder> inGroup(Script script);
    ~SsdpResponder();
    SsdpResponder(const SsdpResponder&) = delete;
    SsdpResponder& operator=(const SsdpResponder&) = delete;

    std::uint16_t port() const { return port_; }
    // Every datagram received, byte for byte.
    std::vector<std::string> received() const;

private:
    SsdpResponder(Script script, bool group);
    void loop();

    Script script_;
    bool group_ = false;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::vector<std::string> received_;
    std::thread worker_;
};

// HTTP speakers at `ips`, all on one port.
class FakeSpeakers {
public:
    // A port free on every address (a fixed one when given).
    explicit FakeSpeakers(std::vector<std::string> ips, int port = 0);
    int port() const { return port_; }
    FakeService& at(const std::string& ip) { return *speakers_.at(ip); }

    static constexpr const char* transportPath = "/MediaRenderer/AVTransport/Control";
    static constexpr const char* renderingPath = "/MediaRenderer/RenderingControl/Control";
    static constexpr const char* topologyPath = "/ZoneGroupTopology/Control";

    // A SOAP answer around `inner` (the action's response elements).
    static std::string answer(const std::string& action, const std::string& service, const std::string& inner);
    // A GetZoneGroupState answer carrying `state` (raw ZoneGroups XML,
    // escaped once here as a speaker does).
    static std::string topology(const std::string& state);
    // One member tag of a zone group.
    static std::string member(const std::string& uuid, const std::string& location, const std::string& zoneName,
                              const std::string& rest = "");

private:
    int port_ = 0;
    std::map<std::string, std::unique_ptr<FakeService>> speakers_;
};

}  // namespace orlen::test
