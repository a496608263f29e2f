#pragma once
// The sign-in cookie rules the channels and the sign-in sync share: each
// service's known sign-in cookie names, the pattern that recognises a
// generically named sign-in cookie, and whether a cookie domain belongs to a
// host. Constants built once; every function pure and safe from any thread.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SignInFreshness {
    // Service (channel) id to the names of its sign-in cookies; 14 services.
    static const std::map<std::string, std::vector<std::string>>& authCookies();
    // "session|auth|token|login|_rt$|^sid$|user-token|account", any letter case.
    static const char* const genericPattern;
    // Whether the generic pattern matches anywhere in a cookie name.
    static bool matchesGeneric(std::string_view name);

    // Whether the cookie domain belongs to one of the hosts: after one leading
    // "." is taken off both, they are equal, or one ends with "." followed by
    // the other. Case-sensitive.
    static bool belongs(std::string_view domain, const std::set<std::string>& hosts);
    static bool belongs(std::string_view domain, std::string_view host);

    static std::vector<std::string> selftest();
};

}  // namespace orlen
