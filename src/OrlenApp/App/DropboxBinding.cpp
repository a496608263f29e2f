/*
 * Owns the Dropbox sign-in and makes it lazily. The constructor reads the verification, session
 * and web settings; the first call that needs the sign-in, even a const query, makes the one
 * instance that later calls share.
 */
#include "App/DropboxBinding.hpp"

#include "Dropbox/RcloneCommand.hpp"
#include "DropboxVerify/DropboxVerify.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

std::optional<std::string> DropboxBinding::rclone() { return RcloneCommand::find(); }

DropboxBinding::DropboxBinding(std::shared_ptr<Keychain> keychain, Defaults& defaults,
                               NotificationCenter& notifications, const EnvMap& environment)
    : keychain_(std::move(keychain)),
      defaults_(defaults),
      notifications_(notifications),
      verify_(DropboxVerify::read(environment)),
      session_(DropboxSession::configured(defaults, environment)),
      web_(DropboxAuth::configuredWeb(defaults, environment)) {}

DropboxBinding::~DropboxBinding() = default;

DropboxAuth& DropboxBinding::auth() {
    // auth_ is the last member declared, so it is destroyed before the window and the settings
    // handed to it here.
    if (!auth_)
        auth_ = std::make_unique<DropboxAuth>(
            DropboxAuthServices{keychain_, defaults_, notifications_, window_, session_, web_, Clock::system()}, verify_);
    return *auth_;
}

}  // namespace orlen

namespace orlen {

// The cast is needed because this const question may have to make the sign-in first.
bool DropboxBinding::isSignedIn() const { return const_cast<DropboxBinding*>(this)->auth().signedIn.get(); }

std::shared_ptr<DropboxCredentials> DropboxBinding::sharedCredentials() const {
    return const_cast<DropboxBinding*>(this)->auth().credentials();
}

}  // namespace orlen
