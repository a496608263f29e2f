/*
 * Converts organisations, applications and member requests between C++ values and two JSON shapes.
 * The stored readers are strict: one missing or mistyped required key, or one bad list entry,
 * fails the whole value. The wire readers are lenient: they skip entries without their key text
 * and fill other gaps with defaults. They also build on each other, since parseRequest serves both
 * requestAnswer and parseRequests, and parseOrgs serves both parseTeamApps and requestAnswer.
 * Stored keys are spelled like the fields ("organizationID"), wire keys are not
 * ("organization_id"), so neither reader can stand in for the other. No state is kept between
 * calls.
 */
#include "MarivoneAccount/MarivoneTeamApps.hpp"

namespace marivone::MarivoneTeam {

namespace {

// A missing key and a value of another type look the same to the caller, so a value_or after it
// covers both: "name": 5 reads as "" in parseOrgs.
std::optional<std::string> textAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A number written either way ("5" or "5.0").
std::optional<double> numberAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// The objects of a list member; none of them when it is no list.
std::vector<const nlohmann::json*> objectsAt(const nlohmann::json& answer, const char* key) {
    // The pointers lead into `answer`, which must stay alive and unchanged while the result is
    // used.
    std::vector<const nlohmann::json*> out;
    if (!answer.is_object()) return out;
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_array()) return out;
    for (const auto& entry : *it)
        if (entry.is_object()) out.push_back(&entry);
    return out;
}

// A stored text key: present and text, or the reading fails.
bool requiredText(const nlohmann::json& json, const char* key, std::string& into) {
    auto value = textAt(json, key);
    if (!value) return false;
    // Written only on success. When a later key fails, the caller drops the partly filled value.
    into = std::move(*value);
    return true;
}

// A stored optional key: absent or null reads as none; another type fails.
template <class T>
bool optionalValue(const nlohmann::json& json, const char* key, std::optional<T>& into) {
    auto it = json.find(key);
    // `into` is left as it was, so "none" relies on the caller passing a fresh optional.
    if (it == json.end() || it->is_null()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
    } else {
        // Every T but std::string is checked as a number. A bool field would need a branch of its
        // own, because is_number() is false for true and false.
        if (!it->is_number()) return false;
    }
    into = it->get<T>();
    return true;
}

}  // namespace

std::string RequestKinds::rawValue(RequestKind kind) {
    switch (kind) {
        case RequestKind::shortcut: return "shortcut";
        case RequestKind::install: return "install";
        case RequestKind::setting: return "setting";
        case RequestKind::other: return "other";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. With no default in
    // the switch, compilers can warn when a new enumerator is not handled.
    return "other";
}

// Compares against rawValue, so each spelling is written once. A new enumerator must also be added
// to allCases, or its own text reads back as none.
std::optional<RequestKind> RequestKinds::fromRawValue(std::string_view raw) {
    for (RequestKind kind : allCases)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::string RequestKinds::label(RequestKind kind) {
    switch (kind) {
        case RequestKind::shortcut: return "A shortcut";
        case RequestKind::install: return "An app installed";
        case RequestKind::setting: return "A setting changed";
        case RequestKind::other: return "Something else";
    }
    return "Something else";
}

std::string TeamRequest::statusLine() const {
    if (status == "done") return adminNote ? "Done: " + *adminNote : "Done";
    if (status == "declined") return adminNote ? "Declined: " + *adminNote : "Declined";
    // Every status but the two exact words above ends here, an unknown one included, while
    // isOpen() is true for "open" alone.
    return "Waiting for your team admin";
}

// Stored forms.

nlohmann::json stored(const TeamOrg& org) { return {{"id", org.id}, {"name", org.name}, {"role", org.role}}; }

// Each inner pair starts with a string, which makes nlohmann read the braces as an object rather
// than an array of arrays.
nlohmann::json stored(const TeamApp& app) {
    return {{"app", app.app}, {"organizationID", app.organizationID}, {"orgName", app.orgName}};
}

nlohmann::json stored(const TeamApps& apps) {
    // Made as arrays from the start so that an empty list is written as []. A default json value
    // would stay null with nothing pushed, and storedTeamApps refuses that.
    nlohmann::json orgs = nlohmann::json::array(), list = nlohmann::json::array();
    for (const auto& org : apps.orgs) orgs.push_back(stored(org));
    for (const auto& app : apps.apps) list.push_back(stored(app));
    return {{"orgs", std::move(orgs)}, {"apps", std::move(list)}};
}

nlohmann::json stored(RequestKind kind) { return RequestKinds::rawValue(kind); }

nlohmann::json stored(const TeamRequest& request) {
    nlohmann::json out = {{"id", request.id},       {"organizationID", request.organizationID},
                          {"kind", request.kind},   {"body", request.body},
                          {"status", request.status}, {"createdAt", request.createdAt}};
    if (request.app) out["app"] = *request.app;
    if (request.adminNote) out["adminNote"] = *request.adminNote;
    if (request.resolvedAt) out["resolvedAt"] = *request.resolvedAt;
    return out;
}

std::optional<TeamOrg> storedTeamOrg(const nlohmann::json& json) {
    TeamOrg org;
    if (!json.is_object() || !requiredText(json, "id", org.id) || !requiredText(json, "name", org.name) ||
        !requiredText(json, "role", org.role))
        return std::nullopt;
    return org;
}

std::optional<TeamApp> storedTeamApp(const nlohmann::json& json) {
    TeamApp app;
    if (!json.is_object() || !requiredText(json, "app", app.app) ||
        !requiredText(json, "organizationID", app.organizationID) || !requiredText(json, "orgName", app.orgName))
        return std::nullopt;
    return app;
}

std::optional<TeamApps> storedTeamApps(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto orgs = json.find("orgs"), apps = json.find("apps");
    // Both lists must be present even when empty: {"orgs": []} alone gives none, {"orgs": [],
    // "apps": []} gives an empty TeamApps.
    if (orgs == json.end() || !orgs->is_array() || apps == json.end() || !apps->is_array()) return std::nullopt;
    TeamApps out;
    for (const auto& entry : *orgs) {
        auto org = storedTeamOrg(entry);
        if (!org) return std::nullopt;
        out.orgs.push_back(std::move(*org));
    }
    for (const auto& entry : *apps) {
        auto app = storedTeamApp(entry);
        if (!app) return std::nullopt;
        out.apps.push_back(std::move(*app));
    }
    return out;
}

std::optional<RequestKind> storedRequestKind(const nlohmann::json& json) {
    // get<std::string>() throws on any other type, so the check has to come first.
    if (!json.is_string()) return std::nullopt;
    return RequestKinds::fromRawValue(json.get<std::string>());
}

std::optional<TeamRequest> storedTeamRequest(const nlohmann::json& json) {
    TeamRequest request;
    if (!json.is_object() || !requiredText(json, "id", request.id) ||
        !requiredText(json, "organizationID", request.organizationID) || !requiredText(json, "kind", request.kind) ||
        !requiredText(json, "body", request.body) || !requiredText(json, "status", request.status))
        return std::nullopt;
    // Required here, whereas parseRequest falls back to 0 for a missing creation time.
    auto created = numberAt(json, "createdAt");
    if (!created) return std::nullopt;
    request.createdAt = *created;
    if (!optionalValue(json, "app", request.app) || !optionalValue(json, "adminNote", request.adminNote) ||
        !optionalValue(json, "resolvedAt", request.resolvedAt))
        return std::nullopt;
    return request;
}

// The wire form.

std::vector<TeamOrg> parseOrgs(const nlohmann::json* list) {
    std::vector<TeamOrg> out;
    // A null pointer stands for a missing key, so callers need no branch of their own.
    if (!list || !list->is_array()) return out;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        auto id = textAt(entry, "id");
        if (!id) continue;
        // Only the id is needed: {"id": "o1"} becomes id "o1", an empty name and the role
        // "member".
        out.push_back({*id, textAt(entry, "name").value_or(""), textAt(entry, "role").value_or("member")});
    }
    return out;
}

TeamApps parseTeamApps(const nlohmann::json& answer) {
    TeamApps out;
    if (!answer.is_object()) return out;
    auto orgs = answer.find("orgs");
    out.orgs = parseOrgs(orgs == answer.end() ? nullptr : &*orgs);
    for (const nlohmann::json* entry : objectsAt(answer, "apps")) {
        auto app = textAt(*entry, "app");
        // An entry without a text "app" is dropped, but one lacking only its organisation is kept
        // with empty texts.
        if (!app) continue;
        out.apps.push_back({*app, textAt(*entry, "organization_id").value_or(""),
                            textAt(*entry, "org_name").value_or("")});
    }
    return out;
}

std::optional<TeamRequest> parseRequest(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = textAt(object, "id");
    if (!id) return std::nullopt;
    TeamRequest request;
    // The id is the only key that must be there. {"id": "r7"} alone becomes an open request of
    // kind "other", created at 0, whose statusLine() says it is waiting.
    request.id = *id;
    request.organizationID = textAt(object, "organization_id").value_or("");
    request.app = textAt(object, "app");
    request.kind = textAt(object, "kind").value_or("other");
    request.body = textAt(object, "body").value_or("");
    request.status = textAt(object, "status").value_or("open");
    request.adminNote = textAt(object, "admin_note");
    request.createdAt = numberAt(object, "created_at").value_or(0);
    request.resolvedAt = numberAt(object, "resolved_at");
    return request;
}

std::expected<TeamRequest, TeamError> requestAnswer(const nlohmann::json& answer) {
    if (answer.is_object()) {
        // Looked at before "request", so an answer holding both counts as an error. An "error"
        // that is not text is passed over and the request is still tried.
        if (auto error = textAt(answer, "error")) {
            if (*error == "choose_team") {
                auto orgs = answer.find("orgs");
                return std::unexpected(TeamError::chooseTeam(parseOrgs(orgs == answer.end() ? nullptr : &*orgs)));
            }
            if (*error == "no_team") return std::unexpected(TeamError::noTeam());
            // Any other error text is handed on unchanged, so the caller can tell refusals apart
            // by it.
            return std::unexpected(TeamError::refused(*error));
        }
        if (auto it = answer.find("request"); it != answer.end() && it->is_object())
            if (auto request = parseRequest(*it)) return *request;
    }
    // This function is not given the HTTP status, so 200 is reported whichever status let the
    // answer through.
    return std::unexpected(TeamError::server(200));
}

std::vector<TeamRequest> parseRequests(const nlohmann::json& answer) {
    std::vector<TeamRequest> out;
    for (const nlohmann::json* entry : objectsAt(answer, "requests"))
        if (auto request = parseRequest(*entry)) out.push_back(std::move(*request));
    return out;
}

}  // namespace marivone::MarivoneTeam
