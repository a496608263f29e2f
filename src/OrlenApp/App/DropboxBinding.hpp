#pragma once
// The application's Dropbox sign-in: its window (the authorize page in a web
// window with a session of its own) and the sign-in itself, made on first
// use, since its start reads the keyring and the import and token files; and
// the sign-in as the Dropbox source reads it, with the rclone executable found
// on the PATH at start.
#include <memory>
#include <optional>
#include <string>

#include "Dropbox/DropboxAuth.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "DropboxSignIn/DropboxSignInWindow.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class Defaults;
class Keychain;
class NotificationCenter;

class DropboxBinding final : public DropboxSignInState {
public:
    DropboxBinding(std::shared_ptr<Keychain> keychain, Defaults& defaults, NotificationCenter& notifications,
                   const EnvMap& environment);
    ~DropboxBinding() override;
    DropboxBinding(const DropboxBinding&) = delete;
    DropboxBinding& operator=(const DropboxBinding&) = delete;

    // The sign-in, made on the first call.
    DropboxAuth& auth();
    // The installed rclone, looked up anew at every call.
    static std::optional<std::string> rclone();

    // DropboxSignInState
    bool isSignedIn() const override;
    std::shared_ptr<DropboxCredentials> sharedCredentials() const override;
    DropboxSession apiSession() const override { return session_; }
    void recheckSignIn() override { auth().recheck(); }

private:
    std::shared_ptr<Keychain> keychain_;
    Defaults& defaults_;
    NotificationCenter& notifications_;
    const DropboxAuthStart verify_;
    const DropboxSession session_;
    const ServiceBase web_;
    DropboxSignInWindow window_{DropboxSignInWindow::standardFolder()};
    std::unique_ptr<DropboxAuth> auth_;
};

}  // namespace orlen
