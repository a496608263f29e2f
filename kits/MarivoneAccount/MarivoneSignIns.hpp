#pragma once
// Signing in through the account service's page "/native/authorize", bound
// to this program by PKCE ("S256"): the choice of road, the default browser
// with the return link "<scheme>://auth?state=…&code=…", the one sign-in
// that waits for that link, the code exchange at "/native/token" and its
// store step (MarivonePro::storeSignIn).
//
// Roads, in order: the loopback return when `loopbackReturn` is on, falling
// back to the next two; the default browser when the application declared
// that it routes return links here (`browserReturnWired`) and its installed
// desktop entry claims the scheme; otherwise the sign-in window, which this
// desktop does not have: the loopback return stands in for it (the page
// opens in the user's own browser and comes back to a one-shot listener on
// 127.0.0.1), answering "Could not open the sign-in window" when it cannot
// be used.
//
// Completion contract of every sign-in: called at most once, always later on
// the main loop, never inside the call that started it, with
//   (the new account token, none)  the sign-in was stored;
//   (none, a sentence)             it failed;
//   (none, none)                   a newer sign-in or a sign-out made it
//                                  stale, or it was retired.
//
// Entry points, return links and completions: main thread. The exchange runs
// on the kit's sign-in queue; the loopback listeners on a thread of their own
// ("marivone.loopback-return"), their preflights on another.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MarivoneAccount/MarivoneSignInMethod.hpp"

namespace marivone {

class MarivoneLoopbackReturn;
class MarivoneOpener;
class MarivonePro;
struct MarivoneLink;

using SignInCompletion = std::function<void(std::optional<std::string> token, std::optional<std::string> error)>;

class MarivoneSignIns {
public:
    static constexpr const char* buildURLFailedLine = "Could not build the sign-in URL";
    static constexpr const char* windowFailedLine = "Could not open the sign-in window";
    static constexpr const char* browserFailedLine = "Could not open your browser";
    static constexpr const char* unreadableLine = "The account service returned an unreadable response";
    static constexpr const char* refusedLine = "The account service refused the sign-in";
    static constexpr const char* keyringFailedLine = "Could not save the sign-in to the keyring";
    static constexpr double requestLimit = 30;
    // How long a loopback listener waits for the browser's return.
    static constexpr double loopbackLifetime = 600;
    // The name the pages give the application when the kit was given none.
    static constexpr const char* fallbackAppName = "the app";

    explicit MarivoneSignIns(MarivonePro& kit);
    ~MarivoneSignIns();
    MarivoneSignIns(const MarivoneSignIns&) = delete;
    MarivoneSignIns& operator=(const MarivoneSignIns&) = delete;

    // Chooses the road (see above). The opener is held, on the main thread,
    // until the road no longer needs it: the loopback road opens the browser
    // once its listener is up and the service has accepted its address.
    void signIn(std::shared_ptr<MarivoneOpener> from, std::optional<MarivoneSignInMethod> method,
                SignInCompletion completion);
    // The default-browser road: the loopback road when it is on, else the
    // custom-scheme return; neither checks the wiring or the desktop entry.
    void signInInBrowser(std::shared_ptr<MarivoneOpener> from, std::optional<MarivoneSignInMethod> method,
                         SignInCompletion completion);
    // The default browser with the custom-scheme return link.
    void signInInBrowserByScheme(MarivoneOpener& from, std::optional<MarivoneSignInMethod> method,
                                 SignInCompletion completion);

    // The browser sign-in that comes back to a listener on 127.0.0.1: the
    // gate ("browser sign-in" unless `gate` is given) first, then every
    // earlier sign-in retired, a new sign-in number, state and verifier, and
    // a listener waiting 600 s. Once it listens, the service is asked once
    // per service address and product (the preflight) whether it accepts the
    // return address; then the browser is opened. When the listener cannot
    // start, the address cannot be formed or the service does not clearly
    // accept it, `otherwise` runs once on the main loop instead and this
    // road answers nothing. A code that comes back is exchanged like one of
    // the return link; the tab shows whether the sign-in was stored.
    void signInViaLoopback(std::shared_ptr<MarivoneOpener> from, std::optional<MarivoneSignInMethod> method,
                           SignInCompletion completion, std::function<void()> otherwise,
                           std::function<bool()> gate = {});
    // Why the last loopback road fell back, in words that follow the sign-in
    // window's sentence ("this build names no account service"...); main
    // thread, read by `otherwise`.
    const std::string& fallbackReason() const { return fallbackReason_; }
    // The sign-in window's sentence with its reason: "Could not open the
    // sign-in window: " + the reason + ".".
    static std::string windowFailure(const std::string& reason);

    // True when `uri` is a return link of this client ("<scheme>://auth",
    // scheme and host in any letter case), whatever it then does: a link
    // without the pending sign-in's state, or without a code, leaves the
    // sign-in pending, unless it carries the service's refusal
    // ("error_description", else "error"), which ends the sign-in with
    // that error; with no sign-in pending it does nothing.
    bool handleBrowserCallback(const std::string& uri);
    // Ends the loopback listener that waits (its sign-in answers (none,
    // none)), then answers the pending browser sign-in (none, none) and
    // forgets it.
    void retireBrowserAttempt();
    // Ends every loopback listener and stops their thread; the kit's teardown.
    void stopLoopback();
    // The state value of the sign-in that waits for a return link.
    std::optional<std::string> pendingState() const;

    // The authorisation page of a sign-in: "/native/authorize" with "app",
    // "callback", "state", "code_challenge" and "code_challenge_method"
    // ("S256") in that order, then the method's hint; none when the service
    // address is not usable.
    // `returnAddress`: the "callback" value; none: callback().
    std::optional<std::string> authorizeURL(const std::string& state, const std::string& verifier,
                                            std::optional<MarivoneSignInMethod> method,
                                            const std::optional<std::string>& returnAddress = std::nullopt) const;
    // The configured scheme followed by "://auth".
    std::string callback() const;

    // Whether the installed desktop entry claims the configured scheme.
    bool callbackSchemeRegistered() const;
    // The application routes "<scheme>://auth" links to handleBrowserCallback.
    bool browserReturnWired() const;
    void setBrowserReturnWired(bool wired);
    // The loopback return road (never switched on by the application).
    bool loopbackReturn() const;
    void setLoopbackReturn(bool on);

    // Why a sign-in from this computer would not come back by itself, in
    // sentences; empty when nothing stands in the way.
    std::vector<std::string> macOneClickProblems(std::optional<std::string> scheme = std::nullopt);

private:
    // Its return-link check puts a made-up pending sign-in in place of the
    // real one and puts the real one back.
    friend struct MarivoneSignInsSelftest;
    // The error a return link without a code carries: the service's
    // sentence, else its error code in ours; none without either.
    static std::optional<std::string> serviceRefusal(const MarivoneLink& link);
    struct BrowserAttempt {
        std::string state;
        std::string verifier;
        std::uint64_t attempt = 0;
        SignInCompletion completion;
    };
    struct Loopback;
    // The sign-in window road: on this platform the loopback road.
    void signInShared(std::shared_ptr<MarivoneOpener> from, std::optional<MarivoneSignInMethod> method,
                      SignInCompletion completion);
    // Steps of the loopback road.
    void loopbackReady(const std::shared_ptr<MarivoneLoopbackReturn>& server,
                       std::optional<MarivoneSignInMethod> method, const std::string& verifier,
                       const std::optional<std::string>& address, const SignInCompletion& completion,
                       const std::shared_ptr<std::function<void()>>& otherwise);
    void openLoopbackPage(const std::weak_ptr<MarivoneLoopbackReturn>& server, std::string url,
                          SignInCompletion completion);
    void fallBack(const std::weak_ptr<MarivoneLoopbackReturn>& server,
                  std::shared_ptr<std::function<void()>> otherwise, std::string reason);
    std::string fallbackReason_;
    // The opener of the loopback sign-in of `server` (main thread).
    std::shared_ptr<MarivoneOpener> loopbackOpener(const MarivoneLoopbackReturn* server) const;
    // Trades `code` for the account's tokens and stores them.
    void exchange(const std::string& code, std::optional<std::string> verifier, std::uint64_t attempt,
                  SignInCompletion completion);
    // `completion` with the pair, later on the main loop.
    void answerLater(const SignInCompletion& completion, std::optional<std::string> token,
                     std::optional<std::string> error);

    MarivonePro& kit_;
    std::optional<BrowserAttempt> browserAttempt_;  // main thread
    mutable std::mutex wiredLock_;
    bool browserReturnWired_ = false;  // under wiredLock_
    bool loopbackReturn_ = false;      // under wiredLock_
    // "<hub> <product>" of every service that accepted a loopback return;
    // only grows.
    std::set<std::string> loopbackAllowedKeys_;  // under wiredLock_
    // The listeners' thread and current server, the preflights' queue, and
    // the opener of the loopback sign-in last started (main thread).
    std::unique_ptr<Loopback> loopback_;
};

}  // namespace marivone
