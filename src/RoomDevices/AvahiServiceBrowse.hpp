#pragma once
// The network's advertisements of one DNS-SD service type through
// avahi-daemon (avahi-client on a threaded poll of its own): every service
// found is resolved for its TXT value "rpMd", and the whole current set goes
// to the main loop on each change. Without avahi-daemon nothing is found and
// one log line says so.
#include <memory>
#include <string>

#include "RoomDevices/DeviceHub.hpp"

namespace orlen {

class AvahiServiceBrowse final : public ServiceBrowse {
public:
    explicit AvahiServiceBrowse(std::string serviceType);
    ~AvahiServiceBrowse() override;
    AvahiServiceBrowse(const AvahiServiceBrowse&) = delete;
    AvahiServiceBrowse& operator=(const AvahiServiceBrowse&) = delete;

    void start(std::function<void(std::vector<Found>)> changed) override;

    struct State;

private:
    std::string type_;
    std::shared_ptr<State> state_;
};

}  // namespace orlen
