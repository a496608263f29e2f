#pragma once
// The Settings pane of "Sign-ins": whether this computer is signed in to the
// Marivone account, the send of this computer's channel sign-ins and the
// bring of the account's copy, when each last happened, the lock with a code
// and whether this computer holds the code, the stream logins (when the
// product shows them), and the sign-ins file.
//
// It owns no data: each button calls a flow, which shows its own prompts,
// panels and notices; the pane then reads its records again. The records
// "orlen.signins.lastPush" and "orlen.signins.lastPull" ("<ISO 8601>|<count>")
// are read each time the pane comes on screen and after each button, a record
// that does not read whole showing "Never"; the account rows follow the
// account at those moments too. "Lock with a code" writes its key only.
//
// Whether the code is on this computer is asked of the keyring on the pane's
// worker, never interactively, when the lock is on as the pane appears and
// each time the lock is turned on; the row shows the last answer, nothing
// before the first. Drawing never asks the keyring. While the lock is on and
// the keyring refused a code shown to the user
// (ChannelSignInsSettings::codeRefused), the pane says so in one sentence
// under that row, with the button that makes a new code. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "Platform/Defaults.hpp"
#include "Settings/DensityForm.hpp"

namespace orlen {

class AccountServices;
class HowLink;
class KeychainItems;
class RenderSample;
class SerialQueue;
class SettingsControlRow;
class SettingsValue;

class SignInsSettingsCompact : public DensityForm {
public:
    struct Copy {
        static constexpr const char* account = "Marivone account";
        static constexpr const char* streamLogins = "Logins for Apple Vision Pro";
        static constexpr const char* advanced = "Advanced";
        static constexpr const char* file = "File";
        static constexpr const char* signedInAs = "Signed in as";
        static constexpr const char* signIns = "Sign-ins";
        static constexpr const char* send = "Send from this computer";
        static constexpr const char* bring = "Bring to this computer";
        static constexpr const char* accountRow = "Account";
        static constexpr const char* signIn = "Sign in to Marivone\u2026";
        static constexpr const char* lastSent = "Last sent from here";
        static constexpr const char* lastBrought = "Last brought here";
        static constexpr const char* how = "How sign-ins reach your other devices\u2026";
        static constexpr const char* howText =
            "Orlen on your computer automatically saves streaming sign-ins to your Marivone account a minute after "
            "opening, about 30 seconds after you sign in to a service, and every three hours. Other computers or "
            "Apple Vision Pro signed in to the same account pick them up automatically. Send them now with Channels "
            "\u25b8 Push Sign-ins to Marivone.\n\n"
            "Services can still ask new devices to confirm themselves (Netflix household checks, Prime Video "
            "codes). Sign-ins expire on each service's schedule.";
        static constexpr const char* lock = "Lock with a code";
        static constexpr const char* lockHelp =
            "Off by default: your other devices get your sign-ins with nothing to type. When on, Orlen seals them "
            "with a ten-character code. Each new device asks for it once, and your Marivone account cannot read "
            "the sign-ins.";
        static constexpr const char* code = "Code on this computer";
        static constexpr const char* saved = "Saved";
        static constexpr const char* notSaved = "Not saved yet";
        static constexpr const char* codeFollows =
            "Saved once. Your other devices get it through a keyring that syncs between them, when one is set up.";
        static constexpr const char* codeAsked = "Each device asks you once for the code.";
        static constexpr const char* codeRefused = SignInSyncFlows::codeRefusedMessage;
        static constexpr const char* generate = SignInSyncFlows::generateVerb;
        static constexpr const char* fileRow = "Sign-ins file";
        static constexpr const char* save = "Save to a file\u2026";
        static constexpr const char* load = "Load from a file\u2026";
        static constexpr const char* fileHelp =
            "Move the file on a USB stick or your own cloud folder, never by mail or chat: the file IS a set of "
            "sign-ins.";
        static constexpr const char* never = "Never";
    };

    // The product shows the stream logins' section while this is true.
    // The review renders' records: sent and brought, both of 12 channels.
    static constexpr double sampleSent = 1792503000;
    static constexpr double sampleBrought = 1792584900;
    static constexpr int sampleChannels = 12;

    // The flows the buttons call; each owns its prompts and notices.
    class Flows {
    public:
        virtual ~Flows() = default;
        virtual void pushFlow() = 0;
        virtual void pullFlow() = 0;
        virtual void exportFlow() = 0;
        virtual void importFlow() = 0;
        // A new sign-in code on purpose (SignInSyncFlows::generateCode).
        virtual void generateCode() = 0;
    };

    struct Services {
        // The signed-in account and the sign-in from the active window.
        AccountServices& account;
        Flows& flows;
        // Where the sign-in code is kept; read on the pane's worker only.
        // Outlives every pane.
        KeychainItems& codes;
        const RenderSample& sample;
        // The ICU locale dates are written in.
        std::string locale;
        // The stream logins' rows, made the first time the section shows.
        std::function<Gtk::Widget*(const SettingsContext&)> streamLogins;
    };

    SignInsSettingsCompact(const SettingsContext& context, Services services);
    ~SignInsSettingsCompact() override;

    // A record's text: "Never" without one, else its moment as a medium date
    // and short time in `locale`, " · " and "1 channel" / "<n> channels".
    static std::string when(const std::optional<std::pair<double, int>>& event, const std::string& locale);

    // Reads the two records and the account again.
    void refresh();

    bool signedIn() const { return signedIn_; }
    const std::optional<std::pair<double, int>>& lastPush() const { return lastPush_; }
    const std::optional<std::pair<double, int>>& lastPull() const { return lastPull_; }
    // The keyring's last answer: none before the first.
    const std::optional<bool>& codeStored() const { return codeStored_; }
    // Keyring questions asked so far.
    int codeLookups() const { return lookups_; }

    Gtk::Button& sendButton() { return send_; }
    Gtk::Button& bringButton() { return bring_; }
    Gtk::Button& signInButton() { return signIn_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& loadButton() { return load_; }
    Gtk::Switch& lockSwitch() { return lock_; }
    // The keyring's refusal, and the button that makes a new code.
    Gtk::Label& refusedLine() { return refused_; }
    Gtk::Button& generateButton() { return generate_; }
    SettingsValue& signedInRow() { return *signedInAs_; }
    SettingsControlRow& signInsRow() { return *signInsRow_; }
    SettingsControlRow& accountRow() { return *accountRow_; }
    SettingsValue& lastSentRow() { return *lastSent_; }
    SettingsValue& lastBroughtRow() { return *lastBrought_; }
    SettingsValue& codeRow() { return *codeRow_; }
    HowLink& howLink() { return *how_; }
    // The stream logins' section, none before it first showed.
    Gtk::Widget* streamLoginsSection() { return streamSection_; }
    bool showsStreamLogins() const;

private:
    void appeared();
    void showAccount();
    void showLock();
    void lookUpCode();
    void lockStored();
    void refusalStored();
    void streamLoginsStored();

    const SettingsContext context_;
    Services services_;
    bool signedIn_ = false;
    std::optional<std::pair<double, int>> lastPush_;
    std::optional<std::pair<double, int>> lastPull_;
    std::optional<bool> codeStored_;
    bool lockOn_ = false;
    bool codeRefused_ = false;
    bool syncingLock_ = false;
    int lookups_ = 0;

    Gtk::Button send_;
    Gtk::Button bring_;
    Gtk::Button signIn_;
    Gtk::Button save_;
    Gtk::Button load_;
    Gtk::Switch lock_;
    Gtk::Label refused_;
    Gtk::Button generate_;
    SettingsControlRow* generateRow_ = nullptr;
    SettingsValue* signedInAs_ = nullptr;
    SettingsControlRow* signInsRow_ = nullptr;
    SettingsControlRow* accountRow_ = nullptr;
    SettingsValue* lastSent_ = nullptr;
    SettingsValue* lastBrought_ = nullptr;
    HowLink* how_ = nullptr;
    SettingsValue* codeRow_ = nullptr;
    Gtk::Box* streamSlot_ = nullptr;  // holds the stream logins' section, in its place among the sections
    Gtk::Widget* streamSection_ = nullptr;
    std::vector<Defaults::Token> observed_;
    std::shared_ptr<SerialQueue> worker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
