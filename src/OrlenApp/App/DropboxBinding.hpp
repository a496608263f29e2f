#pragma once
// The application's Dropbox sign-in: its window (the authorize page in a web
// window with a session of its own) and the sign-in itself, made on first
// use, since its start reads the keyring and the import and token files.
#include <memory>

#include "Dropbox/DropboxAuth.hpp"
#include "Dropbox/DropboxVerify.hpp"
#include "DropboxSignIn/DropboxSignInWindow.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class Defaults;
class Keychain;
class NotificationCenter;

class DropboxBinding {
public:
    DropboxBinding(std::shared_ptr<Keychain> keychain, Defaults& defaults, NotificationCenter& notifications,
                   const EnvMap& environment);
    ~DropboxBinding();
    DropboxBinding(const DropboxBinding&) = delete;
    DropboxBinding& operator=(const DropboxBinding&) = delete;

    // The sign-in, made on the first call.
    DropboxAuth& auth();

private:
    std::shared_ptr<Keychain> keychain_;
    Defaults& defaults_;
    NotificationCenter& notifications_;
    const DropboxVerify verify_;
    const DropboxSession session_;
    const ServiceBase web_;
    DropboxSignInWindow window_{DropboxSignInWindow::standardFolder()};
    std::unique_ptr<DropboxAuth> auth_;
};

}  // namespace orlen
