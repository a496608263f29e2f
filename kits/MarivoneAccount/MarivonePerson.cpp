/*
 * Decides whether a handed-over account belongs to the remembered person, from the id in its
 * token, the addresses, and the hub's verdict. The local rules in compare make no request;
 * samePerson runs them, lets the hub's verdict in, and asks for the verified addresses only when a
 * differing address is still open. A token or reply that cannot be read yields no value, which
 * leaves a question open instead of answering it. The hold-off functions keep one time per
 * remembered key in the defaults, and callers pass in the current time.
 */
#include "MarivoneAccount/MarivonePerson.hpp"

#include "Core/Base64.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MarivoneAccount/MarivoneAccountSettings.hpp"
#include "MarivoneAccount/MarivoneHub.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"

namespace marivone {

namespace {

// The ranges are spelled out so that the locale has no say and any byte outside ASCII is refused.
bool isPersonID(std::string_view text) {
    if (text.size() < 8 || text.size() > 128) return false;
    for (char c : text) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// An empty id counts as none remembered, which sends compare to the address rules.
bool remembersID(const std::optional<std::string>& previousCid) { return previousCid && !previousCid->empty(); }

}  // namespace

std::string MarivonePerson::name(Verdict verdict) {
    switch (verdict) {
    case Verdict::same: return "same";
    case Verdict::different: return "different";
    case Verdict::unknown: break;
    }
    return "unknown";
}

std::string MarivonePerson::normalized(const std::optional<std::string>& address) {
    // A missing address and a blank one both become empty text, which compare reads as no address
    // remembered.
    if (!address) return {};
    return orlen::unicode::lower(orlen::unicode::trimWhiteSpace(*address));
}

// Only reads what the token says; no signature is checked here.
std::optional<nlohmann::json> MarivonePerson::claims(std::string_view token) {
    if (token.size() > tokenLimit) return std::nullopt;
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = token.find('.', start);
        segments.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // A fourth segment is enough to know there are too many: "a.b.c.d.e" stops at four and is
        // refused below, however many dots follow.
        if (dot == std::string_view::npos || segments.size() > 3) break;
        start = dot + 1;
    }
    if (segments.size() < 2 || segments.size() > 3) return std::nullopt;
    // With three segments this is index 1, the payload of a JWT; with two, as in "p.s", it is
    // index 0, the "p".
    auto bytes = orlen::Base64::decodeURL(segments[segments.size() - 2]);
    if (!bytes) return std::nullopt;
    auto parsed = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<std::string> MarivonePerson::cid(std::string_view token) {
    auto all = claims(token);
    if (!all) return std::nullopt;
    auto it = all->find("cid");
    // A cid of the wrong type or shape counts as no cid, so compare answers unknown for it and not
    // different.
    if (it == all->end() || !it->is_string() || !isPersonID(it->get_ref<const std::string&>())) return std::nullopt;
    return it->get<std::string>();
}

MarivonePerson::Verdict MarivonePerson::compare(const std::optional<std::string>& previousCid,
                                                const std::optional<std::string>& previousEmail,
                                                std::string_view handedToken,
                                                const std::optional<std::string>& handedEmail,
                                                const std::optional<Doorways>& doorways) {
    // Once an id is remembered the addresses are not looked at: a changed address does not make a
    // new person, and a matching one does not excuse a different id.
    if (remembersID(previousCid)) {
        auto handed = cid(handedToken);
        if (!handed) return Verdict::unknown;
        return *handed == *previousCid ? Verdict::same : Verdict::different;
    }
    const std::string previous = normalized(previousEmail);
    // With neither an id nor an address remembered there is nobody to differ from.
    if (previous.empty()) return Verdict::same;
    if (normalized(handedEmail) == previous) return Verdict::same;
    // No list and an empty list differ. Without one the question stays open; an empty one is an
    // answer, no verified address matches, and the verdict is different.
    if (!doorways) return Verdict::unknown;
    for (const auto& doorway : *doorways)
        if (normalized(doorway) == previous) return Verdict::same;
    return Verdict::different;
}

MarivonePerson::Verdict MarivonePerson::samePerson(const std::optional<std::string>& previousCid,
                                                   const std::optional<std::string>& previousEmail,
                                                   const std::string& handedToken,
                                                   const std::optional<std::string>& handedEmail,
                                                   const std::string& hubBase, std::optional<Verdict> hub) {
    // Without doorways the local rules leave two cases unknown: a differing
    // address with no id remembered (the doorways may settle it) and a
    // remembered id against a token that names nobody (nothing settles it).
    const Verdict local = compare(previousCid, previousEmail, handedToken, handedEmail, std::nullopt);
    // The hub's "different" outweighs even a local "same". Its "same" is weaker and counts only in
    // the open address case below.
    if (hub == Verdict::different) return Verdict::different;
    if (local == Verdict::unknown && !remembersID(previousCid)) {
        if (hub == Verdict::same) return Verdict::same;
        // Runs the same rules again, now with the fetched list. If the request fails there is
        // still no list, and the verdict stays unknown.
        return compare(previousCid, previousEmail, handedToken, handedEmail, doorways(hubBase, handedToken));
    }
    return local;
}

std::optional<MarivonePerson::Doorways> MarivonePerson::doorways(std::string hubBase, const std::string& accountToken) {
    // The path begins with a slash, so one at the end of the base is dropped to avoid doubling it.
    if (hubBase.ends_with('/')) hubBase.pop_back();
    if (accountToken.empty()) return std::nullopt;
    // The token rides in the request: only to a base that keeps it off the open network.
    if (!MarivoneHub::accepts(hubBase)) return std::nullopt;
    const std::string url = hubBase + doorwaysPath;
    if (!orlen::HttpClient::isValidURL(url)) return std::nullopt;
    orlen::HttpClient::Request request;
    request.url = url;
    request.totalLimit = doorwaysLimit;
    request.headers = {{"Authorization", "Bearer " + accountToken}};
    auto response = http_.get(request);
    // Any failure answers with no list, not an empty one, because compare would take an empty list
    // as proof of a different person.
    if (response.error || response.notHTTP || response.status != 200) return std::nullopt;
    return parseDoorways(response.body);
}

std::optional<MarivonePerson::Doorways> MarivonePerson::parseDoorways(std::string_view body) {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    auto rows = parsed.find("emails");
    if (rows == parsed.end() || !rows->is_array()) return std::nullopt;
    Doorways kept;
    for (const auto& row : *rows) {
        // One malformed row refuses the whole list: skipping it could hide the matching address
        // and turn "same" into "different".
        if (!row.is_object()) return std::nullopt;
        auto email = row.find("email");
        if (email == row.end() || !email->is_string() ||
            email->get_ref<const std::string&>().find('@') == std::string::npos)
            return std::nullopt;
        // A missing or null time marks an address not yet verified. It is skipped, as are empty
        // text and numbers not above 0 further down, while a boolean, array or object makes the
        // reply unreadable.
        auto verified = row.find("verified_at");
        if (verified == row.end() || verified->is_null()) continue;
        if (verified->is_boolean()) return std::nullopt;
        if (verified->is_string()) {
            if (verified->get_ref<const std::string&>().empty()) continue;
        } else if (verified->is_number()) {
            if (!(verified->get<double>() > 0)) continue;
        } else {
            return std::nullopt;
        }
        kept.push_back(email->get<std::string>());
    }
    return kept;
}

// Combines verdicts already at hand, without a request. Unknown is final here, while no value
// means still open. For example, hub "same" with local "unknown" gives unknown when a person id is
// remembered, since the hub cannot stand in for the id, but same when only an address is.
std::optional<MarivonePerson::Verdict> MarivonePerson::settle(std::optional<Verdict> hub, Verdict local,
                                                              bool personRemembered) {
    if (hub == Verdict::different) return Verdict::different;
    if (local == Verdict::same || local == Verdict::different) return local;
    if (personRemembered) return Verdict::unknown;
    if (hub == Verdict::same) return Verdict::same;
    return std::nullopt;
}

std::map<std::string, std::string> MarivonePerson::handoffFields(const std::optional<std::string>& previousCid,
                                                                 const std::optional<std::string>& previousEmail) {
    std::map<std::string, std::string> fields;
    // The id is trimmed but keeps its case, since ids compare exactly; the address is also
    // lower-cased. Blank values send no field at all.
    if (previousCid)
        if (std::string id(orlen::unicode::trimWhiteSpace(*previousCid)); !id.empty()) fields["previous_cid"] = id;
    if (std::string address = normalized(previousEmail); !address.empty()) fields["previous_email"] = address;
    return fields;
}

std::optional<MarivonePerson::Verdict> MarivonePerson::hubVerdict(int status, const std::optional<nlohmann::json>& body) {
    if (!body || !body->is_object()) return std::nullopt;
    if (status == 200) {
        auto same = body->find("same_person");
        if (same != body->end() && same->is_boolean() && same->get<bool>()) return Verdict::same;
        // A 200 without a true "same_person" is undecided, not different; only the 409 below can
        // say that.
        return std::nullopt;
    }
    if (status == 409) {
        // A 409 for any other reason says nothing about the person.
        auto reason = body->find("reason");
        if (reason != body->end() && reason->is_string() && reason->get<std::string>() == "different_person")
            return Verdict::different;
    }
    return std::nullopt;
}

std::string MarivonePerson::rememberedKey(const std::optional<std::string>& previousCid,
                                          const std::optional<std::string>& previousEmail) {
    // The prefix keeps ids and addresses apart as keys. The id comes first, as it does in compare,
    // and the key is empty when nobody is remembered.
    if (remembersID(previousCid)) return "cid:" + *previousCid;
    return normalized(previousEmail);
}

void MarivonePerson::holdOff(const std::string& key, double now, orlen::Defaults& defaults) {
    MarivoneAccountSettings::personHoldOff.at(key).write(defaults, now);
}

bool MarivonePerson::isHeldOff(const std::string& key, double now, orlen::Defaults& defaults) {
    const double since = MarivoneAccountSettings::personHoldOff.at(key).read(defaults);
    // A time of zero or less means no hold-off, and one in the future, as after the clock was set
    // back, is ignored instead of lasting longer. Set at 1,000, it holds at 22,599 and has ended
    // at 22,600.
    return since > 0 && since <= now && now - since < holdOffSeconds;
}

void MarivonePerson::clearHoldOff(const std::string& key, orlen::Defaults& defaults) {
    MarivoneAccountSettings::personHoldOff.at(key).remove(defaults);
}

}  // namespace marivone
