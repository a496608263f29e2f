#pragma once
// The account row's account: the application's reading of the account kit.
// Signing in and the updater's check are not part of this build; they reach
// the not-built stand-in, which tells the user so.
#include <optional>
#include <stdexcept>
#include <string>

#include "MenuKit/AccountServices.hpp"
#include "OrlenAccount/AccountSession.hpp"

namespace orlen {

class AccountBinding final : public AccountServices, private AccountReading {
public:
    // `kit` is the entry's; a missing one is refused.
    AccountBinding(marivone::MarivonePro* kit, AccountServices& notBuilt) : session_(required(kit)), notBuilt_(notBuilt) {}

    const AccountReading* account() const override { return this; }
    void signIn() override { notBuilt_.signIn(); }
    void checkForUpdates() override { notBuilt_.checkForUpdates(); }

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
};

}  // namespace orlen
