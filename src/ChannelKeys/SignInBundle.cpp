#include "ChannelKeys/SignInBundle.hpp"

#include <algorithm>

#include "I18n/Utf8.hpp"

namespace orlen {

bool SignInBundle::Cookie::isWellFormed() const {
    if (name.empty() || domain.empty() || path.empty()) return false;
    if (name.find_first_of("; =") != std::string::npos) return false;
    // What the cookie library would refuse: its texts are C strings of UTF-8.
    for (const std::string* text : {&name, &value, &domain, &path})
        if (!unicode::isValidUTF8Text(*text)) return false;
    return !sameSite || unicode::isValidUTF8Text(*sameSite);
}

std::vector<SignInFreshness::Stamp> SignInBundle::Jar::stamps() const {
    std::vector<SignInFreshness::Stamp> out;
    out.reserve(cookies.size());
    for (const Cookie& c : cookies) out.push_back(SignInFreshness::Stamp::of(c.name, c.domain, c.value, c.expires));
    return out;
}

std::optional<double> SignInBundle::Jar::session(double now) const {
    // SignInFreshness::session of the stamps, without stamping the cookies
    // that can never count: when any cookie has one of the service's known
    // names, only those are judged; otherwise only generically named ones
    // can be live. The rule sees the same candidates either way.
    auto table = SignInFreshness::authCookies().find(id);
    const std::vector<std::string>* known = table == SignInFreshness::authCookies().end() ? nullptr : &table->second;
    auto isKnown = [&](const Cookie& c) { return known && std::find(known->begin(), known->end(), c.name) != known->end(); };
    const bool anyKnown = std::any_of(cookies.begin(), cookies.end(), isKnown);
    std::vector<SignInFreshness::Stamp> candidates;
    for (const Cookie& c : cookies)
        if (anyKnown ? isKnown(c) : SignInFreshness::matchesGeneric(c.name))
            candidates.push_back(SignInFreshness::Stamp::of(c.name, c.domain, c.value, c.expires));
    return SignInFreshness::session(candidates, id, now);
}

}  // namespace orlen
