#pragma once
// The pairing wizard's stage in place: what to do with the remote, what Orlen
// sees in Bluetooth, the buttons that move the wizard on, and the outcome of
// the last attempt. It keeps no state of its own: it follows the engine's and
// the listener's published state on each of their coalesced changes (and a
// change of colour scheme). Each step is made once, the first time it is
// shown, and kept: a change shows the step again with only the texts,
// sensitivity and visibility that differ set, instead of making and measuring
// every line anew. Leaving the screen while a flow is under way cancels it; a
// minimised window has not left. Main loop only.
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
    // One step laid out, and what sets the parts of it that follow the state.
    struct Step {
        int form;  // the stage it shows (and for the give-back, where the remote is)
        Gtk::Box* box;
        std::function<void(const Shown&)> update;
    };
    static int form(const Shown& shown);
    Shown current() const;
    Step make(const Shown& shown);
    void forgetSteps();
    void leftScreen();
    Gtk::Button* button(Gtk::Box& row, const std::string& title, std::function<void()> action);
    // The outcome's lines for `shown`'s stage, into `into` (emptied first).
    void outcome(Gtk::Box& into, const Shown& shown);
    Gtk::Button* bluetoothButton(Gtk::Box& row, const std::string& title);

    bool showsIdleActions_;
    bool cancelsWhenLeft_;
    SiriRemoteParts parts_;
    std::vector<Step> steps_;
    Gtk::Box* showing_ = nullptr;
    std::optional<Shown> shown_;  // what the card shows now
    std::vector<sigc::connection> connections_;
};

}  // namespace orlen
