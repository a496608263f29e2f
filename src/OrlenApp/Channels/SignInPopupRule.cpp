/*
 * Judges an address by its parsed scheme, host and path. The host is lowered before comparison but
 * the markers are not, so a marker must be given in lower case to match.
 */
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
// With the marker "login.live.com", "eu.login.live.com" passes, while "mylogin.live.com" fails
// because the character before the marker is "y" and not a dot.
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
    // The path is compared as written: "/ap/signin" passes, "/apparel" does not.
    return hostIs(host, amazonStoreHost) && parts->path.starts_with("/ap/");
}

}  // namespace orlen
