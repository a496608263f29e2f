#pragma once
// The account row's account: the application's reading of the account kit.
// Signing in is not part of this build: it reaches the not-built stand-in,
// which tells the user so. Checking for updates asks the updater's service.
#include <optional>
#include <stdexcept>
#include <string>

#include "MenuKit/AccountServices.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace orlen {

class AccountBinding final : public AccountServices, private AccountReading {
public:
    // `kit` is the entry's; a missing one is refused.
    AccountBinding(marivone::MarivonePro* kit, AccountServices& notBuilt, qx::QXUpdateService& updater)
        : session_(required(kit)), notBuilt_(notBuilt), updater_(updater) {}

    const AccountReading* account() const override { return this; }
    void signIn() override { notBuilt_.signIn(); }
    void checkForUpdates() override { updater_.checkNow(true); }

    const AccountSession& session() const { return session_; }
    AccountSession& session() { return session_; }

private:
    static marivone::MarivonePro& required(marivone::MarivonePro* kit) {
        if (!kit) throw std::invalid_argument("OrlenApp: the entry made no account kit");
        return *kit;
    }
    std::optional<std::string> token() const override { return session_.token(); }
    std::string email() const override { return session_.email(); }

    AccountSession session_;
    AccountServices& notBuilt_;
    qx::QXUpdateService& updater_;
};

}  // namespace orlen
