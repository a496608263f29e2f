#pragma once
// The pairing wizard's stage in place: what to do with the remote, what Orlen
// sees in Bluetooth, the buttons that move the wizard on, and the outcome of
// the last attempt. It keeps no state of its own: it follows the engine's and
// the listener's published state on each of their coalesced changes (and a
// change of colour scheme). Each step it has shown is kept, laid out, beside
// the state it was made from: a change that shows the same step again brings
// that one back instead of making and measuring every line anew. Leaving the
// screen while a flow is under way cancels it; a minimised window has not
// left. Main loop only.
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
    // Shows the current state now (changes show on the next loop turn by themselves).
    void rebuild();

    // The steps kept at most: about as many as one pairing and one give-back walk through.
    static constexpr std::size_t keptSteps = 8;

private:
    // Everything a step is made from: equal shown state, equal step.
    struct Shown {
        SiriRemotePairing::Stage stage{SiriRemotePairing::Idle{}};
        std::string sighting, nextStep;
        std::optional<std::string> releaseNote;
        SiriRemoteInput::Presence presence = SiriRemoteInput::Presence::unknown;
        bool canDrive = false, returned = false, settingsTool = false, dark = false;
        bool operator==(const Shown&) const = default;
    };
    struct Kept {
        Shown shown;
        Gtk::Box* step;
    };
    Shown current() const;
    void build(Gtk::Box& step, const Shown& shown);
    void forgetSteps();
    void leftScreen();
    Gtk::Button* button(Gtk::Box& row, const std::string& title, std::function<void()> action);
    void outcome(Gtk::Box& into, const Shown& shown);
    void bluetoothButton(Gtk::Box& row, const std::string& title, bool shown);

    bool showsIdleActions_;
    bool cancelsWhenLeft_;
    SiriRemoteParts parts_;
    std::vector<Kept> kept_;  // oldest first
    Gtk::Box* showing_ = nullptr;
    std::vector<sigc::connection> connections_;
};

}  // namespace orlen
