#pragma once
// The Apple TV remote as the application runs it: the listener, whose presses
// go to the phone remote's host as the "nav" commands a phone sends and whose
// lines go to the control log; the computer's Bluetooth; and the pairing
// wizard's one engine, which the phone reaches through the host's
// "siriRemote" command and whose state goes into every answer (`wire` fills
// the host's hooks for that before the host is made). Asking for the
// remote's access goes to the application's permission catalogue.
#include <functional>
#include <memory>
#include <string>

#include "Platform/BluetoothControl.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/Timeline.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "SiriRemote/BluetoothPaneAutomation.hpp"
#include "SiriRemote/SiriRemoteInput.hpp"
#include "SiriRemote/SiriRemotePairing.hpp"

namespace orlen {

class SiriRemoteBinding final : public SiriRemoteNavTarget {
public:
    // What the binding reads and watches; `system()` is the running
    // computer's (the given preferences, the kernel's hidraw nodes, the
    // system bus's BlueZ, the control log).
    struct Setup {
        Defaults& defaults;
        std::shared_ptr<Timeline> timeline;
        std::shared_ptr<HidAccess> access;
        std::function<std::unique_ptr<HidRemoteSource>(HidRemoteSource::Listener&)> openSource;
        std::string bluetoothBus;  // empty: the system bus
        std::function<void(const std::string&)> log;
        BluetoothPaneAutomation::Options automation;
        static Setup system(Defaults& defaults, const EnvMap& environment);
    };

    SiriRemoteBinding(RemoteControl& host, RemoteAccessWizard& wizard, Defaults& defaults, const EnvMap& environment)
        : SiriRemoteBinding(host, wizard, Setup::system(defaults, environment)) {}
    SiriRemoteBinding(RemoteControl& host, RemoteAccessWizard& wizard, Setup setup);
    ~SiriRemoteBinding() override;
    // Fills the phone host's wizard hooks: they reach the pairing of the
    // binding `binding` answers (made after the host, so none before it is
    // made and once it is gone, when the host says the set-up is not there).
    static void wire(RemoteCommands::Hooks& hooks, std::function<SiriRemoteBinding*()> binding);
    void performLocal(const std::string& verb) override;
    SiriRemoteInput& input() { return input_; }
    SiriRemotePairing& pairing() { return *pairing_; }
    BluetoothControl& bluetooth() { return bluetooth_; }
    BluetoothPaneAutomation& automation() { return automation_; }
    // Starts the listener when the user has enabled it (the hub's first appearance).
    void startWhenEnabled();

private:
    RemoteControl& host_;
    std::shared_ptr<HidAccess> access_;
    SiriRemoteInput input_;
    BluetoothControl bluetooth_;
    BluetoothPaneAutomation automation_;
    std::unique_ptr<SiriRemotePairing> pairing_;
};

}  // namespace orlen
