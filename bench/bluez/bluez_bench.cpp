// One look of the pairing wizard at 100 devices (the rows, the sighting and the
// Connect decision) beside one GetManagedObjects round trip by busctl to the
// same fake BlueZ, in the same run.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "OrlenApp/SiriRemote/BluetoothPaneAutomation.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
using Clock = std::chrono::steady_clock;

// Fills a fake BlueZ with 100 devices, checks that the control sees them all, then compares the
// median of 200 in-process looks with that of 7 busctl runs. The limit and target are only
// printed: missing them does not change the exit status.
int main() {
    test::FakeBluez bluez;
    const std::string adapter = "/org/bluez/hci0";
    bluez.addAdapter(adapter, true);
    for (int i = 0; i < 100; ++i) {
        char path[64], address[32];
        // The last two bytes spell the index, so device 99 ends in 00:63, and the object path
        // below repeats them with underscores.
        std::snprintf(address, sizeof address, "A4:83:E7:10:%02X:%02X", i / 256, i % 256);
        std::snprintf(path, sizeof path, "%s/dev_A4_83_E7_10_%02X_%02X", adapter.c_str(), i / 256, i % 256);
        // Indexes divisible by three, 34 of the 100, carry their address as alias; the rest get a
        // readable name.
        const std::string alias = i % 3 == 0 ? std::string(address) : "Device " + std::to_string(i) + " Keyboard";
        bluez.addDevice(path, adapter,
                        {{"Address", g_variant_new_string(address)}, {"Alias", g_variant_new_string(alias.c_str())},
                         {"Paired", g_variant_new_boolean(i % 2)}});
    }
    BluetoothControl control(test::FakeBluez::busAddress());
    BluetoothPaneAutomation automation(control, {});
    // The count is read only once canDrive() holds, and a short list would make the figures
    // describe a smaller load.
    if (!control.canDrive() || control.devices()->size() != 100) {
        std::cerr << "bench: the fake BlueZ did not list 100 devices\n";
        return 1;
    }
    std::vector<double> looks;
    std::size_t sink = 0;
    for (int run = 0; run < 200; ++run) {
        const auto start = Clock::now();
        auto rows = automation.deviceRows();
        auto sighting = BluetoothPaneSight::read({}, rows, {}, BluetoothPaneAutomation::kConnectLabel,
                                                 BluetoothPaneAutomation::kNotConnectedStatus);
        auto decision = automation.connectDecision({});
        looks.push_back(bench::elapsedMs(start, Clock::now()));
        // Summed after the clock is read, so the results stay used without adding to the timing.
        sink += rows->size() + sighting.index() + decision.index();
    }
    // Each timing of this command includes starting a shell and busctl, not just the bus round
    // trip.
    const std::string command = "busctl --address=" + test::FakeBluez::busAddress() +
                                " call org.bluez / org.freedesktop.DBus.ObjectManager GetManagedObjects >/dev/null";
    std::vector<double> calls;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::cerr << "bench: busctl failed\n";
            return 1;
        }
        calls.push_back(bench::elapsedMs(start, Clock::now()));
    }
    const double look = bench::median(looks), call = bench::median(calls);
    std::printf("look_100_devices_ms %.3f ms\n", look);
    std::printf("limit_look_100_devices_ms 2 ms\n");
    std::printf("peer_busctl_get_managed_objects_100_devices_ms %.3f ms\n", call);
    // A look of 0.5 ms beside a call of 5 ms would print 10.0 x.
    std::printf("busctl_over_look %.1f x\n", call / look);
    std::printf("target_busctl_over_look 5 x\n");
    // Exit status 0 needs a non-zero sum from the looks.
    return sink == 0;
}
