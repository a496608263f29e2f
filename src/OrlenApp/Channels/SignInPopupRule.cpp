#include "Channels/SignInPopupRule.hpp"

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Ascii.hpp"

namespace orlen {

const std::vector<std::string>& SignInPopupRule::hosts() {
    static const std::vector<std::string> list = {"accounts.google.com", "appleid.apple.com", "www.facebook.com",
                                                  "api.amazon.com", "login.live.com"};
    return list;
}

namespace {
bool hostIs(const std::string& host, std::string_view marker) {
    if (host == marker) return true;
    return host.size() > marker.size() && host.ends_with(marker) && host[host.size() - marker.size() - 1] == '.';
}
}  // namespace

bool SignInPopupRule::isSignIn(std::string_view url, const std::vector<std::string>& markers) {
    auto parts = UrlParts::parse(url);
    if (!parts || !parts->scheme || !parts->host) return false;
    std::string scheme = Ascii::lower(*parts->scheme);
    if (scheme != "https" && scheme != "http") return false;
    std::string host = Ascii::lower(*parts->host);
    while (!host.empty() && host.back() == '.') host.pop_back();
    for (const auto& marker : markers)
        if (hostIs(host, marker)) return true;
    return hostIs(host, amazonStoreHost) && parts->path.starts_with("/ap/");
}

std::vector<std::string> SignInPopupRule::selftest() {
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
