#pragma once
// The computer's Bluetooth through BlueZ on D-Bus: the first powered adapter,
// its devices from an object-manager cache (no round trip per look), discovery
// of devices in pairing mode, pairing with an agent of the application's own
// that authorises only the device being paired, and forgetting a device.
//
// All calls and callbacks are on the main loop's thread. The bus is the system
// bus unless another bus address is given (tests run a fake BlueZ on a bus of
// their own).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct BluetoothDevice {
    std::string path;     // the D-Bus object path, the device's handle
    std::string address;  // as BlueZ gives it ("A4:83:E7:10:20:3F")
    std::string alias;    // at most `kMaxAlias` user-perceived characters
    std::string modalias; // "bluetooth:v004Cp0315d0100", or empty
    std::vector<int> manufacturerCompanies;  // the company ids of ManufacturerData
    bool paired = false;
    bool connected = false;
    bool trusted = false;
};

class BluetoothControl {
public:
    static constexpr std::size_t kMaxAlias = 256;

    // `busAddress` empty: the system bus. A connection that cannot be made
    // leaves the control unable to drive (see `canDrive`), never throws.
    explicit BluetoothControl(std::string busAddress = {});
    ~BluetoothControl();
    BluetoothControl(const BluetoothControl&) = delete;
    BluetoothControl& operator=(const BluetoothControl&) = delete;

    // BlueZ answers on the bus and one of its adapters is powered.
    bool canDrive() const;
    // The devices of the first powered adapter, in object-path order; none
    // when the control cannot drive.
    std::optional<std::vector<BluetoothDevice>> devices() const;
    std::optional<BluetoothDevice> device(const std::string& path) const;

    // Gives the D-Bus error name of a failed call, none on success.
    using Done = std::function<void(std::optional<std::string> errorName)>;

    // Looks for devices that are in pairing mode only (transport "auto",
    // discoverable devices), so beacons and phones that are not pairing stay out.
    void startDiscovery(Done done);
    void stopDiscovery();
    // Pair, then mark trusted, then connect; the first failure ends the chain.
    void pairTrustConnect(const std::string& path, Done done);
    // Makes the adapter forget the device.
    void remove(const std::string& path, Done done);

    // The bus or BlueZ error met while connecting, for the log.
    std::string connectionError() const;

    // The device path the agent authorises right now (empty when no pairing
    // is under way).
    std::string pairingPath() const;

    static constexpr const char* kAgentPath = "/org/orlen/bluetooth/agent";

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace orlen
