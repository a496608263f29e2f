#pragma once
// The account service of the tests' own, over FakeService: accounts with
// their sync tokens, account tokens that carry the claims the kit reads
// ("exp", "iat", "cid", "login_email"), and the app-sync documents
// ("/api/appsync/<name>": GET and PUT with versions, 409 on a stale
// "if_version" and as many extra 409s as a test asks for), the sign-in pages
// ("/native/authorize" and "/native/token" with PKCE), each request in the
// server's log. Organisation settings and teams (serveTeam): each app's
// published layer with the user's opt-out, the administrators' store and
// publish steps, the user's teams with their apps, and the requests to
// administrators. Later routes go on through service().
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/FakeService.hpp"

namespace orlen::test {

class FakeAccountService {
public:
    struct Document {
        bool exists = false;
        std::string payload{};
        std::int64_t version = 0;
        int writes = 0;              // PUTs received, refused ones included
        nlohmann::json meta{};       // the last stored "tombstones_json", parsed
        // Sent as "sharing_generation" with every read when set.
        std::optional<std::int64_t> sharingGeneration{};
    };

    explicit FakeAccountService(const TestCA* ca = nullptr) : http_(ca) {}

    FakeService& service() { return http_; }
    std::string origin() const { return http_.origin(); }
    std::vector<FakeRequest> requests() const { return http_.requests(); }

    // An account and the sync token that reaches its documents.
    void addAccount(const std::string& email, const std::string& syncToken);

    // A token of the service's form: the claims as unpadded base64url JSON,
    // a ".", then a signature the kit never checks.
    static std::string token(const nlohmann::json& claims);
    // A token for `email` that expires at `exp` (seconds since 1970), issued
    // at `iat`, with the account's "cid" and the address as "login_email".
    std::string tokenFor(const std::string& email, double exp, double iat) const;

    // The sign-in pages, signing in as `email` (an account added before)
    // with tokens issued at `now` for an hour. "/native/authorize" answers
    // 302 to its "callback" with its "state" and a fresh code bound to its
    // "code_challenge"; "/native/token" trades a code once for
    // {"account_token", "email", "sync_token"} when base64url(SHA-256 of the
    // "code_verifier") is that challenge, else 400 with an "error" sentence.
    void serveSignIn(const std::string& email, double now);
    static constexpr const char* verifierMismatch = "invalid_grant: the code verifier does not match";
    static constexpr const char* unknownCode = "invalid_grant: unknown or used code";
    // The return links "/native/authorize" sent back, oldest first.
    std::vector<std::string> returnLinks() const;

    // Serves the document `name` of every account, starting absent, and
    // "<name>/household" (the lists shared with the account: {"exists":
    // false} until a test sets one).
    void serveDocument(const std::string& name);
    void setHousehold(const std::string& email, const std::string& name, nlohmann::json reply);
    Document document(const std::string& email, const std::string& name) const;
    void setDocument(const std::string& email, const std::string& name, Document document);
    // The next `count` writes of the document answer 409 whatever they name.
    void giveConflicts(const std::string& email, const std::string& name, int count);
    // Another device's write of `document` lands just before the next write
    // of the document arrives (its version one past the stored one), so that
    // write, naming the version it read, answers 409 as a real race would.
    void landBeforeNextWrite(const std::string& email, const std::string& name, Document document);

    // Organisation settings and teams for one application and the
    // organisations named (each variable sent as one encoded segment, as
    // the kit sends it). Every route answers 401 to an unknown sync token.
    //   GET  /api/settings/<app>: {"org_reason", "org"}: "optout" when the
    //        account opted out, "sole-membership" with the layer for a member
    //        of one organisation that published one, "ambiguous" for two,
    //        "none" otherwise.
    //   POST /api/settings/<app>/org-optout {"optout": bool}
    //   PUT  /api/org/<org>/settings/<app> {"blob", "schema_version"}: 403
    //        unless the account is the organisation's "owner" or "admin".
    //   POST /api/org/<org>/settings/<app>/publish: {"revision": n}, the
    //        stored layer published with the next revision; 409 with none.
    //   GET  /api/team/<app>/apps: the account's organisations, each having
    //        <app>.
    //   POST /api/team/<app>/requests: 404 "no_team", 400 "choose_team"
    //        without a known "org_id" for a member of several, else 200 with
    //        the recorded request; GET lists the account's requests.
    struct Membership {
        std::string org;
        std::string name;
        std::string role;  // empty: sent without one
    };
    void addMembership(const std::string& email, Membership membership);
    void serveTeam(const std::string& app, const std::vector<std::string>& orgs);
    struct Published {
        std::int64_t revision = 0;
        std::string blob;
        std::int64_t schemaVersion = 1;
    };
    std::optional<Published> published(const std::string& org, const std::string& app) const;
    bool optedOut(const std::string& email, const std::string& app) const;

private:
    std::optional<std::string> accountOf(const FakeRequest& request) const;  // under lock_
    FakeReply answerSettings(const std::string& app, const FakeRequest& request);
    FakeReply answerStore(const std::string& org, const std::string& app, const FakeRequest& request);
    FakeReply answerPublish(const std::string& org, const std::string& app, const FakeRequest& request);
    FakeReply answerTeamApps(const std::string& app, const FakeRequest& request);
    FakeReply answerRequests(const std::string& app, const FakeRequest& request);
    FakeReply answerDocument(const std::string& name, const FakeRequest& request);
    FakeReply answerAuthorize(const FakeRequest& request);
    FakeReply answerToken(const FakeRequest& request);

    FakeService http_;
    mutable std::mutex lock_;
    std::map<std::string, std::string> emailBySync_;
    std::map<std::pair<std::string, std::string>, Document> documents_;
    std::map<std::pair<std::string, std::string>, int> conflicts_;
    std::map<std::pair<std::string, std::string>, Document> landings_;
    std::map<std::pair<std::string, std::string>, nlohmann::json> households_;
    struct SignIn {
        std::string email;
        double now = 0;
    };
    std::optional<SignIn> signIn_;
    std::map<std::string, std::string> challengeByCode_;
    std::vector<std::string> returnLinks_;
    int codes_ = 0;
    std::map<std::string, std::vector<Membership>> memberships_;
    std::map<std::pair<std::string, std::string>, Published> stored_, published_;
    std::map<std::pair<std::string, std::string>, bool> optOuts_;
    std::map<std::string, std::vector<nlohmann::json>> teamRequests_;
    int requestIds_ = 0;
};

}  // namespace orlen::test
