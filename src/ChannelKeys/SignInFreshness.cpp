#include "ChannelKeys/SignInFreshness.hpp"

#include <algorithm>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/SharedPattern.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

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

namespace {
// Printable ASCII: no letter that folds onto another, no line break for "$".
bool printableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}
}  // namespace

bool SignInFreshness::matchesGeneric(std::string_view name) {
    // Real cookie names are printable ASCII, where the pattern is plain text
    // searches in lower case (thousands of names per merge); any other name is
    // matched by the pattern itself, with Unicode case folding.
    if (printableAscii(name)) {
        const std::string lower = Ascii::lower(name);
        for (std::string_view word : {"session", "auth", "token", "login", "user-token", "account"})
            if (lower.find(word) != std::string::npos) return true;
        return lower.ends_with("_rt") || lower == "sid";
    }
    // Compiled once; the pattern is fixed and always compiles.
    static const unicode::SharedPattern pattern(genericPattern, {.caseInsensitive = true});
    return pattern.find(name).has_value();
}

SignInFreshness::Stamp SignInFreshness::Stamp::of(std::string name, std::string domain, std::string_view value,
                                                  std::optional<double> expires) {
    return {std::move(name), std::move(domain), unicode::graphemeCount(value), expires, isTombstone(value)};
}

std::string_view SignInFreshness::rawValue(ImportDecision decision) {
    switch (decision) {
        case ImportDecision::apply: return "apply";
        case ImportDecision::keepsOwnSignIn: return "keepsOwnSignIn";
        case ImportDecision::copyNotLive: return "copyNotLive";
    }
    return "";
}

std::optional<SignInFreshness::ImportDecision> SignInFreshness::importDecisionNamed(std::string_view raw) {
    for (ImportDecision d : {ImportDecision::apply, ImportDecision::keepsOwnSignIn, ImportDecision::copyNotLive})
        if (rawValue(d) == raw) return d;
    return std::nullopt;
}

const std::set<std::string, std::less<>>& SignInFreshness::tombstones() {
    static const std::set<std::string, std::less<>> markers = {
        "",          "deleted",  "delete", "loggedout", "logged_out", "logged-out", "logout",
        "signedout", "signed_out", "null", "nil",       "none",       "undefined",  "expired",
        "invalid",   "false",    "0",      "-",         "\"\"",
    };
    return markers;
}

bool SignInFreshness::isTombstone(std::string_view value) {
    // Any byte that is not UTF-8 reads as U+FFFD, which is no white space.
    std::string_view trimmed = unicode::trimCodePoints(value, [](char32_t c) { return unicode::isWhiteSpace(c); });
    // An ASCII value (nearly all) needs no Unicode lower case; no marker is
    // longer than ten characters.
    if (unicode::isASCII(trimmed)) return trimmed.size() <= 10 && tombstones().contains(Ascii::lower(trimmed));
    return tombstones().contains(unicode::lower(trimmed));
}

namespace {
const std::vector<std::string>* knownNames(std::string_view service) {
    auto& table = SignInFreshness::authCookies();
    auto it = table.find(std::string(service));
    return it == table.end() ? nullptr : &it->second;
}

bool isKnown(const std::vector<std::string>* names, std::string_view name) {
    return names && std::find(names->begin(), names->end(), name) != names->end();
}
}  // namespace

namespace {
bool isLive(const SignInFreshness::Stamp& stamp, const std::vector<std::string>* names, double now) {
    if (stamp.tombstone) return false;
    if (stamp.expires && *stamp.expires <= now) return false;
    if (isKnown(names, stamp.name)) return stamp.valueLength >= SignInFreshness::knownNameMinimumLength;
    if (SignInFreshness::matchesGeneric(stamp.name)) return stamp.valueLength >= SignInFreshness::genericMinimumLength;
    return false;
}
}  // namespace

bool SignInFreshness::isSession(const Stamp& stamp, std::string_view service, double now) {
    return isLive(stamp, knownNames(service), now);
}

std::optional<double> SignInFreshness::session(const std::vector<Stamp>& stamps, std::string_view service,
                                               double now) {
    const std::vector<std::string>* names = knownNames(service);
    bool anyKnown = std::any_of(stamps.begin(), stamps.end(), [&](const Stamp& s) { return isKnown(names, s.name); });
    std::optional<double> latest;
    for (const Stamp& stamp : stamps) {
        if (anyKnown && !isKnown(names, stamp.name)) continue;
        if (!isLive(stamp, names, now)) continue;
        double at = stamp.expires.value_or(undated);
        if (!latest || at > *latest) latest = at;
    }
    return latest;
}

SignInFreshness::ImportDecision SignInFreshness::importDecision(const std::vector<Stamp>& incoming,
                                                                const std::vector<Stamp>& existing,
                                                                std::string_view service, double now) {
    if (!session(incoming, service, now)) return ImportDecision::copyNotLive;
    if (!session(existing, service, now)) return ImportDecision::apply;
    return ImportDecision::keepsOwnSignIn;
}

bool SignInFreshness::shouldReplace(std::optional<double> incoming, std::optional<double> existing) {
    if (!incoming) return false;
    if (!existing) return true;
    return *incoming > *existing;
}

bool SignInFreshness::shouldApply(std::optional<double> incoming, std::optional<double> existing) {
    return incoming && !existing;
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
