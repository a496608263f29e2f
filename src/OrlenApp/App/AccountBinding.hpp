#pragma once
// The account row's account: the application's reading of the account kit,
// and signing in from the active window through the default browser, told
// to the user as the menu kit's cards. Checking for updates asks the
// updater's service.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ChannelSignIns/BrowserAnchor.hpp"
#include "ChannelSignIns/CardNotices.hpp"
#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "MenuKit/AccountServices.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace orlen {

class AccountBinding final : public AccountServices, private AccountReading {
public:
    // `kit` is the entry's; a missing one is refused.
    // `afterSignIn` runs after a stored sign-in was told.
    AccountBinding(marivone::MarivonePro* kit, qx::QXDialog& dialogs, qx::QXUpdateService& updater,
                   std::function<void()> afterSignIn = {})
        : kit_(required(kit)),
          session_(kit_),
          notices_(dialogs),
          cloudSync_(kit_, notices_, std::move(afterSignIn)),
          updater_(updater) {}

    const AccountReading* account() const override { return this; }
    // "Sign in to Marivone…": from the active window, with no method.
    void signIn() override {
        kit_.signIns().signIn(std::make_shared<BrowserAnchor>(MenuKitBridge::activeWindow()), std::nullopt,
                              cloudSync_.signInFlow());
    }
    void checkForUpdates() override { updater_.checkNow(true); }

    marivone::MarivonePro& kit() { return kit_; }
    const AccountSession& session() const { return session_; }
    AccountSession& session() { return session_; }

private:
    static marivone::MarivonePro& required(marivone::MarivonePro* kit) {
        if (!kit) throw std::invalid_argument("OrlenApp: the entry made no account kit");
        return *kit;
    }
    std::optional<std::string> token() const override { return session_.token(); }
    std::string email() const override { return session_.email(); }

    marivone::MarivonePro& kit_;
    AccountSession session_;
    CardNotices notices_;
    ChannelCloudSync cloudSync_;
    qx::QXUpdateService& updater_;
};

}  // namespace orlen
