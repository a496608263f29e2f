#pragma once
// The self-test of BluetoothPaneTarget's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/BluetoothPaneTarget.hpp"

namespace orlen {

struct BluetoothPaneTargetSelftest : BluetoothPaneTarget {
    // Failure lines, "pane control: " for a case that must press, "pane
    // decoy: " for one that must not; empty when every case holds.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
