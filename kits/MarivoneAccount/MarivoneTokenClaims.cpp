// What the account token's claims say: pure reading of the token's text.

#include "Core/Base64.hpp"
#include "Core/Json.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MarivoneAccount/MarivonePro.hpp"

namespace marivone {

namespace {

// Gives none for an unreadable token, a missing claim or one that is no number; a number in quotes
// is not converted.
std::optional<double> numericClaim(std::string_view token, const char* name) {
    auto all = MarivonePro::claims(token);
    if (!all) return std::nullopt;
    auto it = all->find(name);
    if (it == all->end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// The ranges are ASCII whatever the locale. "abc-1234" passes with its 8 characters, "abc-123" is
// too short.
bool isCid(const std::string& text) {
    if (text.size() < 8 || text.size() > 128) return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<nlohmann::json> MarivonePro::claims(std::string_view token) {
    // The payload is what comes before the last "."; the signature after it.
    auto dot = token.rfind('.');
    // For "abc.sig" the payload is "abc"; a token with no dot, or with nothing before it, gives
    // none. The signature is not looked at, so the claims are only what the token says.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    auto bytes = orlen::Base64::decodeURL(token.substr(0, dot));
    if (!bytes) return std::nullopt;
    auto parsed = orlen::json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // An array or a bare value is refused here, so callers can look up names directly.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::optional<double> MarivonePro::expiry(std::string_view token) { return numericClaim(token, "exp"); }

std::optional<double> MarivonePro::issuedAt(std::string_view token) { return numericClaim(token, "iat"); }

std::optional<std::string> MarivonePro::cid(std::string_view token) {
    auto all = claims(token);
    if (!all) return std::nullopt;
    auto it = all->find("cid");
    if (it == all->end() || !it->is_string()) return std::nullopt;
    auto text = it->get<std::string>();
    // A badly formed value counts as absent; it is not repaired.
    if (!isCid(text)) return std::nullopt;
    return text;
}

std::optional<std::string> MarivonePro::loginEmail(std::string_view token) {
    auto all = claims(token);
    if (!all) return std::nullopt;
    const nlohmann::json* found = nullptr;
    // login_email wins when it is a string, even a blank one: the search ends there and the blank
    // gives none below. email is used only when login_email is missing or not a string.
    for (const char* name : {"login_email", "email"}) {
        auto it = all->find(name);
        if (it != all->end() && it->is_string()) {
            found = &*it;
            break;
        }
    }
    if (!found) return std::nullopt;
    auto trimmed = orlen::unicode::trimWhiteSpace(found->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return orlen::unicode::lower(trimmed);
}

}  // namespace marivone
