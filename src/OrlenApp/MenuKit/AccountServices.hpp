#pragma once
// What the account row's entries reach beyond the menu: the Marivone account
// client (the account it reads, signing in) and the updater's check. The
// composition root gives the real subsystems, or the not-built stand-in,
// which tells the user that they are not part of this build.
#include "MenuKit/AccountMenu.hpp"

namespace orlen {

class AccountServices {
public:
    virtual ~AccountServices() = default;
    // The account the row reads; none reads signed out.
    virtual const AccountReading* account() const = 0;
    // "Sign in to Marivone…".
    virtual void signIn() = 0;
    // "Check for Updates…".
    virtual void checkForUpdates() = 0;
};

}  // namespace orlen
