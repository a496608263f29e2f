#pragma once
// The user's organisations with their applications, and the requests a
// member sends to the organisation's administrators: the values, their
// stored form (for hosts that keep them; the kit itself never does), the
// readers of the service's answers and the texts shown for a request. Pure;
// any thread.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "MarivoneAccount/MarivoneTeamError.hpp"

namespace marivone::MarivoneTeam {

struct TeamApp {
    std::string app;
    std::string organizationID;
    std::string orgName;
    bool operator==(const TeamApp&) const = default;
};

struct TeamApps {
    std::vector<TeamOrg> orgs;
    std::vector<TeamApp> apps;
    bool operator==(const TeamApps&) const = default;
};

enum class RequestKind { shortcut, install, setting, other };

struct RequestKinds {
    static constexpr RequestKind allCases[] = {RequestKind::shortcut, RequestKind::install, RequestKind::setting,
                                               RequestKind::other};
    static std::string rawValue(RequestKind kind);
    // Exact, case-sensitive; none for any other text.
    static std::optional<RequestKind> fromRawValue(std::string_view raw);
    static std::string label(RequestKind kind);
};

struct TeamRequest {
    std::string id;
    std::string organizationID;
    std::optional<std::string> app;
    // As the service sent it: not restricted to the four kinds.
    std::string kind;
    std::string body;
    std::string status;
    std::optional<std::string> adminNote;
    double createdAt = 0;
    std::optional<double> resolvedAt;

    bool isOpen() const { return status == "open"; }
    // "Done", "Declined" (with ": " and the note when there is one), else
    // "Waiting for your team admin".
    std::string statusLine() const;
    bool operator==(const TeamRequest&) const = default;
};

// Stored forms: one object per value keyed by the field names, an absent
// optional left out, a kind as its raw text. Reading requires every
// non-optional key with its type; anything else gives none.
nlohmann::json stored(const TeamOrg& org);
nlohmann::json stored(const TeamApp& app);
nlohmann::json stored(const TeamApps& apps);
nlohmann::json stored(RequestKind kind);
nlohmann::json stored(const TeamRequest& request);
std::optional<TeamOrg> storedTeamOrg(const nlohmann::json& json);
std::optional<TeamApp> storedTeamApp(const nlohmann::json& json);
std::optional<TeamApps> storedTeamApps(const nlohmann::json& json);
std::optional<RequestKind> storedRequestKind(const nlohmann::json& json);
std::optional<TeamRequest> storedTeamRequest(const nlohmann::json& json);

// The service's wire form. Entries of the wrong shape are skipped; missing
// lists are empty.
TeamApps parseTeamApps(const nlohmann::json& answer);
// The organisation objects of a list ("orgs" of an answer), entries without
// a text "id" skipped.
std::vector<TeamOrg> parseOrgs(const nlohmann::json* list);
// None when "id" is missing or no text.
std::optional<TeamRequest> parseRequest(const nlohmann::json& object);
// An answer to a request sent: a text "error" first ("choose_team",
// "no_team", else refused), then the recorded "request"; server(200) when
// it holds neither.
std::expected<TeamRequest, TeamError> requestAnswer(const nlohmann::json& answer);
// The "requests" of an answer, those without an id dropped.
std::vector<TeamRequest> parseRequests(const nlohmann::json& answer);

}  // namespace marivone::MarivoneTeam
