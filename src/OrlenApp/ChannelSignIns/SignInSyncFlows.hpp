#pragma once
// When this computer sends its channel sign-ins to the account unasked, and
// the menu's send and copy: the sign-in code prompts, the lock choice, the
// replace card, the notices and the records of the last send and copy.
//
// Automatic sends come 60 s after start(), every 10,800 s, and 30 s after
// the set of signed-in channels last gained a channel (the channels signed in
// when the watch starts count as gained). Each is skipped, silently, while
// signed out, without a sync token, while a send started here runs, or within
// 300 s of the last automatic send. Until the user locks them with a code
// (the lock choice after a sign-in, or the Sign-ins pane) the account holds
// what is sent. With the code lock on, an automatic send seals with the code
// stored on this computer and never asks; without one it is skipped. Its
// outcome is a log line.
//
// Main loop only; the cards block until answered.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "ChannelSignIns/CloudSignIns.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Published.hpp"
#include "SignInData/SignInSealing.hpp"

namespace orlen {

class AccountSession;
class Defaults;
class SignInCodeStore;
class Timeline;
class UsageCounting;

class SignInSyncFlows {
public:
    // Unset: the user has not chosen yet, and the account holds the sign-ins.
    static constexpr double launchDelay = 60;
    static constexpr double period = 10'800;
    static constexpr double settle = 30;
    static constexpr double spacing = 300;

    static constexpr const char* pushFailedTitle = "Couldn't send your sign-ins.";
    static constexpr const char* pullFailedTitle = "Could not pull sign-ins.";
    static constexpr const char* pushedMessage =
        "Orlen saved your channel sign-ins from this computer to your Marivone account. Any other computer signed "
        "in to the same Marivone account picks them up automatically.";
    static constexpr const char* pulledMessage =
        "Orlen copied your channel sign-ins from your Marivone account to this computer. Open a channel to check. "
        "If a service asks you to confirm this computer, that's its own device check.";
    static constexpr const char* codeTitle = "Your sign-in code";
    static constexpr const char* codeMessage =
        "Type this ten-character code once on each other computer. It keeps your Marivone account from reading "
        "your sign-ins, so save it somewhere safe. Capitals and dashes don't matter. The code never uses I, L, O, "
        "or U.";
    static constexpr const char* codeVerb = "Copy and Continue";
    static constexpr const char* typeCodeTitle = "Type the sign-in code";
    static constexpr const char* typeCodeMessage =
        "The ten characters your other computer showed you. Capitals and dashes do not matter.";
    static constexpr const char* lockTitle = "Lock your sign-ins with a code?";
    static constexpr const char* lockMessage =
        "With a code, your Marivone account keeps your channel sign-ins sealed and cannot read them; you type the "
        "code once on each other computer. Without one, the account holds them and can read the sign-ins it holds.";
    static constexpr const char* lockVerb = "Lock with a code";
    // Shorter than "Let the account hold them", which leaves the card no room for both buttons.
    static constexpr const char* accountVerb = "Account holds them";
    static constexpr const char* replaceTitle = "Replace the sign-ins locked with another code?";
    static constexpr const char* replaceMessage =
        "Your Marivone account holds sign-ins locked with a code this computer does not know. Replacing them drops "
        "the sign-ins your other computers saved there, and the new copy is held by the account, which can read "
        "it.";
    // Set while a sign-in code shown to the user could not be kept by the
    // keyring (it holds no code, only that one was refused); cleared once a
    // code is stored.
    static constexpr const char* generateVerb = "Generate a code";
    static constexpr const char* codeRefusedTitle = "The sign-in code was not saved.";
    static constexpr const char* codeRefusedMessage =
        "The keyring refused to keep the sign-in code, so nothing was sent and your other computers keep working "
        "with the code they have: unlock the keyring, or choose \"Generate a code\" again.";
    static constexpr const char* replaceCodeMessage =
        "Your Marivone account holds sign-ins locked with a code this computer does not know. Replacing them drops "
        "the sign-ins your other computers saved there, and the new copy is locked with this computer's code.";

    // The cards the flows show; each blocks until answered.
    class Cards : public ChannelCloudSync::Notices {
    public:
        // A code shown read-only and selectable; true when confirmed with `verb`.
        virtual bool showCode(const std::string& title, const std::string& message, const std::string& verb,
                              const std::string& code) = 0;
        // A masked field; none when cancelled or left empty.
        virtual std::optional<std::string> askSecret(const std::string& title, const std::string& message,
                                                     const std::string& verb, const std::string& placeholder) = 0;
        // Two choices: true the first (`verb`, the default), false the
        // second (`alternate`), none when the card was closed.
        virtual std::optional<bool> choose(const std::string& title, const std::string& message,
                                           const std::string& verb, const std::string& alternate) = 0;
        // A cautious confirmation ("Cancel" the default); true for `verb`.
        virtual bool confirm(const std::string& title, const std::string& message, const std::string& verb) = 0;
    };
    // Offers a secret on the clipboard (clipboard managers are told to keep
    // it out of their history) and takes it back after a while.
    class Clipboard {
    public:
        virtual ~Clipboard() = default;
        virtual void offerSecret(const std::string& text) = 0;
    };

    using Push = std::function<void(SignInSealing::Sealing, CloudSignIns::LockedCopy,
                                    std::function<void(CloudSignIns::PushResult)>)>;
    using Pull = std::function<void(CloudSignIns::Passphrase, std::function<void(CloudSignIns::PullResult)>)>;

    struct Parts {
        AccountSession& account;
        Defaults& defaults;
        SignInCodeStore& codes;
        Cards& cards;
        Clipboard& clipboard;
        std::shared_ptr<Timeline> time;
        Push push;
        Pull pull;
        ChannelCloudSync::Copy::NameOf nameOf;
        std::function<void(const std::string&)> log;
        // The usage counters, when diagnostics run.
        std::function<UsageCounting*()> usage;
    };

    explicit SignInSyncFlows(Parts parts);
    ~SignInSyncFlows();
    SignInSyncFlows(const SignInSyncFlows&) = delete;
    SignInSyncFlows& operator=(const SignInSyncFlows&) = delete;

    // The three triggers, the watch on `signedIn` among them.
    void startAutoPush(Published<std::set<std::string>>& signedIn);
    void autoPush(const std::string& reason);
    void pushFlow();
    void pullFlow();
    // After a sign-in: the lock choice, once, while it is not made.
    void afterSignIn();

    // The code for a menu send: the stored one, else a new one shown
    // read-only, put on the clipboard and stored; none when cancelled. A
    // code the keyring refused is never replaced by a new one here: the one
    // shown is offered to the keyring again, and while it is not kept the
    // answer is none (nothing is sent), with the refusal's notice.
    std::optional<std::string> passphraseForPush();
    // "Generate a code": a new code on purpose, in place of one the keyring
    // refused (or of the stored one), shown, put on the clipboard and
    // stored. Nothing is sent.
    void generateCode();
    // Whether a code shown to the user could not be stored (ChannelSignInsSettings::codeRefused).
    bool codeRefused() const;
    // The code for a copy: the stored one, else the typed one, stored.
    std::optional<std::string> passphraseForPull();
    // The lock as chosen; asks when it is not chosen yet. None when the card
    // was closed.
    std::optional<bool> lockChoice();

    bool pushing() const { return pushing_; }
    // Whether a stored code reaches the user's other computers by itself:
    // the keyring's capability probe, asked once. No desktop keyring does.
    bool passphraseCanFollowYou();

private:
    void send(SignInSealing::Sealing sealing, CloudSignIns::LockedCopy locked);
    // Stores `code` (replacing the stored one when asked): the code to use,
    // or none when the keyring refused it, which is recorded and told.
    std::optional<std::string> keep(const std::string& code, bool replacing);
    void refusalCleared();
    void watch(const std::set<std::string>& before, const std::set<std::string>& after);
    void every();
    void count(bool sent, bool ok);

    Parts parts_;
    bool pushing_ = false;
    std::optional<double> lastAutoPush_;
    std::optional<bool> canFollow_;
    // The code last shown that the keyring refused, for this run only.
    std::optional<std::string> refusedCode_;
    MainQueue::Timer launch_;
    MainQueue::Timer period_;
    MainQueue::Timer settle_;
    sigc::connection presence_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
