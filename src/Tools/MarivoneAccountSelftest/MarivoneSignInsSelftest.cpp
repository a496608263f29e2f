/*
 * Puts made-up state into a MarivoneSignIns the caller already has, probes its return-link and
 * one-click rules, and collects a line for each check that fails. Both methods save what they
 * replace, probe, then restore. A return added between those steps would leave the made-up state
 * in the caller's object.
 */
#include "MarivoneAccountSelftest/MarivoneSignInsSelftest.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "MarivoneAccount/MarivonePro.hpp"

namespace marivone {

std::vector<std::string> MarivoneSignInsSelftest::browserCallback(MarivoneSignIns& signIns) {
    auto& kit_ = signIns.kit_;
    auto& browserAttempt_ = signIns.browserAttempt_;
    auto handleBrowserCallback = [&signIns](const std::string& uri) { return signIns.handleBrowserCallback(uri); };
    const auto saved = kit_.configuration();
    auto savedAttempt = std::move(browserAttempt_);
    // A missing product or scheme becomes "selftest", so the links built below have a scheme to
    // carry.
    kit_.restoreConfiguration({saved.product.value_or("selftest"), saved.urlScheme.value_or("selftest")});
    auto called = std::make_shared<bool>(false);
    // The callback shares ownership of the flag, so it stays valid wherever the attempt is moved.
    browserAttempt_ = MarivoneSignIns::BrowserAttempt{"S1", "v", 0, [called](auto, auto) { *called = true; }};
    const std::string scheme = kit_.urlScheme();

    std::vector<std::string> failures;
    if (handleBrowserCallback("https://example.com/auth?state=S1&code=c"))
        failures.push_back("an https URL was taken as the callback");
    if (handleBrowserCallback(scheme + "://open?path=/x"))
        failures.push_back("an ordinary app link was taken as the callback");
    // True means the link was consumed. A wrong state must be swallowed, yet leave the attempt
    // waiting and its callback uncalled, as the next two checks confirm.
    if (!handleBrowserCallback(scheme + "://auth?state=WRONG&code=c"))
        failures.push_back("a wrong-state callback was passed on to the app");
    if (!browserAttempt_) failures.push_back("a wrong-state callback ended the real attempt");
    if (*called) failures.push_back("a wrong-state callback answered the caller");
    // With the attempt gone, even the right state S1 matches nothing, but the link must still not
    // reach the app.
    browserAttempt_.reset();
    if (!handleBrowserCallback(scheme + "://auth?state=S1&code=c"))
        failures.push_back("a stale callback with no attempt was passed on to the app");

    kit_.restoreConfiguration(saved);
    browserAttempt_ = std::move(savedAttempt);
    return failures;
}

namespace {

// Only the start is compared, so the rest of a reason can be reworded freely.
bool names(const std::vector<std::string>& problems, const std::string& start) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.starts_with(start); });
}

}  // namespace

std::vector<std::string> MarivoneSignInsSelftest::oneClick(MarivoneSignIns& signIns) {
    // Read before the first change below, since both settings are tried.
    const bool wired = signIns.browserReturnWired();
    std::vector<std::string> failures;

    signIns.setBrowserReturnWired(false);
    auto unwired = signIns.macOneClickProblems(std::string());
    if (!names(unwired, "browserReturnWired is false"))
        failures.push_back("a return link nobody routes was not named");
    if (!names(unwired, "no callback scheme")) failures.push_back("a missing callback scheme was not named");

    // Whether the desktop claims the scheme is this computer's own answer; a
    // line that names the scheme names it in lower case.
    signIns.setBrowserReturnWired(true);
    // The capitals matter: finding this exact spelling in a reason proves the scheme was not
    // lowered.
    const std::string given = "ORLEN-Selftest-Scheme";
    auto wiredProblems = signIns.macOneClickProblems(given);
    if (names(wiredProblems, "browserReturnWired"))
        failures.push_back("a routed return link was named as unrouted");
    if (names(wiredProblems, "no callback scheme")) failures.push_back("a given scheme was taken as missing");
    if (std::any_of(wiredProblems.begin(), wiredProblems.end(),
                    [&](const std::string& p) { return p.find(given) != std::string::npos; }))
        failures.push_back("a scheme was named in the letter case it was given in, not in lower case");

    signIns.setBrowserReturnWired(wired);
    return failures;
}

}  // namespace marivone
