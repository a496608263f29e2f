#pragma once
// The keyring the maker's programs share: one item ("app.marivone.keyring",
// account "keyring") in an access group common to them, holding a keyring
// token the account service hands out with every sign-in ("keyring_token").
// A program that finds itself signed out offers that token at
// "/native/handoff" and gets a sign-in of its own back, without a browser.
//
// No desktop keyring carries items between computers and no program here is
// signed by a team, so the access group is the build's
// "MarivoneKeyringAccessGroup" or, without one, the updater's publisher key
// id followed by ".app.marivone.keyring": the hand-off reaches the maker's
// programs on this computer only. A build without a publisher key keeps the
// keyring off.
//
// The hand-off runs once at launch (keyringLaunchCheck of the kit), then on
// every activation of the application and every hour, each time followed by
// the automatic renewal (MarivoneRenewal::keepSignInFresh). Schedule, attempt
// and completions: main thread; reads and writes of the item: any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/KeychainItems.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {
class SerialQueue;
}

namespace marivone {

class MarivonePro;

class MarivoneKeyring {
public:
    static constexpr const char* service = "app.marivone.keyring";
    static constexpr const char* account = "keyring";
    static constexpr const char* groupSuffix = ".app.marivone.keyring";
    static constexpr const char* label = "Marivone account";
    static constexpr const char* offLine =
        "Marivone keyring off in this build (no publisher key): the app signs in on its own.";
    static constexpr double handoffLimit = 20;
    static constexpr double revokeLimit = 15;
    // Seconds between two scheduled hand-offs.
    static constexpr double period = 3600;

    explicit MarivoneKeyring(MarivonePro& kit);
    ~MarivoneKeyring();
    MarivoneKeyring(const MarivoneKeyring&) = delete;
    MarivoneKeyring& operator=(const MarivoneKeyring&) = delete;

    // The group from the build's setting (ignored when empty or when it
    // still holds "$(", an unexpanded build variable) or from the publisher
    // key id; none without either.
    static std::optional<std::string> accessGroupOf(const std::string& setting, const std::string& publisherKeyId);
    // Whether `text` is a keyring token of the service: it begins with
    // `prefix`, which is three lower-case letters and "_".
    static bool isToken(const std::string& text, const std::string& prefix);

    // This build's group, worked out once; the first answer of none logs
    // offLine.
    std::optional<std::string> keyringAccessGroup();
    // The item in `group`, of either kind ("sync" any), in the
    // data-protection store.
    static orlen::KeychainQuery keyringQuery(const std::string& group);

    // The token on the keyring; none with the gate shut, without a group, or
    // when the item's text is not a keyring token.
    std::optional<std::string> keyringLoad();
    // Writes the item: update, an add ("sync" true, the label) when there is
    // none, one more update when the add meets an item after all. A failure
    // is logged; the sign-in it came with stays stored.
    void keyringSave(const std::string& token);
    bool keyringAvailable() { return keyringLoad().has_value(); }

    // The hand-off. `completion` runs once, later on the main loop, with
    // true only when a sign-in was stored.
    void signInFromKeyring(std::function<void(bool)> completion);
    // Deletes the item, then asks the service to revoke its token. Without a
    // token the completion runs at once; otherwise later on the main loop.
    void forgetKeyring(std::function<void()> completion = {});

    // One hand-off unless one is under way. Main thread.
    void keyringAttempt();
    bool handoffInFlight() const { return handoffInFlight_; }

    // The hand-off and the renewal on every activation and every period
    // from now on. Main thread; once.
    void startSchedule();

private:
    // One hand-off and the freshness step: what an activation and the hour do.
    void scheduledStep();
    void armHourly();
    void removeIfStill(const std::string& sent);

    MarivonePro& kit_;
    std::once_flag groupOnce_;
    std::optional<std::string> group_;
    bool handoffInFlight_ = false;  // main thread
    orlen::NotificationCenter::Token activation_;
    orlen::ScopedTimer hourly_;
    std::unique_ptr<orlen::SerialQueue> queue_;
};

}  // namespace marivone
