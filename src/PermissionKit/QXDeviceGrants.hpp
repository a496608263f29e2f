#pragma once
// The grant runs a request ends in when a device grant is missing: the
// pointer's (uinput) and the Apple TV remote's (raw HID nodes), each through
// its own grant route, installing with the request and removing with the
// settings' "Remove access". Until a grant card shows a route's state, each
// state's sentence goes to the log, with the terminal's command where the
// person must run it by hand.
#include <functional>
#include <string>
#include <sigc++/trackable.h>

#include "PermissionKit/GrantRoute.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"

namespace qx {

class QXDeviceGrants final : public QXGrantPrompts, public sigc::trackable {
public:
    struct Setup {
        GrantRoute::Paths paths;
        // The session's readings of the two grants.
        std::function<bool()> pointerReading;
        std::function<bool()> remoteReading;
        std::function<void(const std::string&)> log;
    };
    explicit QXDeviceGrants(Setup setup);

    // QXGrantPrompts: install.
    void pointer() override { pointer_.start(GrantRoute::Verb::install); }
    void remote() override { remote_.start(GrantRoute::Verb::install); }
    // "Remove access".
    void removePointer() { pointer_.start(GrantRoute::Verb::remove); }
    void removeRemote() { remote_.start(GrantRoute::Verb::remove); }

    GrantRoute& pointerRoute() { return pointer_; }
    GrantRoute& remoteRoute() { return remote_; }

private:
    void follow(GrantRoute& route);

    std::function<void(const std::string&)> log_;
    GrantRoute pointer_;
    GrantRoute remote_;
};

}  // namespace qx
