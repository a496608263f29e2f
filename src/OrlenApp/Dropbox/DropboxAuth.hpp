#pragma once
// The user's Dropbox sign-in: OAuth 2 with PKCE in a sign-in window, the
// refresh token and the app key in the keyring (service "com.marivone.orlen",
// items "dropbox-refresh-token" and "dropbox-app-key"), the one
// DropboxCredentials every Dropbox client draws its tokens from, the signed-in
// account for display, and sign-out. Every change of sign-in posts
// "orlen.dropbox.auth.changed".
//
// Two unattended ways in, from the environment at start: an import file
// ("appKey=" and "refresh=" lines) stored in the keyring once and then
// deleted, and a control token file whose text is the access token of every
// call, read again each time. Both must be the user's own files that no one
// else may read.
//
// Published state lives on the main loop; keyring reads, the token exchange
// and the account fetch run on workers of its own and hand their results back
// there. They end with it: its destructor abandons their requests and joins them.
#include <cstdint>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Dropbox/DropboxAuthorize.hpp"
#include "Dropbox/DropboxSignInPresenter.hpp"
#include "DropboxCore/DropboxAPI.hpp"
#include "DropboxCore/DropboxCredentials.hpp"
#include "DropboxCore/DropboxSession.hpp"
#include "Platform/OwnedThreads.hpp"
#include "Platform/Published.hpp"
#include "Platform/ServiceBase.hpp"

namespace orlen {

class Clock;
class Defaults;
class Keychain;
class NotificationCenter;

struct DropboxAuthServices {
    std::shared_ptr<Keychain> keychain;
    // The standard preferences: the app key setting and the owner record.
    Defaults& settings;
    NotificationCenter& notifications;
    DropboxSignInPresenter& presenter;
    // The API host (the token endpoint and the account) and its HTTP client.
    DropboxSession session;
    // The host of the authorize page.
    ServiceBase web;
    std::shared_ptr<const Clock> clock;
};

// How a run starts the sign-in: an import file applied at start, a control
// token file that supplies every access token, and a verification instance
// that never stores the owner record. The root reads them (DropboxVerify).
struct DropboxAuthStart {
    std::optional<std::filesystem::path> importFile{};
    std::optional<std::filesystem::path> tokenFile{};
    bool verifyInstance = false;
};

class DropboxAuth final : public Observable {
public:
    static constexpr const char* changedNotification = "orlen.dropbox.auth.changed";
    static constexpr const char* keychainService = "com.marivone.orlen";
    static constexpr const char* appKeyItem = "dropbox-app-key";
    static constexpr const char* refreshItem = "dropbox-refresh-token";
    static constexpr const char* itemLabelPrefix = "Orlen Player: ";
    static constexpr const char* webBaseVariable = "ORLEN_DROPBOX_WEB_BASE";
    static constexpr const char* defaultWebBase = "https://www.dropbox.com";
    static constexpr std::string_view builtInAppKey = "q4rtbn8ezkw2hsd";
    static constexpr double startReadLimit = 2;
    static constexpr double recheckReadLimit = 8;
    static constexpr double exchangeLimit = 35;
    static constexpr double exchangeRequestLimit = 30;
    static constexpr double defaultTokenLifetime = 14400;

    // The sentences `problem` holds.
    struct Problems {
        static constexpr const char* pasteAppKey = "Paste the app key from your Dropbox App Console first.";
        static constexpr const char* appKeyNotStored =
            "The keyring would not store the app key. If an older Orlen Player item is still there, remove it in "
            "the desktop's Passwords and Keys app and try again.";
        static constexpr const char* notCompleted = "Sign-in did not complete.";
        static constexpr const char* notCompletedBecause = "Sign-in did not complete: ";
        static constexpr const char* noToken = "Dropbox did not issue a token.";
        static constexpr const char* tokenRefused = "The keyring refused the token.";
        static constexpr const char* importKept =
            "The Dropbox import file was kept: the keyring would not store what it holds.";
        static constexpr const char* importRefused =
            "The Dropbox import file was refused: it must be a file of your own that only you can read.";
        static constexpr const char* tokenFileRefused =
            "The Dropbox token file was refused: it must be a file of your own that only you can read.";
    };

    // One answer of the token endpoint.
    struct TokenAnswer {
        std::string token;
        double expires = 0;  // seconds since 1970 UTC
        std::optional<std::string> refresh;
    };

    DropboxAuth(DropboxAuthServices services, DropboxAuthStart start);
    ~DropboxAuth() override;
    DropboxAuth(const DropboxAuth&) = delete;
    DropboxAuth& operator=(const DropboxAuth&) = delete;

    Published<bool> signedIn{this, false};
    Published<std::optional<DropboxAPI::Account>> account{this};
    Published<std::optional<std::string>> problem{this};
    Published<bool> busy{this, false};
    Published<bool> appKeyConfigured{this, false};

    const std::shared_ptr<DropboxCredentials>& credentials() const { return credentials_; }
    // The keyring's app key when it holds one, else the setting
    // "orlen.dropbox.appKey" (the built-in key when unset; an empty setting
    // means none).
    std::optional<std::string> clientID() const;

    void signIn();
    void signOut();
    bool setAppKey(std::string_view text);
    // Looks for a refresh token again while signed out (not with a token file).
    void recheck();
    // Fetches the signed-in account and publishes it once confirmed.
    void loadAccount();

    // The authorize page's host: "ORLEN_DROPBOX_WEB_BASE", else the setting
    // "orlen.dropbox.webBase", else Dropbox's web site.
    static ServiceBase configuredWeb(const Defaults& settings, const EnvMap& environment);
    // One call of the token endpoint on `session`'s API host, waited for at
    // most 35 s; none unless a 200 answer's JSON object has "access_token",
    // and then `why` (when given) says what went wrong, blaming the
    // connection only when no answer came. Once `stop` (when given) is
    // raised the call under way is abandoned and gives none.
    static std::optional<TokenAnswer> exchange(const DropboxSession& session,
                                               const std::vector<std::pair<std::string, std::string>>& fields,
                                               const Clock& clock, std::string* why = nullptr,
                                               const StopFlag* stop = nullptr);

    struct Shared;

private:
    // Stores the import file's items and deletes it: true when done.
    bool importFile(const std::filesystem::path& path);
    void finishSignIn(const DropboxSignInPresenter::Outcome& outcome, const DropboxAuthorize::Attempt& attempt,
                      std::uint64_t number, const std::string& appKey);
    // Whether attempt `number` was overtaken by a later sign-in; a stale
    // outcome (`what` ended) is logged and dropped.
    bool isStale(std::uint64_t number, std::string_view what) const;
    void refreshAppKeyFlag();
    void announce();

    DropboxAuthServices services_;
    DropboxAuthStart start_;
    // The number of the latest sign-in attempt; only its outcome counts.
    std::uint64_t attempts_ = 0;
    // What the workers and the credentials' functions use; outlives this object.
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<DropboxCredentials> credentials_;
    // Dropped with this object: work that returns afterwards finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The keyring reads, token exchanges and account fetches: their requests
    // are abandoned and they are joined first in the destructor.
    OwnedThreads threads_{"orlen.dbx.auth"};
};

}  // namespace orlen
