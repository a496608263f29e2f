#pragma once
// What the machine is like now, as warming reads it: the power saver, memory
// pressure (the system's low-memory warnings count for five minutes after the
// last one, like a serious thermal state), the memory size and what is still
// free, and the channels on home. Listens for the warnings while it lives.
// Main thread only.
#include <memory>

#include <gio/gio.h>

#include "Channels/GObjectRef.hpp"
#include "Channels/WarmPlan.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

class ChannelPresence;

class MachineConditions {
public:
    // `clock` dates the warnings.
    MachineConditions(const ChannelPresence& presence, std::shared_ptr<Clock> clock);
    ~MachineConditions();
    MachineConditions(const MachineConditions&) = delete;
    MachineConditions& operator=(const MachineConditions&) = delete;

    WarmConditions read() const;

    static constexpr double warningSeconds = 300;

private:
    const ChannelPresence& presence_;
    std::shared_ptr<Clock> clock_;
    GObjectRef<GMemoryMonitor> memory_;
    GObjectRef<GPowerProfileMonitor> power_;
    double lastWarning_ = -1e18;  // monotonic seconds
};

}  // namespace orlen
