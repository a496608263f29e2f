#pragma once
// The pairing wizard's hands on Bluetooth: it turns BlueZ's devices into the
// plain rows and texts that the pane rules judge, and carries out their
// decisions: Connect (pair, trust, connect) for one new Apple remote, forget
// the enrolled remote, open the desktop's Bluetooth Settings. It decides
// nothing about which device is the remote.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChannelKeys/BluetoothPaneSight.hpp"
#include "ChannelKeys/BluetoothPaneTarget.hpp"
#include "Platform/BluetoothControl.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

class BluetoothPaneAutomation {
public:
    static constexpr const char* kConnectLabel = "Connect";
    static constexpr const char* kForgetLabel = "Forget This Device…";
    static constexpr const char* kConfirmLabel = "Forget Device";
    static constexpr const char* kConnectedStatus = "Connected";
    static constexpr const char* kNotConnectedStatus = "Not Connected";
    // The user's command is SiriRemoteSettings::bluetoothSettingsCommand.

    struct Options {
        // A log line ("siri remote pairing: …"); outside text in it is escaped.
        std::function<void(const std::string&)> note;
        // Whether an input node of a remote with this canonical address
        // exists; the kernel's hidraw nodes when not given.
        std::function<bool(const std::string& address)> hasRemoteNode;
        // How long a connected device has to show up as a remote input.
        double nodeWaitSeconds = 10.0;
        // The "orlen.bluetooth.settingsCommand" setting, when set.
        std::optional<std::string> settingsCommand;
        // The program search path (PATH).
        std::string searchPath;
    };

    struct ConnectRow {
        BluetoothPaneTarget::Row row;
        std::string handle;  // the device's object path
    };

    BluetoothPaneAutomation(BluetoothControl& control, Options options);
    ~BluetoothPaneAutomation();

    // Every device title (Alias, else Address), or none when Bluetooth
    // cannot be driven.
    std::optional<std::set<std::string>> snapshotTexts() const;
    std::optional<std::vector<BluetoothPaneSight::DeviceRow>> deviceRows() const;
    std::optional<std::vector<ConnectRow>> rows(const std::string& label) const;
    // There is no confirmation sheet to read: forgetting is one call.
    std::optional<BluetoothPaneSight::DeviceRow> dialog() const { return std::nullopt; }

    // The Connect to press among the devices: the pane rule, and then only for
    // a device that says it is an Apple remote.
    BluetoothPaneTarget::Decision connectDecision(const std::vector<std::string>& presentAtStart) const;
    // Whether the device behind a row's handle says it is an Apple remote.
    bool saysAppleRemote(const std::string& handle) const;

    // Bluetooth can be driven from here (BlueZ answers, an adapter is powered).
    bool canDrive() const { return control_.canDrive(); }
    // Looking for devices in pairing mode while the wizard waits for the remote.
    void startDiscovery(BluetoothControl::Done done) { control_.startDiscovery(std::move(done)); }
    void stopDiscovery() { control_.stopDiscovery(); }

    // Pair, trust and connect the device, then wait for its remote input; a
    // device that shows none in time is removed again. `done` gets none on
    // success, else the D-Bus error name or the reason. Nothing is pressed
    // for a device that does not say it is an Apple remote (`done` is called
    // at once with the reason).
    using Done = std::function<void(std::optional<std::string> failure)>;
    void pressConnect(const std::string& handle, Done done);

    // Makes this computer forget the enrolled remote: the paired device whose
    // address is the enrolled key, or (for an enrollment without an address)
    // the one row titled with one of `names`. The result text goes to `done`.
    void releaseRemote(const std::string& enrolledKey, const std::vector<std::string>& names,
                       std::function<void(std::string result)> done);

    // The program that shows Bluetooth Settings: the setting, else the first
    // desktop tool found on the search path; none hides the buttons.
    std::optional<std::vector<std::string>> settingsCommand() const;
    bool openSettings() const;

private:
    std::string title(const BluetoothDevice& device) const;
    std::optional<std::vector<BluetoothPaneSight::DeviceRow>> rowsOf(
        const std::optional<std::vector<BluetoothDevice>>& devices) const;
    void watchForNode(const BluetoothDevice& device, Done done);
    void note(const std::string& line) const;

    BluetoothControl& control_;
    Options options_;
    std::vector<ScopedTimer> watches_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
