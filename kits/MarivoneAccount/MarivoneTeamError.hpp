#pragma once
// The one error of every organisation request of the account kit (settings
// layers, their publishing, and the requests to team administrators), and the
// organisation value its `chooseTeam` case carries. The errors hold no
// sentence: the adopting application words them.
#include <string>
#include <vector>

namespace marivone::MarivoneTeam {

// An organisation the user belongs to ("team" in every user-facing sentence).
struct TeamOrg {
    std::string id;
    std::string name;
    std::string role;

    // Exactly "owner" or "admin", letter case included.
    bool isAdmin() const { return role == "owner" || role == "admin"; }
    bool operator==(const TeamOrg&) const = default;
};

struct TeamError {
    enum class Case { server, chooseTeam, refused, notSignedIn, unauthorized, notAnAdmin, network, noTeam };

    Case kind = Case::network;
    int status = 0;              // server: the HTTP status
    std::vector<TeamOrg> orgs;   // chooseTeam: the organisations to choose from
    std::string text;            // refused: the service's refusal code

    static TeamError server(int status) { return {Case::server, status, {}, {}}; }
    static TeamError chooseTeam(std::vector<TeamOrg> orgs) { return {Case::chooseTeam, 0, std::move(orgs), {}}; }
    static TeamError refused(std::string text) { return {Case::refused, 0, {}, std::move(text)}; }
    static TeamError notSignedIn() { return {Case::notSignedIn, 0, {}, {}}; }
    static TeamError unauthorized() { return {Case::unauthorized, 0, {}, {}}; }
    static TeamError notAnAdmin() { return {Case::notAnAdmin, 0, {}, {}}; }
    static TeamError network() { return {Case::network, 0, {}, {}}; }
    static TeamError noTeam() { return {Case::noTeam, 0, {}, {}}; }

    // Equal cases with equal values (the fields a case does not use are
    // always empty).
    bool operator==(const TeamError&) const = default;
    // The case and its value, for logs and test messages ("server(404)").
    std::string describe() const;
};

}  // namespace marivone::MarivoneTeam
