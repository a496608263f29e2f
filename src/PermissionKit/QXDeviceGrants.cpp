/*
 * Builds one grant route for the pointer and one for the remote, and writes each state they
 * announce to the log. Both are followed from construction on, so a run started later is logged
 * from its first change.
 */
#include "PermissionKit/QXDeviceGrants.hpp"

namespace qx {

QXDeviceGrants::QXDeviceGrants(Setup setup)
    : log_(std::move(setup.log)),
      pointer_(GrantRoute::Family::pointer(), setup.paths, std::move(setup.pointerReading), {}),
      remote_(GrantRoute::Family::remote(), setup.paths, std::move(setup.remoteReading), {}) {
    follow(pointer_);
    follow(remote_);
}

void QXDeviceGrants::follow(GrantRoute& route) {
    route.state.willSet.connect(sigc::track_object([this, &route](const GrantRoute::State& state) {
        // Without a log function nothing is written, and a return to idle is not worth a line.
        if (!log_ || state == GrantRoute::State::idle) return;
        // The run's exit status is known by the time its end is published.
        log_("permissions: " + route.family().name + ": " + GrantRoute::sentence(state, route.exitCode()));
        if (state == GrantRoute::State::noAgent || state == GrantRoute::State::unsafeInstall)
            log_("permissions: " + route.family().name + ": in a terminal: " + route.manualCommand(route.lastVerb()));
    }, *this));
}

}  // namespace qx
