#include "MarivoneAccount/MarivoneSignIns.hpp"

#include <nlohmann/json.hpp>

#include "Core/Ascii.hpp"
#include "Core/Uuid.hpp"
#include "MarivoneAccount/MarivoneLink.hpp"
#include "MarivoneAccount/MarivoneOpener.hpp"
#include "MarivoneAccount/MarivonePKCE.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/SchemeHandlers.hpp"
#include "Platform/SerialQueue.hpp"

namespace marivone {

// Choosing the road.

void MarivoneSignIns::signIn(MarivoneOpener& from, std::optional<MarivoneSignInMethod> method,
                             SignInCompletion completion) {
    // The loopback road is not part of this build: its fallback runs.
    if (loopbackReturn()) tellLoopbackNotBuilt();
    if (browserReturnWired() && callbackSchemeRegistered()) {
        signInInBrowserByScheme(from, method, std::move(completion));
        return;
    }
    signInShared(method, std::move(completion));
}

void MarivoneSignIns::signInInBrowser(MarivoneOpener& from, std::optional<MarivoneSignInMethod> method,
                                      SignInCompletion completion) {
    if (loopbackReturn()) tellLoopbackNotBuilt();
    signInInBrowserByScheme(from, method, std::move(completion));
}

void MarivoneSignIns::signInShared(std::optional<MarivoneSignInMethod>, SignInCompletion completion) {
    if (!kit_.gate().allow("web sign-in")) {
        answerLater(completion, std::nullopt, MarivoneAccountGate::closedMessage);
        return;
    }
    tellLoopbackNotBuilt();
    answerLater(completion, std::nullopt, windowFailedLine);
}

void MarivoneSignIns::tellLoopbackNotBuilt() {
    if (loopbackTold_) return;
    loopbackTold_ = true;
    orlen::Log::line("ORLEN_NOT_BUILT: the loopback sign-in is not part of this build");
}

void MarivoneSignIns::answerLater(const SignInCompletion& completion, std::optional<std::string> token,
                                  std::optional<std::string> error) {
    kit_.onMain([completion, token = std::move(token), error = std::move(error)] { completion(token, error); });
}

// The default browser.

std::string MarivoneSignIns::callback() const { return kit_.urlScheme() + "://auth"; }

std::optional<std::string> MarivoneSignIns::authorizeURL(const std::string& state, const std::string& verifier,
                                                         std::optional<MarivoneSignInMethod> method) const {
    auto page = kit_.endpoint("/native/authorize");
    if (!page) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> items = {{"app", kit_.product()},
                                                              {"callback", callback()},
                                                              {"state", state},
                                                              {"code_challenge", MarivonePKCE::challenge(verifier)},
                                                              {"code_challenge_method", "S256"}};
    if (method)
        for (auto& hint : MarivoneSignInMethods::hubHint(*method)) items.push_back(std::move(hint));
    return *page + "?" + orlen::HttpClient::query(items);
}

void MarivoneSignIns::signInInBrowserByScheme(MarivoneOpener& from, std::optional<MarivoneSignInMethod> method,
                                              SignInCompletion completion) {
    if (!kit_.gate().allow("browser sign-in")) {
        answerLater(completion, std::nullopt, MarivoneAccountGate::closedMessage);
        return;
    }
    retireBrowserAttempt();
    std::uint64_t attempt = kit_.underRenewLock([](MarivoneAuthLedger& ledger) { return ledger.begin(); });
    std::string state = orlen::Uuid::random().text();
    auto verifier = MarivonePKCE::verifier();
    std::optional<std::string> page;
    if (verifier) page = authorizeURL(state, *verifier, method);
    if (!page) {
        answerLater(completion, std::nullopt, buildURLFailedLine);
        return;
    }
    browserAttempt_ = BrowserAttempt{state, *verifier, attempt, completion};
    if (!from.openInBrowser(*page)) {
        browserAttempt_.reset();
        answerLater(completion, std::nullopt, browserFailedLine);
    }
}

void MarivoneSignIns::retireBrowserAttempt() {
    // No loopback return exists in this build to close first.
    if (!browserAttempt_) return;
    auto retired = std::move(*browserAttempt_);
    browserAttempt_.reset();
    answerLater(retired.completion, std::nullopt, std::nullopt);
}

std::optional<std::string> MarivoneSignIns::pendingState() const {
    if (!browserAttempt_) return std::nullopt;
    return browserAttempt_->state;
}

// Return links.

bool MarivoneSignIns::handleBrowserCallback(const std::string& uri) {
    if (!kit_.isConfigured()) return false;
    auto link = MarivoneLink::parse(uri);
    if (!link || orlen::Ascii::lower(link->scheme) != orlen::Ascii::lower(kit_.urlScheme())) return false;
    if (!link->host || orlen::Ascii::lower(*link->host) != "auth") return false;
    // A return link of ours from here on.
    if (!browserAttempt_) return true;
    const auto* state = link->first("state");
    if (!state || !state->value || *state->value != browserAttempt_->state) return true;
    const auto* code = link->first("code");
    if (!code || !code->value || code->value->empty()) return true;
    auto attempt = std::move(*browserAttempt_);
    browserAttempt_.reset();
    exchange(*code->value, attempt.verifier, attempt.attempt, std::move(attempt.completion));
    return true;
}

// The code exchange.

void MarivoneSignIns::exchange(const std::string& code, std::optional<std::string> verifier, std::uint64_t attempt,
                               SignInCompletion completion) {
    auto url = kit_.endpoint("/native/token");
    if (!url) {
        answerLater(completion, std::nullopt, MarivonePro::unusableHubLine);
        return;
    }
    nlohmann::json body = {{"code", code}, {"app", kit_.product()}};
    if (verifier) body["code_verifier"] = *verifier;
    kit_.signInQueue().post([this, url = *url, body = body.dump(), attempt, completion = std::move(completion)] {
        // One attempt: a code is good for one exchange.
        auto response = kit_.postToService(url, body, requestLimit);
        if (response.error) {
            answerLater(completion, std::nullopt, *response.error);
            return;
        }
        // The status is not consulted: the body says what happened.
        auto reply = nlohmann::json::parse(response.body, nullptr, false);
        if (!reply.is_object()) {
            answerLater(completion, std::nullopt, unreadableLine);
            return;
        }
        auto token = reply.find("account_token");
        if (token != reply.end() && token->is_string() && !token->get<std::string>().empty()) {
            switch (kit_.storeSignIn(reply, attempt)) {
                case MarivonePro::Stored::stored: answerLater(completion, token->get<std::string>(), std::nullopt); break;
                case MarivonePro::Stored::stale: answerLater(completion, std::nullopt, std::nullopt); break;
                case MarivonePro::Stored::failed: answerLater(completion, std::nullopt, keyringFailedLine); break;
            }
            return;
        }
        auto error = reply.find("error");
        answerLater(completion, std::nullopt,
                    error != reply.end() && error->is_string() ? error->get<std::string>() : std::string(refusedLine));
    });
}

// The road switches and what stands in the browser road's way.

bool MarivoneSignIns::browserReturnWired() const {
    std::lock_guard g(wiredLock_);
    return browserReturnWired_;
}

void MarivoneSignIns::setBrowserReturnWired(bool wired) {
    std::lock_guard g(wiredLock_);
    browserReturnWired_ = wired;
}

bool MarivoneSignIns::loopbackReturn() const {
    std::lock_guard g(wiredLock_);
    return loopbackReturn_;
}

void MarivoneSignIns::setLoopbackReturn(bool on) {
    std::lock_guard g(wiredLock_);
    loopbackReturn_ = on;
}

bool MarivoneSignIns::callbackSchemeRegistered() const {
    if (!kit_.isConfigured()) return false;
    return kit_.parts_.schemes.ownEntryClaims(orlen::Ascii::lower(kit_.urlScheme()));
}

std::vector<std::string> MarivoneSignIns::macOneClickProblems(std::optional<std::string> scheme) {
    std::vector<std::string> problems;
    std::string wanted = orlen::Ascii::lower(scheme ? *scheme : kit_.isConfigured() ? kit_.urlScheme() : "");
    if (!browserReturnWired())
        problems.push_back("browserReturnWired is false: Continue with Marivone opens the sign-in window instead of "
                           "your browser");
    if (wanted.empty()) {
        problems.push_back("no callback scheme: call configure(...) first or pass scheme:");
    } else if (!kit_.parts_.schemes.ownEntryClaims(wanted)) {
        problems.push_back("the installed desktop entry does not claim " + wanted +
                           "://, so the browser cannot hand the code back");
    } else if (auto handler = kit_.parts_.schemes.defaultHandler(wanted);
               handler && handler->id != orlen::SchemeHandlers::ownEntry) {
        problems.push_back("another program (" + (handler->name.empty() ? handler->id : handler->name) + ") opens " +
                           wanted + ":// links");
    }
    orlen::KeychainQuery probe;
    probe.service = MarivonePro::service;
    probe.account = "probe";
    if (kit_.kcShared(probe, MarivonePro::SharedCall::copyMatching).status == orlen::KeychainStatus::notAvailable)
        problems.push_back("no Secret Service on this session: no zero-click sign-in from the keyring");
    return problems;
}

}  // namespace marivone
