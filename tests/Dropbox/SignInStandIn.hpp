#pragma once
// The sign-in as the Dropbox source reads it, set by hand: signed in or out,
// credentials whose every access token is "tok", the loopback API host, and
// the rechecks the source asked for.
#include <memory>
#include <optional>
#include <string>

#include "Dropbox/DropboxSource.hpp"
#include "Platform/Clock.hpp"

namespace orlen::test {

struct SignInStandIn final : DropboxSignInState {
    bool signedIn = true;
    std::shared_ptr<DropboxCredentials> credentials;
    DropboxSession session;
    int rechecks = 0;

    explicit SignInStandIn(std::shared_ptr<const Clock> clock)
        : credentials(DropboxCredentials::make(
              std::nullopt, std::nullopt,
              [](const std::string&) { return std::optional<DropboxCredentials::AccessToken>(); },
              [](const std::optional<std::string>&) {}, [] { return std::optional<std::string>("tok"); },
              std::move(clock))) {}

    bool isSignedIn() const override { return signedIn; }
    std::shared_ptr<DropboxCredentials> sharedCredentials() const override { return credentials; }
    DropboxSession apiSession() const override { return session; }
    void recheckSignIn() override { ++rechecks; }
    // Binds the account's owner to the current sign-in.
    void bind(const std::string& accountID) {
        credentials->confirm(*DropboxCredentials::owner(accountID), credentials->generation());
    }
};

}  // namespace orlen::test
