// The return-link rules checked on a made-up pending sign-in.
#include <memory>

#include "MarivoneAccount/MarivonePro.hpp"
#include "MarivoneAccount/MarivoneSignIns.hpp"

namespace marivone {

// Runs the real handler against a pending sign-in with state "S1" and returns one sentence per
// broken rule, empty when they hold. The configuration and the real pending sign-in are set aside
// first and put back at the end.
std::vector<std::string> MarivoneSignIns::browserCallbackSelftest() {
    const auto saved = kit_.configuration();
    auto savedAttempt = std::move(browserAttempt_);
    kit_.restoreConfiguration({saved.product.value_or("selftest"), saved.urlScheme.value_or("selftest")});
    auto called = std::make_shared<bool>(false);
    browserAttempt_ = BrowserAttempt{"S1", "v", 0, [called](auto, auto) { *called = true; }};
    const std::string scheme = kit_.urlScheme();

    std::vector<std::string> failures;
    if (handleBrowserCallback("https://example.com/auth?state=S1&code=c"))
        failures.push_back("an https URL was taken as the callback");
    if (handleBrowserCallback(scheme + "://open?path=/x"))
        failures.push_back("an ordinary app link was taken as the callback");
    if (!handleBrowserCallback(scheme + "://auth?state=WRONG&code=c"))
        failures.push_back("a wrong-state callback was passed on to the app");
    if (!browserAttempt_) failures.push_back("a wrong-state callback ended the real attempt");
    if (*called) failures.push_back("a wrong-state callback answered the caller");
    // Cleared before the matching link is tried: with the sign-in still pending, state S1 and a
    // code would start a real exchange.
    browserAttempt_.reset();
    if (!handleBrowserCallback(scheme + "://auth?state=S1&code=c"))
        failures.push_back("a stale callback with no attempt was passed on to the app");

    kit_.restoreConfiguration(saved);
    browserAttempt_ = std::move(savedAttempt);
    return failures;
}

}  // namespace marivone
