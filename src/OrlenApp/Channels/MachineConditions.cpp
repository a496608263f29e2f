#include "Channels/MachineConditions.hpp"

#include "ChannelModel/ChannelPresence.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Sysinfo.hpp"

namespace orlen {

MachineConditions::MachineConditions(const ChannelPresence& presence)
    : presence_(presence),
      memory_(GObjectRef<GMemoryMonitor>::adopt(g_memory_monitor_dup_default())),
      power_(GObjectRef<GPowerProfileMonitor>::adopt(g_power_profile_monitor_dup_default())) {
    if (!memory_) return;
    g_signal_connect(memory_.get(), "low-memory-warning",
                     G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer data) {
                         static_cast<MachineConditions*>(data)->lastWarning_ = Clock::system()->monotonic();
                     }),
                     this);
}

MachineConditions::~MachineConditions() {
    if (memory_) g_signal_handlers_disconnect_by_data(memory_.get(), this);
}

WarmConditions MachineConditions::read() const {
    WarmConditions c;
    c.lowPower = power_ && g_power_profile_monitor_get_power_saver_enabled(power_.get());
    bool pressed = Clock::system()->monotonic() - lastWarning_ < warningSeconds;
    c.thermal = pressed ? ThermalState::serious : ThermalState::nominal;
    if (auto bytes = Sysinfo::physicalMemoryBytes()) c.physicalGiB = double(*bytes) / double(1ULL << 30);
    if (auto bytes = Sysinfo::availableMemoryBytes()) c.availableMB = double(*bytes) / double(1 << 20);
    c.visibleChannels = static_cast<int>(presence_.visible().size());
    return c;
}

}  // namespace orlen
