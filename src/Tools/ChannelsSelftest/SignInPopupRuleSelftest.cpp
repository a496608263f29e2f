/*
 * Runs a fixed table of addresses through the inherited isSignIn and returns one message per wrong
 * answer; an empty list means the whole table passed.
 */
#include "ChannelsSelftest/SignInPopupRuleSelftest.hpp"

namespace orlen {

std::vector<std::string> SignInPopupRuleSelftest::selftest() {
    struct Row {
        const char* url;
        bool want;
    };
    static const Row rows[] = {
        {"https://accounts.google.com/o/oauth2/auth?client_id=1", true},
        {"https://ACCOUNTS.Google.com/signin", true},
        {"https://eu.accounts.google.com/x", true},
        {"https://appleid.apple.com/auth/authorize", true},
        {"https://www.facebook.com/dialog/oauth", true},
        {"https://api.amazon.com/auth/o2", true},
        {"https://login.live.com/oauth20_authorize.srf", true},
        {"https://www.amazon.com/ap/signin?openid=1", true},
        {"https://www.amazon.com/gp/video", false},
        {"https://evil.example/?next=accounts.google.com", false},
        {"https://evil.example/accounts.google.com/", false},
        {"https://accounts.google.com.evil.example/", false},
        {"https://notaccounts.google.com/", false},
        {"https://evil.example/www.amazon.com/ap/", false},
        {"javascript:alert('accounts.google.com')", false},
        {"", false},
    };
    std::vector<std::string> failures;
    for (const auto& r : rows)
        if (isSignIn(r.url) != r.want)
            failures.push_back(std::string("sign-in pop-up ") + r.url + ": want " + (r.want ? "true" : "false"));
    return failures;
}

}  // namespace orlen
