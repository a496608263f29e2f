#pragma once
// The account row's account: the application's reading of the account kit,
// and signing in from the active window through the default browser, told
// to the user as the menu kit's cards. The updater's check is not part of
// this build; it reaches the not-built stand-in, which tells the user so.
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

namespace orlen {

class AccountBinding final : public AccountServices, private AccountReading {
public:
    // `kit` is the entry's; a missing one is refused.
    AccountBinding(marivone::MarivonePro* kit, AccountServices& notBuilt, qx::QXDialog& dialogs)
        : kit_(required(kit)), session_(kit_), notBuilt_(notBuilt), notices_(dialogs), cloudSync_(kit_, notices_) {}

    const AccountReading* account() const override { return this; }
    // "Sign in to Marivone…": from the active window, with no method.
    void signIn() override {
        BrowserAnchor from(MenuKitBridge::activeWindow());
        kit_.signIns().signIn(from, std::nullopt, cloudSync_.signInFlow());
    }
    void checkForUpdates() override { notBuilt_.checkForUpdates(); }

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
    AccountServices& notBuilt_;
    CardNotices notices_;
    ChannelCloudSync cloudSync_;
};

}  // namespace orlen
