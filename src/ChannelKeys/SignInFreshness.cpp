#include "ChannelKeys/SignInFreshness.hpp"

#include "I18n/SharedPattern.hpp"

namespace orlen {

const char* const SignInFreshness::genericPattern = "session|auth|token|login|_rt$|^sid$|user-token|account";

const std::map<std::string, std::vector<std::string>>& SignInFreshness::authCookies() {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"netflix", {"NetflixId", "SecureNetflixId"}},
        {"primevideo", {"at-main", "sess-at-main", "x-main"}},
        {"youtube", {"SID", "SAPISID", "__Secure-3PSID"}},
        {"crunchyroll", {"etp_rt"}},
        {"appletv", {"media-user-token", "itua"}},
        {"peacock", {"idsession", "persona_id", "_ps"}},
        {"paramountplus", {"CBS_COM", "pplus_session", "pplus_ppid"}},
        {"disneyplus", {"__bam_sdk_access", "dss_account", "SWID"}},
        {"hbomax", {"st", "hbo_id", "wbd_session"}},
        {"spotify", {"sp_dc", "sp_key"}},
        {"applemusic", {"media-user-token", "itua"}},
        {"amazonmusic", {"at-main", "sess-at-main", "x-main"}},
        {"youtubemusic", {"SID", "SAPISID", "__Secure-3PSID"}},
        {"soundcloud", {"oauth_token"}},
    };
    return table;
}

bool SignInFreshness::matchesGeneric(std::string_view name) {
    // Compiled once; the pattern is fixed and always compiles.
    static const unicode::SharedPattern pattern(genericPattern, {.caseInsensitive = true});
    return pattern.find(name).has_value();
}

namespace {
std::string_view withoutDot(std::string_view s) { return !s.empty() && s.front() == '.' ? s.substr(1) : s; }

// `inner` ends with "." + `outer`.
bool under(std::string_view inner, std::string_view outer) {
    return inner.size() > outer.size() && inner.ends_with(outer) && inner[inner.size() - outer.size() - 1] == '.';
}
}  // namespace

bool SignInFreshness::belongs(std::string_view domain, std::string_view host) {
    std::string_view d = withoutDot(domain), h = withoutDot(host);
    return d == h || under(d, h) || under(h, d);
}

bool SignInFreshness::belongs(std::string_view domain, const std::set<std::string>& hosts) {
    for (auto& h : hosts)
        if (belongs(domain, h)) return true;
    return false;
}

}  // namespace orlen
