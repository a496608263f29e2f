#include "App/DropboxBinding.hpp"

#include <filesystem>
#include <string_view>

#include "Platform/Clock.hpp"

namespace orlen {

namespace {

std::optional<std::string> onPath(const EnvMap& environment, std::string_view name) {
    std::string_view path = lookup(environment, "PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::string copy(path);
    std::string_view rest = copy;
    while (!rest.empty()) {
        auto colon = rest.find(':');
        auto folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code error;
        auto status = std::filesystem::status(candidate, error);
        if (!error && std::filesystem::is_regular_file(status) &&
            (status.permissions() & std::filesystem::perms::others_exec) != std::filesystem::perms::none)
            return candidate.string();
    }
    return std::nullopt;
}

}  // namespace

DropboxBinding::DropboxBinding(std::shared_ptr<Keychain> keychain, Defaults& defaults,
                               NotificationCenter& notifications, const EnvMap& environment)
    : keychain_(std::move(keychain)),
      defaults_(defaults),
      notifications_(notifications),
      verify_(DropboxVerify::read(environment)),
      session_(DropboxSession::configured(defaults, environment)),
      web_(DropboxAuth::configuredWeb(defaults, environment)),
      rclone_(onPath(environment, "rclone")) {}

DropboxBinding::~DropboxBinding() = default;

DropboxAuth& DropboxBinding::auth() {
    if (!auth_)
        auth_ = std::make_unique<DropboxAuth>(
            DropboxAuthServices{keychain_, defaults_, notifications_, window_, session_, web_, Clock::system()}, verify_);
    return *auth_;
}

}  // namespace orlen

namespace orlen {

bool DropboxBinding::isSignedIn() const { return const_cast<DropboxBinding*>(this)->auth().signedIn.get(); }

std::shared_ptr<DropboxCredentials> DropboxBinding::sharedCredentials() const {
    return const_cast<DropboxBinding*>(this)->auth().credentials();
}

}  // namespace orlen
