#pragma once
// Which new-window requests of a channel page open an app-made "Sign in"
// window: those addressed to a known account sign-in host. The host is read
// from the parsed address (equal to a marker, or ending in "." + the marker),
// so a marker placed in a query or a path opens nothing.
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SignInPopupRule {
    // The sign-in hosts: Google accounts, Apple ID, Facebook, Amazon's API
    // host and Microsoft accounts.
    static const std::vector<std::string>& hosts();
    // Amazon's store host, a sign-in only on paths beginning "/ap/".
    static constexpr std::string_view amazonStoreHost = "www.amazon.com";

    static bool isSignIn(std::string_view url) { return isSignIn(url, hosts()); }
    // The same against another host list (a page's own, or a test's).
    static bool isSignIn(std::string_view url, const std::vector<std::string>& hosts);
};

}  // namespace orlen
