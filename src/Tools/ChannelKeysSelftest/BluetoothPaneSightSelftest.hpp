#pragma once
// The self-test of BluetoothPaneSight's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/BluetoothPaneSight.hpp"

namespace orlen {

struct BluetoothPaneSightSelftest : BluetoothPaneSight {
    // Failure lines beginning "sight: "; empty when every case holds.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
