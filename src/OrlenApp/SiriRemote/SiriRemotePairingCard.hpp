#pragma once
// The pairing wizard's stage in place: what to do with the remote, what Orlen
// sees in Bluetooth, the buttons that move the wizard on, and the outcome of
// the last attempt. It keeps nothing of its own: it is rebuilt from the
// engine's and the listener's published state on each of their coalesced
// changes (and on a change of colour scheme). Leaving the screen while a flow
// is under way cancels it; a minimised window has not left. Main loop only.
#include <gtkmm.h>

#include "OrlenApp/SiriRemote/BluetoothPaneAutomation.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteInput.hpp"
#include "OrlenApp/SiriRemote/SiriRemotePairing.hpp"
#include "Platform/Appearance.hpp"

namespace orlen {

// What the remote's surfaces draw from and call into.
struct SiriRemoteParts {
    SiriRemotePairing& pairing;
    SiriRemoteInput& input;
    BluetoothPaneAutomation& bluetooth;
    Appearance& appearance;
};

class SiriRemotePairingCard : public Gtk::Box {
public:
    // `cancelsWhenLeft` false: a picture of the card, whose leaving the
    // screen is not the person's.
    SiriRemotePairingCard(bool showsIdleActions, SiriRemoteParts parts, bool cancelsWhenLeft = true);
    ~SiriRemotePairingCard() override;

    // The stages in which leaving the screen cancels the flow.
    static bool moving(const SiriRemotePairing::Stage& stage);
    // Rebuilds now (the changes rebuild on the next loop turn by themselves).
    void rebuild();

private:
    void leftScreen();
    Gtk::Button* button(Gtk::Box& row, const std::string& title, std::function<void()> action);
    void outcome(Gtk::Box& into);
    void bluetoothButton(Gtk::Box& row, const std::string& title);

    bool showsIdleActions_;
    bool cancelsWhenLeft_;
    SiriRemoteParts parts_;
    std::vector<sigc::connection> connections_;
};

}  // namespace orlen
