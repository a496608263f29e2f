#include "Dropbox/DropboxAuth.hpp"

#include <system_error>

#include "Core/Json.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/KeyringRead.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PrivateFile.hpp"
#include "Platform/ResultWithin.hpp"
#include "Dropbox/DropboxSettings.hpp"

namespace orlen {

namespace {

std::string_view stripped(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Runs `work` on one of `threads` and `then` with its result on the main loop,
// unless the sign-in object is gone by then.
template <class Work, class Then>
void offMain(OwnedThreads& threads, const std::shared_ptr<bool>& alive, Work work, Then then) {
    threads.start([weak = std::weak_ptr<bool>(alive), work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        MainQueue::post([weak, then = std::move(then), result = std::move(result)]() mutable {
            if (weak.expired()) return;
            then(std::move(result));
        });
    });
}

}  // namespace

struct DropboxAuth::Shared {
    std::shared_ptr<Keychain> keychain;
    Defaults* settings;
    DropboxSession session;
    std::shared_ptr<const Clock> clock;

    std::optional<std::string> read(const char* item, double timeout) const {
        auto found = readKeyWithin(keychain, keychainService, item, timeout);
        return found ? *found : std::nullopt;
    }

    // Updates the stored item, or adds it with the label "Orlen Player: " and
    // the item's name.
    bool write(const char* item, const std::string& value) const {
        switch (keychain->update(keychainService, item, value)) {
            case KeychainUpdate::updated: return true;
            case KeychainUpdate::failed: return false;
            case KeychainUpdate::missing: break;
        }
        return keychain->setLabelled(keychainService, item, value, std::string(itemLabelPrefix) + item);
    }

    bool remove(const char* item) const { return keychain->erase(keychainService, item) != KeychainRemoval::failed; }

    std::optional<std::string> clientID() const {
        if (auto key = read(appKeyItem, startReadLimit)) return key;
        auto setting = DropboxSettings::appKey.stored(*settings);
        if (!setting) return std::string(builtInAppKey);
        std::string_view key = stripped(*setting);
        if (key.empty()) return std::nullopt;
        return std::string(key);
    }
};

ServiceBase DropboxAuth::configuredWeb(const Defaults& settings, const EnvMap& environment) {
    return ServiceBase::configured(settings, DropboxSettings::webBase, defaultWebBase, environment, webBaseVariable);
}

std::optional<DropboxAuth::TokenAnswer> DropboxAuth::exchange(
    const DropboxSession& session, const std::vector<std::pair<std::string, std::string>>& fields, const Clock& clock,
    std::string* why, const StopFlag* stop) {
    auto failed = [why](const std::string& reason) -> std::optional<TokenAnswer> {
        if (why) *why = reason;
        return std::nullopt;
    };
    HttpClient::Request request;
    request.url = session.apiBase.origin() + "/oauth2/token";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.totalLimit = exchangeRequestLimit;
    request.followRedirects = false;
    if (stop) request.abandon = stop->flag();
    std::string body = DropboxAuthorize::formBody(fields);
    auto response = resultWithin<HttpClient::Response>(
        exchangeLimit, [client = session.client, request, body]() -> std::optional<HttpClient::Response> {
            return client->post(request, body);
        });
    using Err = DropboxAPI::Err;
    if (!response) return failed(Err::transport("", Err::Reach::timedOut).description());
    if (response->error) return failed(Err::transport(*response).description());
    const int status = response->status;
    if (status == 429 || status >= 500) return failed(Err::http(status, {}).description());
    if (status != 200)
        return failed("Dropbox refused the sign-in (it answered " + std::to_string(status) + "); try signing in again");
    auto answer = json::parse(response->body);
    if (!answer || !answer->is_object()) return failed(Err::badPayload().description());
    auto token = json::stringMember(*answer, "access_token");
    if (!token) return failed(Err::badPayload().description());
    TokenAnswer out;
    out.token = *token;
    auto lifetime = answer->find("expires_in");
    out.expires = clock.wall() + (lifetime != answer->end() && lifetime->is_number() ? lifetime->get<double>()
                                                                                      : defaultTokenLifetime);
    out.refresh = json::stringMember(*answer, "refresh_token");
    return out;
}

DropboxAuth::DropboxAuth(DropboxAuthServices services, DropboxAuthStart start)
    : services_(std::move(services)),
      start_(std::move(start)),
      shared_(std::make_shared<Shared>(
          Shared{services_.keychain, &services_.settings, services_.session, services_.clock})) {
    const bool imported = start_.importFile && importFile(*start_.importFile);
    std::optional<std::string> refresh = shared_->read(refreshItem, startReadLimit);
    const bool tokenFile = start_.tokenFile.has_value();
    const bool mayPersist = !tokenFile && !start_.verifyInstance;
    Defaults& settings = services_.settings;
    if (imported) DropboxSettings::owner.remove(settings);

    std::optional<std::string> persistedOwner;
    if (!tokenFile) persistedOwner = DropboxSettings::owner.stored(settings);

    DropboxCredentials::Exchange refreshExchange = [shared = shared_](const std::string& token)
        -> std::optional<DropboxCredentials::AccessToken> {
        auto key = shared->clientID();
        if (!key) return std::nullopt;
        auto answer = exchange(shared->session,
                               {{"grant_type", "refresh_token"}, {"refresh_token", token}, {"client_id", *key}},
                               *shared->clock);
        if (!answer) return std::nullopt;
        return DropboxCredentials::AccessToken{answer->token, answer->expires};
    };
    DropboxCredentials::Persist persist = [settings = &settings, mayPersist](const std::optional<std::string>& record) {
        if (!mayPersist) return;
        if (record)
            DropboxSettings::owner.write(*settings, *record);
        else
            DropboxSettings::owner.remove(*settings);
    };
    DropboxCredentials::Fixed fixed;
    if (tokenFile) {
        auto refused = PrivateFile::read(*start_.tokenFile).refusal;
        if (refused && PrivateFile::unsafe(*refused)) {
            problem = std::string(Problems::tokenFileRefused);
            Log::line("ORLEN_DROPBOX auth: the token file is refused (a link, another user's, or readable by others)");
        }
        fixed = [path = *start_.tokenFile]() -> std::optional<std::string> {
            auto read = PrivateFile::read(path);
            if (!read.text) return std::nullopt;
            std::string_view token = stripped(*read.text);
            if (token.empty()) return std::nullopt;
            return std::string(token);
        };
    }
    credentials_ = DropboxCredentials::make(refresh, persistedOwner, std::move(refreshExchange), std::move(persist),
                                            std::move(fixed), services_.clock);
    signedIn = tokenFile || refresh.has_value();
    refreshAppKeyFlag();
}

DropboxAuth::~DropboxAuth() {
    // Nothing of the sign-in runs on past it, or while the process takes curl
    // and OpenSSL down.
    threads_.stop();
}

bool DropboxAuth::importFile(const std::filesystem::path& path) {
    auto read = PrivateFile::read(path);
    if (!read.text) {
        // A missing or unreadable file is left alone; one others could have
        // read or replaced is refused.
        if (read.refusal && PrivateFile::unsafe(*read.refusal)) {
            problem = std::string(Problems::importRefused);
            Log::line("ORLEN_DROPBOX auth: the import file is refused (a link, another user's, or readable by others)");
        }
        return false;
    }
    std::optional<std::string> appKey, refresh;
    std::string_view text = *read.text;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.starts_with("appKey=")) appKey = std::string(line.substr(7));
        else if (line.starts_with("refresh=")) refresh = std::string(line.substr(8));
    }
    // The file goes only once every item it holds is stored and reads back.
    bool stored = true;
    for (auto [item, value] : {std::pair{appKeyItem, &appKey}, std::pair{refreshItem, &refresh}}) {
        if (!*value) continue;
        stored = shared_->write(item, **value) && shared_->read(item, startReadLimit) == stripped(**value) && stored;
    }
    if (!stored) {
        problem = std::string(Problems::importKept);
        Log::line("ORLEN_DROPBOX auth: the import file is kept: the keyring did not store its items");
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return true;
}

std::optional<std::string> DropboxAuth::clientID() const { return shared_->clientID(); }

void DropboxAuth::refreshAppKeyFlag() { appKeyConfigured = clientID().has_value(); }

void DropboxAuth::announce() { services_.notifications.post(changedNotification); }

void DropboxAuth::signIn() {
    auto key = clientID();
    if (!key) {
        problem = std::string(Problems::pasteAppKey);
        return;
    }
    busy = true;
    problem = std::nullopt;
    auto attempt = DropboxAuthorize::newAttempt();
    const std::uint64_t number = ++attempts_;
    std::string page = DropboxAuthorize::page(services_.web, *key, attempt);
    services_.presenter.present(page, [this, weak = std::weak_ptr<bool>(alive_), attempt, number,
                                       key = *key](DropboxSignInPresenter::Outcome outcome) {
        if (weak.expired()) return;
        if (isStale(number, "window")) return;
        finishSignIn(outcome, attempt, number, key);
    });
}

bool DropboxAuth::isStale(std::uint64_t number, std::string_view what) const {
    if (number == attempts_) return false;
    Log::line("ORLEN_DROPBOX auth: the " + std::string(what) + " of sign-in attempt " + std::to_string(number) +
              " ended after attempt " + std::to_string(attempts_) + " began; dropped");
    return true;
}

void DropboxAuth::finishSignIn(const DropboxSignInPresenter::Outcome& outcome,
                               const DropboxAuthorize::Attempt& attempt, std::uint64_t number,
                               const std::string& appKey) {
    busy = false;
    if (outcome.error) {
        problem = std::string(Problems::notCompletedBecause) + *outcome.error;
        return;
    }
    auto code = outcome.callback ? DropboxAuthorize::acceptedCode(*outcome.callback, attempt.state) : std::nullopt;
    if (!code) {
        problem = std::string(Problems::notCompleted);
        return;
    }
    busy = true;
    std::vector<std::pair<std::string, std::string>> fields{{"grant_type", "authorization_code"},
                                                            {"code", *code},
                                                            {"code_verifier", attempt.verifier},
                                                            {"client_id", appKey},
                                                            {"redirect_uri", std::string(DropboxAuthorize::redirectURI)}};
    struct Exchanged {
        std::optional<TokenAnswer> answer;
        std::string why;
    };
    offMain(
        threads_, alive_,
        [shared = shared_, fields, stop = threads_.flag()] {
            Exchanged out;
            out.answer = exchange(shared->session, fields, *shared->clock, &out.why, stop.get());
            return out;
        },
        [this, number](Exchanged exchanged) {
            if (isStale(number, "token exchange")) return;
            busy = false;
            const auto& answer = exchanged.answer;
            if (!answer && !exchanged.why.empty()) {
                problem = std::string(Problems::notCompletedBecause) + exchanged.why;
                return;
            }
            if (!answer || !answer->refresh) {
                problem = std::string(Problems::noToken);
                return;
            }
            if (!shared_->write(refreshItem, *answer->refresh)) {
                problem = std::string(Problems::tokenRefused);
                return;
            }
            credentials_->replace(*answer->refresh, DropboxCredentials::AccessToken{answer->token, answer->expires});
            account = std::nullopt;
            signedIn = true;
            loadAccount();
            announce();
        });
}

void DropboxAuth::loadAccount() {
    if (!signedIn.get()) return;
    const std::int64_t generation = credentials_->generation();
    DropboxAPI api = credentials_->api(generation, services_.session);
    api.setStop(threads_.flag());
    offMain(
        threads_, alive_,
        [api, credentials = credentials_, generation]() -> std::optional<DropboxAPI::Account> {
            try {
                DropboxAPI::Account found = api.currentAccount();
                auto owner = DropboxCredentials::owner(found.accountID);
                if (!owner || !credentials->confirm(*owner, generation)) return std::nullopt;
                return found;
            } catch (const DropboxAPI::Err&) {
                return std::nullopt;
            }
        },
        [this](std::optional<DropboxAPI::Account> found) {
            if (found) account = std::move(found);
        });
}

void DropboxAuth::recheck() {
    if (signedIn.get() || start_.tokenFile) return;
    offMain(
        threads_, alive_, [shared = shared_] { return shared->read(refreshItem, recheckReadLimit); },
        [this](std::optional<std::string> token) {
            if (!token || signedIn.get()) return;
            credentials_->replace(*token, std::nullopt);
            signedIn = true;
            refreshAppKeyFlag();
            announce();
        });
}

bool DropboxAuth::setAppKey(std::string_view text) {
    std::string key(stripped(text));
    if (key.empty()) {
        problem = std::string(Problems::pasteAppKey);
        return false;
    }
    if (shared_->write(appKeyItem, key) && shared_->read(appKeyItem, startReadLimit) == key) {
        problem = std::nullopt;
        refreshAppKeyFlag();
        return appKeyConfigured.get();
    }
    problem = std::string(Problems::appKeyNotStored);
    return false;
}

void DropboxAuth::signOut() {
    shared_->remove(refreshItem);
    credentials_->replace(std::nullopt, std::nullopt);
    signedIn = false;
    account = std::nullopt;
    announce();
    refreshAppKeyFlag();
}

}  // namespace orlen
