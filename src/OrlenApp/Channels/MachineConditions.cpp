/*
 * Gathers a fresh WarmConditions on each read() from the power profile monitor, Sysinfo and the
 * channel presence. Memory pressure comes another way: a signal handler stores the time of the
 * last low-memory warning, and read() compares that time with the same clock.
 */
#include "Channels/MachineConditions.hpp"

#include "ChannelModel/ChannelPresence.hpp"
#include "Platform/Sysinfo.hpp"

namespace orlen {

MachineConditions::MachineConditions(const ChannelPresence& presence, std::shared_ptr<Clock> clock)
    : presence_(presence),
      clock_(std::move(clock)),
      memory_(GObjectRef<GMemoryMonitor>::adopt(g_memory_monitor_dup_default())),
      power_(GObjectRef<GPowerProfileMonitor>::adopt(g_power_profile_monitor_dup_default())) {
    if (!memory_) return;
    g_signal_connect(memory_.get(), "low-memory-warning",
                     G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer data) {
                         auto* self = static_cast<MachineConditions*>(data);
                         self->lastWarning_ = self->clock_->monotonic();
                     }),
                     this);
}

MachineConditions::~MachineConditions() {
    // The handler holds a plain pointer to this object, and the default monitor is shared and may
    // outlive it, so the handler is disconnected first.
    if (memory_) g_signal_handlers_disconnect_by_data(memory_.get(), this);
}

WarmConditions MachineConditions::read() const {
    WarmConditions c;
    c.lowPower = power_ && g_power_profile_monitor_get_power_saver_enabled(power_.get());
    // A warning at 1000 s counts until just before 1300 s. The starting value of -1e18 makes the
    // difference huge, so no warning yet reads as nominal.
    bool pressed = clock_->monotonic() - lastWarning_ < warningSeconds;
    c.thermal = pressed ? ThermalState::serious : ThermalState::nominal;
    if (auto bytes = Sysinfo::physicalMemoryBytes()) c.physicalGiB = double(*bytes) / double(1ULL << 30);
    if (auto bytes = Sysinfo::availableMemoryBytes()) c.availableMB = double(*bytes) / double(1 << 20);
    c.visibleChannels = static_cast<int>(presence_.visible().size());
    return c;
}

}  // namespace orlen
