#include "ChannelKeys/SignInFreshness.hpp"

namespace orlen {

std::vector<std::string> SignInFreshness::selftest() {
    std::vector<std::string> fails;
    if (!belongs(".netflix.com", std::set<std::string>{"www.netflix.com"}) ||
        belongs(".netflix.com", std::set<std::string>{"disneyplus.com"}) || belongs("notnetflix.com", "netflix.com"))
        fails.push_back("cookie domains matched wrongly");
    if (!matchesGeneric("SID") || matchesGeneric("SAPISID") || !matchesGeneric("etp_rt") ||
        matchesGeneric("nfvdid") || matchesGeneric("OptanonConsent"))
        fails.push_back("the generic sign-in pattern matched wrongly");
    if (authCookies().size() != 14) fails.push_back("the sign-in cookie table lost a service");
    return fails;
}

}  // namespace orlen
