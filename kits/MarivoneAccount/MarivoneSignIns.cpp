/*
 * Turns a sign-in request into an authorisation page in the browser, and the code that comes back
 * into stored tokens. The scheme road keeps its pending sign-in in browserAttempt_ until
 * handleBrowserCallback matches the state; the loopback road leaves it to a server object that
 * calls back with the code. Both hand the code to exchange, which posts it on the kit's sign-in
 * queue and stores the reply under the attempt number taken at the start. Starting on either road
 * first retires what was pending. Answers reach the caller on the main loop, mostly through
 * answerLater.
 */
#include "MarivoneAccount/MarivoneSignIns.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <thread>

#include "Core/Ascii.hpp"
#include "Core/Uuid.hpp"
#include "MarivoneAccount/MarivoneLink.hpp"
#include "MarivoneAccount/MarivoneLoopbackPreflight.hpp"
#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"
#include "MarivoneAccount/MarivoneOpener.hpp"
#include "MarivoneAccount/MarivonePKCE.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/SchemeHandlers.hpp"
#include "Platform/SerialQueue.hpp"

namespace marivone {

// The loopback listeners' thread and current server, the preflights' queue,
// and the opener of the loopback sign-in last started.
struct MarivoneSignIns::Loopback {
    // Declaration order matters here: the thread's initialiser calls context.run() at once, so the
    // context and its work guard have to be built before it.
    boost::asio::io_context context{1};
    // Without this guard run() would return as soon as it found nothing to do, and a listener
    // started later would have no thread to run on.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
        boost::asio::make_work_guard(context);
    // "marivone.loopback-return": every listener's strand runs here.
    std::thread thread{[this] { context.run(); }};
    MarivoneLoopbackReturn::Current current;
    std::unique_ptr<orlen::SerialQueue> preflights = std::make_unique<orlen::SerialQueue>("marivone-preflight");
    // Main thread.
    std::weak_ptr<MarivoneLoopbackReturn> server;
    std::shared_ptr<MarivoneOpener> opener;

    ~Loopback() { stop(); }
    // Can be called twice, by stopLoopback and again by the destructor: after the first join the
    // thread is no longer joinable and the second call returns at once. The listener is retired
    // while its thread still runs, and the join comes before the members go, since destroying a
    // joinable std::thread ends the program.
    void stop() {
        if (!thread.joinable()) return;
        current.retireCurrent();
        work.reset();
        context.stop();
        thread.join();
        // A preflight still under way finishes; what it hands on is for the
        // main loop, which no longer runs it once the kit is gone.
        preflights.reset();
    }
};

MarivoneSignIns::MarivoneSignIns(MarivonePro& kit) : kit_(kit) {}

// Defined here and not in the header because unique_ptr needs the complete Loopback type to
// destroy it.
MarivoneSignIns::~MarivoneSignIns() = default;

void MarivoneSignIns::stopLoopback() {
    if (loopback_) loopback_->stop();
}

// Choosing the road.

void MarivoneSignIns::signIn(std::shared_ptr<MarivoneOpener> from, std::optional<MarivoneSignInMethod> method,
                             SignInCompletion completion) {
    if (loopbackReturn()) {
        // The fall-back takes the opener this road holds, not a copy of its
        // own: the listeners' thread never holds a window's opener.
        signInViaLoopback(from, method, completion, [this, method, completion] {
            // Read when the fall-back runs, on the main thread. signInViaLoopback stores the
            // opener before any step that can fall back, so this finds the one given to signIn.
            auto held = loopback_ ? loopback_->opener : nullptr;
            if (!held) return;
            // If the scheme road cannot be used, signInShared starts the loopback road a second
            // time, with a new attempt number, state and verifier. Should that one fall back as
            // well, its own fall-back answers with the window sentence, so the chain ends after
            // two rounds.
            if (browserReturnWired() && callbackSchemeRegistered()) signInInBrowserByScheme(*held, method, completion);
            else signInShared(held, method, completion);
        });
        return;
    }
    // The scheme road uses the opener during the call and keeps no hold on it, so a reference is
    // enough; from must not be null here.
    if (browserReturnWired() && callbackSchemeRegistered()) signInInBrowserByScheme(*from, method, std::move(completion));
    else signInShared(std::move(from), method, std::move(completion));
}

void MarivoneSignIns::signInInBrowser(std::shared_ptr<MarivoneOpener> from, std::optional<MarivoneSignInMethod> method,
                                      SignInCompletion completion) {
    if (loopbackReturn()) {
        signInViaLoopback(from, method, completion, [this, method, completion] {
            if (auto held = loopback_ ? loopback_->opener : nullptr) signInInBrowserByScheme(*held, method, completion);
        });
        return;
    }
    signInInBrowserByScheme(*from, method, std::move(completion));
}

// Two gates apply on this path: "web sign-in" here, then "browser sign-in" inside
// signInViaLoopback, because no gate of its own is passed on.
void MarivoneSignIns::signInShared(std::shared_ptr<MarivoneOpener> from, std::optional<MarivoneSignInMethod> method,
                                   SignInCompletion completion) {
    if (!kit_.gate().allow("web sign-in")) {
        answerLater(completion, std::nullopt, MarivoneAccountGate::closedMessage);
        return;
    }
    // No sign-in window on this desktop: the loopback return stands in.
    signInViaLoopback(std::move(from), method, completion,
                      [this, completion] { answerLater(completion, std::nullopt, windowFailure(fallbackReason_)); });
}

std::string MarivoneSignIns::windowFailure(const std::string& reason) {
    // With the reason "this build names no account service" the result is "Could not open the
    // sign-in window: this build names no account service."; with an empty reason the sentence
    // stands alone, without colon or full stop.
    if (reason.empty()) return windowFailedLine;
    return std::string(windowFailedLine) + ": " + reason + ".";
}

void MarivoneSignIns::answerLater(const SignInCompletion& completion, std::optional<std::string> token,
                                  std::optional<std::string> error) {
    // The closure owns copies of all three values, so a worker's locals may be gone by the time
    // the main loop runs it.
    kit_.onMain([completion, token = std::move(token), error = std::move(error)] { completion(token, error); });
}

// The loopback return.

void MarivoneSignIns::signInViaLoopback(std::shared_ptr<MarivoneOpener> from,
                                        std::optional<MarivoneSignInMethod> method, SignInCompletion completion,
                                        std::function<void()> otherwise, std::function<bool()> gate) {
    // A gate given by the caller replaces the "browser sign-in" check; it is not asked in
    // addition. A refusal returns before anything is retired, so an earlier pending sign-in
    // carries on.
    const bool open = gate ? gate() : kit_.gate().allow("browser sign-in");
    if (!open) {
        answerLater(completion, std::nullopt, MarivoneAccountGate::closedMessage);
        return;
    }
    retireBrowserAttempt();
    // Retiring does not stop an exchange already posted to the queue. The new number covers that
    // case: the older exchange still carries its own number into storeSignIn, which can then
    // report it as stale.
    const std::uint64_t attempt = kit_.underRenewLock([](MarivoneAuthLedger& ledger) { return ledger.begin(); });
    std::string state = orlen::Uuid::random().text();
    auto verifier = MarivonePKCE::verifier();
    auto fallBackTo = std::make_shared<std::function<void()>>(std::move(otherwise));
    if (!loopback_) loopback_ = std::make_unique<Loopback>();
    // Set before the verifier is checked, since the fall-back posted just below takes its opener
    // from here.
    loopback_->opener = std::move(from);
    // No server exists yet, so fallBack, which needs one to claim, cannot be used; the reason is
    // set and the fall-back run directly on the main loop.
    if (!verifier) {
        // No secure random bytes: no page can be asked for.
        kit_.onMain([this, fallBackTo] {
            fallbackReason_ = "this computer could not make the sign-in\u2019s secret code";
            (*fallBackTo)();
        });
        return;
    }
    const std::string appName = kit_.parts_.appName.empty() ? std::string(fallbackAppName) : kit_.parts_.appName;
    // The server gets two ways to finish: the first callback takes a returned code together with
    // the means to answer the browser tab, the second ends the sign-in without an exchange. The
    // state moves into the server, from where loopbackReady reads it back for the page address.
    auto server = MarivoneLoopbackReturn::make(
        loopback_->current, loopback_->context.get_executor(), std::move(state), appName, loopbackLifetime,
        [this, verifier = *verifier, attempt, completion](std::string code, MarivoneLoopbackReturn::Reply reply) {
            // exchange answers on the main loop, so this wrapper runs there too. The tab is told
            // false for a stale sign-in as well as a failed one, because neither carries a token.
            exchange(code, verifier, attempt,
                     [reply = std::move(reply), completion](std::optional<std::string> token,
                                                            std::optional<std::string> error) {
                         // The tab learns first, then the caller.
                         reply(token.has_value());
                         completion(std::move(token), std::move(error));
                     });
        },
        [this, completion](std::optional<std::string> token, std::optional<std::string> error) {
            answerLater(completion, std::move(token), std::move(error));
        });
    // Lets loopbackOpener tell whether the stored opener still belongs to the server that asks for
    // it.
    loopback_->server = server;
    // The start callback holds the server weakly, so it does not prolong its life; if the server
    // is gone when the address arrives, the step is dropped.
    std::weak_ptr<MarivoneLoopbackReturn> weak = server;
    server->start([this, weak, method, verifier = *verifier, completion,
                   fallBackTo](std::optional<std::string> address) {
        if (auto self = weak.lock()) loopbackReady(self, method, verifier, address, completion, fallBackTo);
    });
}

// Decides between opening the page, asking the service first and falling back. It does not touch
// the opener itself: openLoopbackPage and fallBack move to the main loop before they look at the
// sign-in's state.
void MarivoneSignIns::loopbackReady(const std::shared_ptr<MarivoneLoopbackReturn>& server,
                                    std::optional<MarivoneSignInMethod> method, const std::string& verifier,
                                    const std::optional<std::string>& address, const SignInCompletion& completion,
                                    const std::shared_ptr<std::function<void()>>& otherwise) {
    std::weak_ptr<MarivoneLoopbackReturn> weak = server;
    if (!address) {
        fallBack(weak, otherwise, "this computer could not wait for the browser\u2019s return");
        return;
    }
    auto page = authorizeURL(server->state(), verifier, method, *address);
    if (!page) {
        fallBack(weak, otherwise, "this build names no account service");
        return;
    }
    const std::string hub = kit_.hub();
    // Hub and product together form the key, so changing either one makes the next sign-in ask the
    // service again.
    const std::string key = hub + " " + kit_.product();
    bool allowedBefore;
    {
        // The lock covers just the lookup, not the network request that may follow. Two sign-ins
        // could therefore both miss and both ask; inserting the same key twice leaves the set
        // unchanged.
        std::lock_guard g(wiredLock_);
        allowedBefore = loopbackAllowedKeys_.contains(key);
    }
    if (allowedBefore) {
        openLoopbackPage(weak, *page, completion);
        return;
    }
    // The request waits for the service's answer, so it runs on its own queue and holds up neither
    // the main loop nor the listeners' thread. The server is captured weakly: a sign-in retired
    // meanwhile is noticed in the next step.
    loopback_->preflights->post([this, weak, page = *page, hub, key, callback = *address, completion, otherwise] {
        std::string why;
        const auto verdict = MarivoneLoopbackPreflight::run(kit_.parts_.http, page, hub, callback, &why);
        // Any verdict but allowed falls back and is not remembered, so the next loopback sign-in
        // asks again. The text in why continues a sentence, both in the log line and after "the
        // account service ".
        if (verdict != LoopbackPreflight::allowed) {
            orlen::Log::line("MarivoneAccount: the service's answer to a loopback return reads " +
                             std::string(MarivoneLoopbackPreflight::name(verdict)) + " (it " + why +
                             "); signing in the usual way");
            fallBack(weak, otherwise, "the account service " + why);
            return;
        }
        {
            std::lock_guard g(wiredLock_);
            loopbackAllowedKeys_.insert(key);
        }
        openLoopbackPage(weak, page, completion);
    });
}

// Ends the preparation by opening the browser. On success nothing is answered here: the completion
// is left to the server's two callbacks.
void MarivoneSignIns::openLoopbackPage(const std::weak_ptr<MarivoneLoopbackReturn>& server, std::string url,
                                       SignInCompletion completion) {
    kit_.onMain([this, server, url = std::move(url), completion = std::move(completion)] {
        auto self = server.lock();
        // Checked after the hop to the main loop, because a newer sign-in may have retired this
        // one while the step was queued. Its page must then stay closed.
        if (!self || !self->currentAndOpen()) return;
        auto opener = loopbackOpener(self.get());
        if (opener && opener->openInBrowser(url)) return;
        // Whoever claims the end gives the answer; if the claim fails, the sign-in has already
        // been ended elsewhere and a second answer would break the at-most-once contract.
        if (!self->claimEnd()) return;
        self->close();
        answerLater(completion, std::nullopt, browserFailedLine);
    });
}

void MarivoneSignIns::fallBack(const std::weak_ptr<MarivoneLoopbackReturn>& server,
                               std::shared_ptr<std::function<void()>> otherwise, std::string reason) {
    kit_.onMain([this, server, otherwise = std::move(otherwise), reason = std::move(reason)] {
        // claimEnd stands last in the condition because it changes state: a server that is no
        // longer current must not be claimed here.
        auto self = server.lock();
        // A newer sign-in, or one already ended, does not fall back.
        if (!self || !self->currentAndOpen() || !self->claimEnd()) return;
        // The server is closed and the reason stored before the fall-back runs, since the
        // fall-back may start another loopback sign-in at once and reads fallbackReason_ for its
        // sentence.
        self->close();
        fallbackReason_ = reason;
        (*otherwise)();
    });
}

std::shared_ptr<MarivoneOpener> MarivoneSignIns::loopbackOpener(const MarivoneLoopbackReturn* server) const {
    // An expired server locks to null, which differs from the live server the caller passes, so an
    // older sign-in cannot open its page through a newer one's opener.
    if (!loopback_ || loopback_->server.lock().get() != server) return nullptr;
    return loopback_->opener;
}

// The default browser.

std::string MarivoneSignIns::callback() const { return kit_.urlScheme() + "://auth"; }

// The page address carries just the challenge derived from the verifier; the verifier itself stays
// in this program until exchange sends it with the code.
std::optional<std::string> MarivoneSignIns::authorizeURL(const std::string& state, const std::string& verifier,
                                                         std::optional<MarivoneSignInMethod> method,
                                                         const std::optional<std::string>& returnAddress) const {
    auto page = kit_.endpoint("/native/authorize");
    if (!page) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> items = {{"app", kit_.product()},
                                                              {"callback", returnAddress.value_or(callback())},
                                                              {"state", state},
                                                              {"code_challenge", MarivonePKCE::challenge(verifier)},
                                                              {"code_challenge_method", "S256"}};
    if (method)
        for (auto& hint : MarivoneSignInMethods::hubHint(*method)) items.push_back(std::move(hint));
    return *page + "?" + orlen::HttpClient::query(items);
}

// Unlike the loopback road this one has no fall-back: each failure is answered with a sentence
// through the completion.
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
    // Covers both a missing verifier and an unusable service address, so the verifier can be
    // dereferenced below.
    if (!page) {
        answerLater(completion, std::nullopt, buildURLFailedLine);
        return;
    }
    // Stored before the browser opens, so that a return link finds its sign-in waiting. If the
    // browser does not open, it is removed again and a late link has nothing to match.
    browserAttempt_ = BrowserAttempt{state, *verifier, attempt, completion};
    if (!from.openInBrowser(*page)) {
        browserAttempt_.reset();
        answerLater(completion, std::nullopt, browserFailedLine);
    }
}

void MarivoneSignIns::retireBrowserAttempt() {
    if (loopback_) loopback_->current.retireCurrent();
    if (!browserAttempt_) return;
    // Moving the value out leaves the optional engaged, hence the explicit reset. The slot is
    // empty before the answer is queued, so a completion that starts a new sign-in finds nothing
    // old in it.
    auto retired = std::move(*browserAttempt_);
    browserAttempt_.reset();
    answerLater(retired.completion, std::nullopt, std::nullopt);
}

// Reports the scheme road only; a loopback sign-in keeps its state in its server and does not show
// here.
std::optional<std::string> MarivoneSignIns::pendingState() const {
    if (!browserAttempt_) return std::nullopt;
    return browserAttempt_->state;
}

// Return links.

bool MarivoneSignIns::handleBrowserCallback(const std::string& uri) {
    // False means the link is not ours and the caller may treat it as an ordinary one; true means
    // it is used up, even when it changes nothing.
    if (!kit_.isConfigured()) return false;
    auto link = MarivoneLink::parse(uri);
    if (!link || orlen::Ascii::lower(link->scheme) != orlen::Ascii::lower(kit_.urlScheme())) return false;
    if (!link->host || orlen::Ascii::lower(*link->host) != "auth") return false;
    // A return link of ours from here on.
    if (!browserAttempt_) return true;
    const auto* state = link->first("state");
    // The state is compared exactly, unlike scheme and host. A mismatch leaves the pending sign-in
    // alone, so a stray or outdated link cannot end it.
    if (!state || !state->value || *state->value != browserAttempt_->state) return true;
    const auto* code = link->first("code");
    if (!code || !code->value || code->value->empty()) {
        // The service turned the sign-in down (the person said no, the
        // request was refused): the attempt ends with its words.
        if (auto refusal = serviceRefusal(*link)) {
            auto attempt = std::move(*browserAttempt_);
            browserAttempt_.reset();
            answerLater(attempt.completion, std::nullopt, *refusal);
        }
        return true;
    }
    // Taken out of the slot before the exchange starts: if the same link is delivered twice, the
    // second finds no pending sign-in and the code is not sent again.
    auto attempt = std::move(*browserAttempt_);
    browserAttempt_.reset();
    exchange(*code->value, attempt.verifier, attempt.attempt, std::move(attempt.completion));
    return true;
}

std::optional<std::string> MarivoneSignIns::serviceRefusal(const MarivoneLink& link) {
    // The service's own sentence when it gives one; else its error code,
    // which is no sentence, inside ours.
    if (const auto* description = link.first("error_description"); description && description->value) {
        if (description->value->empty()) return std::nullopt;
        return *description->value;
    }
    // A link with error=access_denied and no description gives "The account service refused the
    // sign-in (access_denied)".
    if (const auto* error = link.first("error"); error && error->value && !error->value->empty())
        return std::string(refusedLine) + " (" + *error->value + ")";
    return std::nullopt;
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
    // The request blocks its queue until it is answered or fails, so address and body are prepared
    // beforehand and the task works on its own copies.
    kit_.signInQueue().post([this, url = *url, body = body.dump(), attempt, completion = std::move(completion)] {
        // One attempt: a code is good for one exchange.
        auto response = kit_.postToService(url, body, requestLimit);
        if (response.error) {
            answerLater(completion, std::nullopt, *response.error);
            return;
        }
        // The status is not consulted: the body says what happened.
        auto reply = nlohmann::json::parse(response.body, nullptr, false);
        // Parsing runs with exceptions off: broken JSON gives a discarded value, which is no
        // object, so it ends here together with arrays and bare values.
        if (!reply.is_object()) {
            answerLater(completion, std::nullopt, unreadableLine);
            return;
        }
        auto token = reply.find("account_token");
        if (token != reply.end() && token->is_string() && !token->get<std::string>().empty()) {
            // The token is handed out after the store step reports success, so a caller who
            // receives one can count on the sign-in having been stored. A stale attempt gets
            // neither token nor error.
            switch (kit_.storeSignIn(reply, attempt)) {
                case MarivonePro::Stored::stored: answerLater(completion, token->get<std::string>(), std::nullopt); break;
                case MarivonePro::Stored::stale: answerLater(completion, std::nullopt, std::nullopt); break;
                case MarivonePro::Stored::failed: answerLater(completion, std::nullopt, keyringFailedLine); break;
            }
            return;
        }
        // A reply of {"error":"expired"} answers "expired"; without the field, or with a number in
        // it, the fixed refusal sentence is used.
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
    // Asks about this program's own desktop entry, not about who currently opens the scheme;
    // macOneClickProblems looks at that as well.
    return kit_.parts_.schemes.ownEntryClaims(orlen::Ascii::lower(kit_.urlScheme()));
}

std::vector<std::string> MarivoneSignIns::macOneClickProblems(std::optional<std::string> scheme) {
    std::vector<std::string> problems;
    // The given scheme wins, then the configured one; with neither the text is empty and is
    // reported below as a missing scheme.
    std::string wanted = orlen::Ascii::lower(scheme ? *scheme : kit_.isConfigured() ? kit_.urlScheme() : "");
    if (!browserReturnWired())
        problems.push_back("browserReturnWired is false: Continue with Marivone opens the sign-in window instead of "
                           "your browser");
    // One chain, so at most one scheme problem is listed: the default handler is looked up just
    // when a scheme exists and the own entry claims it.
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
    // A lookup that writes nothing. Only notAvailable counts as a problem; a status saying that no
    // such item exists still shows that a keyring answered.
    orlen::KeychainQuery probe;
    probe.service = MarivonePro::service;
    probe.account = "probe";
    if (kit_.kcShared(probe, MarivonePro::SharedCall::copyMatching).status == orlen::KeychainStatus::notAvailable)
        problems.push_back("no Secret Service on this session: no zero-click sign-in from the keyring");
    return problems;
}

}  // namespace marivone
