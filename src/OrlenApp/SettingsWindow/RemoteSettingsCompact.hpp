#pragma once
// The Settings pane of the remotes: "Phone or iPad" (whether phones can
// reach this computer, pairing by code and QR, the paired phones), the
// phone's trackpad section, "Apple TV remote", the television groups
// "Battery on the TV" and "Big screen", and "Activity" (the remote's recent
// answers). Which groups an instance draws is fixed when it is made; the
// Settings window shows the first screen with a "More" section, each of whose
// links opens the pane with one group alone.
//
// The pane owns no setting and no service: it shows and drives the remote
// host, the Apple TV remote's listener and wizard, and the television keys
// and operations it is handed. While it is on screen a one-second tick moves
// the pairing countdown on, republishes the paired phones from the store and
// reconciles the relay links; it stops when the pane leaves the screen.
// Main thread only; the one reading off it (the lid switch) answers on it.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>

#include "MediaControl/PairingCode.hpp"
#include "MediaControl/PairingStore.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Settings/DensityForm.hpp"
#include "OrlenApp/SiriRemote/SiriRemotePairingCard.hpp"
#include "Television/BigScreenOffer.hpp"

namespace qx {
class GrantRoute;
}

namespace orlen {

class DSection;
class RemoveAccessControl;
class OrlenQRCode;
class PointerControl;
class PointerPermissionSection;
class RemoteControl;
class RenderSample;
class SettingsValue;

class RemoteSettingsCompact : public DensityForm {
public:
    using More = std::function<Gtk::Widget*()>;

    struct Copy {
        static constexpr const char* phoneTitle = "Phone or iPad";
        static constexpr const char* siriTitle = "Apple TV remote";
        static constexpr const char* batteryTitle = "Battery on the TV";
        static constexpr const char* bigScreenTitle = "Big screen";
        static constexpr const char* activityTitle = "Activity";

        static constexpr const char* thisComputer = "This computer";
        static constexpr const char* sampleComputer = "Sample computer";
        static constexpr const char* starting = "The remote is starting\u2026";
        static constexpr const char* sampleFailure = "The remote could not start: Address already in use.";
        static constexpr const char* tryAgain = "Try again";
        static constexpr const char* pair = "Pair";
        static constexpr const char* pairButton = "Pair a phone or iPad\u2026";
        static constexpr const char* pairHow = "How it works\u2026";
        static constexpr const char* pairHowText =
            "On the phone, open Orlen \u25b8 Remote and scan the code; the six digits underneath do the same job by "
            "hand. The connection is encrypted and the phone remembers this computer.";
        static constexpr const char* qrLabel = "Scan this with the phone to pair it.";
        static constexpr const char* done = "Done";
        static constexpr const char* paired = "Paired";
        static constexpr const char* noneYet = "None yet";
        static constexpr const char* relayed = "Reachable from any network";
        static constexpr const char* reaching = "Reaching the relay\u2026";
        static constexpr const char* homeOnly = "On the home network only";
        static constexpr const char* forget = "Forget";

        static constexpr const char* siriToggle = "Use an Apple TV Siri Remote with Orlen";
        static constexpr const char* siriHelp =
            "Unplug any Apple TV nearby before pairing; it takes the remote back otherwise.";
        static constexpr const char* connected = "Connected";
        static constexpr const char* lastButton = "Last button";
        static constexpr const char* noRemote = "No Siri Remote yet";
        static constexpr const char* access = "Remote access";
        static constexpr const char* accessTooltip =
            "Orlen reads the remote's buttons from its device file, which needs a one-time device rule.";
        static constexpr const char* waiting = "Waiting for access\u2026";
        static constexpr const char* setUpRemote = "Set up the Siri Remote\u2026";
        static constexpr const char* bluetooth = "Open Bluetooth Settings\u2026";
        static constexpr const char* handHow = "Pairing by hand, and giving it back\u2026";
        static constexpr const char* handHowText =
            "To this computer: unplug any Apple TV nearby first (it takes the remote back otherwise). Open "
            "Bluetooth Settings, hold Back and Volume Up on the remote for 5 seconds, then click Connect beside it "
            "in the device list.\n\n"
            "Back to the Apple TV: plug it in, hold the remote about 3 inches from it, and hold Back and Volume Up "
            "for 5 seconds. If the TV asks, set the remote on top of the Apple TV. If it does not pair, unplug the "
            "Apple TV for 6 seconds and try again.";

        static constexpr const char* lastCommand = "Last command";
        static constexpr const char* recent = "Recent activity";
        static constexpr const char* recentTooltip =
            "Every request the remote answers, newest first. The same lines are in the journal (journalctl "
            "--user) under \"RemoteControl:\".";
        static constexpr const char* recentEmpty =
            "Nothing yet. Press a button on the phone and the computer's answer lands here.";

        static constexpr const char* batteryToggle = "Look after the battery while Orlen is on a TV";
        static constexpr const char* batteryTooltip =
            "Only while Orlen is on a TV and the computer is on battery. The card appears on the TV; sleeping keeps "
            "a reserve so the computer wakes ready to charge.";
        static constexpr const char* previewCards = "Show the cards on the TV";

        static constexpr const char* arrival = "When a TV is plugged in";
        static constexpr const char* soundToggle = "Play sound on the TV while Orlen is on it";
        static constexpr const char* clamshell = "Clamshell mode";
        static constexpr const char* clamshellTooltip =
            "Turns your laptop into a battery-powered Orlen TV: closed lid, no charger, picture still on the "
            "television. Orlen holds the lid switch while it is on; the system may ask for your password. Orlen "
            "turns it back off by itself when the television is unplugged, when you quit Orlen, and at 10% battery.";
        static constexpr const char* checking = "Checking\u2026";
        static constexpr const char* on = "On";
        static constexpr const char* off = "Off";
        static constexpr const char* manage = "Manage\u2026";
        static constexpr const char* setUp = "Set Up\u2026";
        static constexpr const char* clamshellHelp =
            "Clamshell mode keeps the television playing with the lid closed on battery; Orlen turns it off by "
            "itself when the TV is unplugged, when you quit, and at 10%.";
        static constexpr const char* saved = "saved";
        static constexpr const char* askAgain = "Ask Again";
        static constexpr const char* bigScreenHow = "How the big screen works\u2026";
        static constexpr const char* bigScreenHowText =
            "Putting Orlen on a television saves it, the way joining a Wi-Fi network saves it: plug that television "
            "in again and Orlen goes there by itself. Forget one here and it asks again. Sound switches to the TV "
            "with the picture and comes back when Orlen leaves it. A television that blinks off and back on gets "
            "Orlen back by itself. The TV button on the Apple Watch remote does the same move.";

        // "0 4 2 9 1 7": every character followed by one space but the last.
        static std::string spaced(const std::string& digits);
        // "Scan, or type the digits. 59 s left.": the whole seconds left.
        static std::string countdown(const PairingCode& code, double now);
        // Whether the code block shows at `now`: 0 ≤ age < lifetime.
        static bool live(const PairingCode& code, double now);
        // "device 0F1E2D3C · key hash 9a8b7c6d · paired Dec 19, 2026".
        static std::string pairingHelp(const Pairing& pairing, const std::string& locale);
        // "1 screen you declined", "3 screens you declined".
        static std::string declined(int count);
        static std::string warnLabel(int percent);
        static std::string floorLabel(int percent);
        // The choices of "When a TV is plugged in", (title, stored value).
        static std::vector<std::pair<std::string, std::string>> arrivalChoices();
    };

    // What the television groups call in television mode.
    struct Television {
        // The battery guard applies the levels at once (its reason text).
        std::function<void(const std::string& why)> evaluate;
        // Both battery cards for a few seconds.
        std::function<void()> previewCards;
        // The saved televisions, and forgetting one by its key.
        std::function<std::vector<BigScreenOffer::Saved>()> savedTelevisions;
        std::function<void(const std::string& key)> forget;
        // Reads whether the lid switch is held, off the loop; `done` runs on it.
        std::function<void(std::function<void(bool held)> done)> readLid;
        // Opens the "clamshell-wizard" window and brings it to the front.
        std::function<void()> openClamshellWizard;
    };

    struct Services {
        RemoteControl& remote;
        PointerControl& pointer;
        // The Apple TV remote's listener, wizard and Bluetooth automation.
        SiriRemotePairing& siriPairing;
        SiriRemoteInput& siri;
        BluetoothPaneAutomation& bluetooth;
        Television television;
        // Where "orlen.clamshellChanged" is posted.
        NotificationCenter& notifications;
        // Seconds since 1970 (the pairing code's clock).
        std::function<double()> now;
        // The ICU locale of the paired phones' dates.
        std::string locale;
        // The review renders' samples; null outside them.
        const RenderSample* sample = nullptr;
        // The remote access grant's route, whose remove verb "Remove access"
        // runs; none: the access row offers no removal.
        qx::GrantRoute* remoteGrant = nullptr;
    };

    // Every group on one page (the review renders).
    RemoteSettingsCompact(const SettingsContext& context, Services services);
    RemoteSettingsCompact(const SettingsContext& context, Services services, bool showFirstScreen,
                          bool showBigScreen, bool showBattery, bool showActivityGroup, More more);
    ~RemoteSettingsCompact() override;

    // Whether phones can connect to this computer now.
    bool listening() const;
    // The failure the status row shows, if any.
    std::optional<std::string> failureText() const;
    // The battery levels held to their limits, written back where they differ,
    // then applied by the battery guard.
    void repair();
    // One tick: `now` moves on, the paired phones come from the store again
    // and the relay links are reconciled. The timer calls it every second
    // while the pane is mapped.
    void tick();
    // The same without moving `now` (the pane's appearance).
    void appeared();
    bool ticking() const { return tickConnection_.connected(); }
    double shownNow() const { return now_; }
    const std::optional<bool>& clamshellOn() const { return clamshellOn_; }
    int declinedScreens() const { return declinedScreens_; }
    const std::vector<BigScreenOffer::Saved>& savedTVs() const { return savedTVs_; }

    // What is on screen, for tests and renders.
    Gtk::Label& statusFailure() { return failure_; }
    Gtk::Button& tryAgainButton() { return tryAgain_; }
    SettingsValue& statusValue() { return *statusValue_; }
    Gtk::Widget& codeBlock() { return codeBlock_; }
    Gtk::Widget& pairRow() { return *pairRow_; }
    Gtk::Button& pairButton() { return pairButton_; }
    Gtk::Label& digitsLabel() { return digits_; }
    Gtk::Label& countdownLabel() { return countdown_; }
    OrlenQRCode* qrCode() { return qr_; }
    Gtk::Widget& qrFrame() { return qrFrame_; }
    Gtk::Box& pairedRows() { return pairedRows_; }
    Gtk::Switch& siriSwitch() { return siriSwitch_; }
    Gtk::Box& siriGroup() { return siriGroup_; }
    Gtk::Button& accessButton() { return accessButton_; }
    Gtk::Spinner& accessSpinner() { return accessSpinner_; }
    // "Remove access" in the access row, when the services give the grant's route.
    RemoveAccessControl* removeAccess() { return removeAccess_; }
    Gtk::Widget& accessRow() { return *accessRow_; }
    Gtk::Button& bluetoothButton() { return bluetooth_; }
    Gtk::Expander& recentExpander() { return recentExpander_; }
    Gtk::Box& recentLines() { return recentLines_; }
    Gtk::Switch& batterySwitch() { return batterySwitch_; }
    Gtk::SpinButton& warnSpin() { return warnSpin_; }
    Gtk::SpinButton& floorSpin() { return floorSpin_; }
    Gtk::Button& previewButton() { return preview_; }
    Gtk::Label& clamshellState() { return clamshellState_; }
    Gtk::Button& clamshellButton() { return clamshellButton_; }
    Gtk::Box& savedRows() { return savedRows_; }
    Gtk::Widget* declinedRow() { return declinedRow_; }
    Gtk::Button& askAgainButton() { return askAgain_; }

private:
    Gtk::Widget* phoneSection();
    Gtk::Widget* siriSection();
    Gtk::Widget* batterySection();
    Gtk::Widget* bigScreenSection();
    Gtk::Widget* activitySection();
    Gtk::Switch* keySwitch(Gtk::Switch& control, const char* key, bool fallback);
    void readLid();
    void startTicking();
    void stopTicking();
    // Shows the current state of every group drawn.
    void redraw();
    void redrawPhone();
    void redrawSiri();
    void redrawActivity();
    void redrawBattery();
    void redrawBigScreen();
    void tryAgain();
    int level(const char* key, int fallback) const;

    const SettingsContext context_;
    Services services_;
    const bool showFirstScreen_, showBigScreen_, showBattery_, showActivityGroup_;
    double now_;
    // Looked up once, as the pane is made: this computer's name, and whether
    // the desktop has a Bluetooth settings program.
    const std::string macName_;
    const bool bluetoothSettings_;
    std::optional<bool> clamshellOn_;
    int declinedScreens_ = 0;
    std::vector<BigScreenOffer::Saved> savedTVs_;
    bool syncing_ = false;

    // Phone or iPad.
    Gtk::Box statusRow_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Label failure_;
    Gtk::Button tryAgain_;
    SettingsValue* statusValue_ = nullptr;
    Gtk::Box codeBlock_{Gtk::Orientation::HORIZONTAL, 16};
    Gtk::Box qrFrame_;
    OrlenQRCode* qr_ = nullptr;
    Gtk::Label digits_;
    Gtk::Label countdown_;
    Gtk::Button done_;
    Gtk::Widget* pairRow_ = nullptr;
    Gtk::Button pairButton_;
    Gtk::Box pairedRows_{Gtk::Orientation::VERTICAL, 0};
    // What the paired rows were made from.
    std::optional<std::tuple<std::vector<Pairing>, std::set<std::string>, bool>> pairedShown_;

    // Apple TV remote.
    Gtk::Box siriGroup_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Switch siriSwitch_;
    Gtk::Box openErrorRow_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label openError_;
    Gtk::Button openErrorRetry_;
    SettingsValue* connected_ = nullptr;
    SettingsValue* lastButton_ = nullptr;
    Gtk::Widget* accessRow_ = nullptr;
    Gtk::Button accessButton_;
    Gtk::Spinner accessSpinner_;
    RemoveAccessControl* removeAccess_ = nullptr;
    Gtk::Button bluetooth_;

    // Activity.
    SettingsValue* lastCommand_ = nullptr;
    Gtk::Expander recentExpander_;
    Gtk::Box recentLines_{Gtk::Orientation::VERTICAL, 2};
    std::optional<std::vector<std::string>> recentShown_;

    // Battery on the TV.
    Gtk::Switch batterySwitch_;
    Gtk::SpinButton warnSpin_;
    Gtk::SpinButton floorSpin_;
    Gtk::Label warnLabel_;
    Gtk::Label floorLabel_;
    Gtk::Button preview_;

    // Big screen.
    Gtk::Switch soundSwitch_;
    Gtk::Label clamshellState_;
    Gtk::Button clamshellButton_;
    Gtk::Box savedRows_{Gtk::Orientation::VERTICAL, 0};
    std::optional<std::vector<BigScreenOffer::Saved>> savedShown_;
    Gtk::Widget* declinedRow_ = nullptr;
    Gtk::Label declinedLabel_;
    Gtk::Button askAgain_;

    std::vector<std::pair<Gtk::Switch*, std::pair<const char*, bool>>> switches_;
    std::vector<Defaults::Token> observed_;
    NotificationCenter::Token lidChanged_;
    std::vector<sigc::connection> connections_;
    sigc::connection tickConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
