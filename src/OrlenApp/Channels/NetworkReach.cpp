/*
 * Carries path readings from the monitor's thread to the main thread and turns them into an online
 * flag. The handler only posts a task; note() compares and stores there, so the flag needs no
 * lock.
 */
#include "Channels/NetworkReach.hpp"

#include "Platform/Log.hpp"
#include "Platform/NetworkPath.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

NetworkReach::NetworkReach(const Watch& watch) {
    if (!watch) return;
    monitor_ = watch([this, alive = std::weak_ptr<bool>(alive_)](const NetworkPath& path) {
        // The weak pointer is tested inside the task, because the task may still be queued when
        // this object is destroyed.
        MainQueue::post([this, alive, path] {
            if (!alive.expired()) note(path);
        });
    });
}

NetworkReach::~NetworkReach() {
    alive_.reset();
    monitor_.reset();
}

NetworkReach::Watch NetworkReach::systemWatch(std::string label) {
    return [label = std::move(label)](PathHandler handler) -> std::shared_ptr<void> {
        auto monitor = std::make_shared<NetworkPathMonitor>(label, std::move(handler));
        if (!monitor->error().empty()) Log::line("ORLEN_NETWORK no monitor: " + monitor->error());
        return monitor;
    };
}

void NetworkReach::note(const NetworkPath& path) {
    bool online = path.status == NetworkPath::Status::satisfied;
    // Repeated readings end here. The flag starts true, so a first satisfied reading emits
    // nothing.
    if (online == online_) return;
    online_ = online;
    Log::line(std::string("ORLEN_NETWORK ") + (online ? "online" : "offline"));
    if (online) cameBack.emit();
}

}  // namespace orlen
