/*
 * Plays the account server for tests: it registers handlers on an HTTP fake and answers sign-in,
 * document sync, and organisation settings and team requests from maps in memory. The test fills
 * those maps through the add, set and serve methods and reads the outcome back through document,
 * published, optedOut and returnLinks. Requests other than the two sign-in steps are tied to an
 * account by a bearer sync token, so addAccount has to come before them. Both the test's calls and
 * the handlers take lock_ around the shared maps. The handlers capture this, so the object must
 * outlive their use.
 */
#include "support/FakeAccountService.hpp"

#include "Core/Base64.hpp"
#include "Core/Sha256.hpp"
#include "Core/Hex.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen::test {

// The map runs from token to email, so one account may hold several sync tokens, while adding a
// known token again moves it to the new email.
void FakeAccountService::addAccount(const std::string& email, const std::string& syncToken) {
    std::lock_guard g(lock_);
    emailBySync_[syncToken] = email;
}

// The result is the encoded claims, a dot and a fixed ending. The ending does not depend on the
// claims, so a reader can decode them but has nothing to verify.
std::string FakeAccountService::token(const nlohmann::json& claims) {
    std::string payload = claims.dump();
    return Base64::encodeURL(asBytes(payload)) + ".c2lnbmF0dXJl";
}

// Only the first 8 bytes of the email's hash go into the id, which gives "acct_" and 16 hex
// digits. Times stay out of the hash, so a renewed token keeps its cid.
std::string FakeAccountService::tokenFor(const std::string& email, double exp, double iat) const {
    // The account's id: the same for every token of the account.
    std::string cid = "acct_" + Hex::encode(ByteView(Sha256::of(email).data(), 8));
    return token({{"exp", exp}, {"iat", iat}, {"cid", cid}, {"login_email", email}});
}

void FakeAccountService::serveSignIn(const std::string& email, double now) {
    {
        // The inner block releases lock_ before the routes are registered, so http_ is never
        // called with it held here.
        std::lock_guard g(lock_);
        signIn_ = SignIn{email, now};
    }
    http_.route("/native/authorize", [this](const FakeRequest& request, std::size_t) { return answerAuthorize(request); });
    http_.route("/native/token", [this](const FakeRequest& request, std::size_t) { return answerToken(request); });
}

// First half of the sign-in: keeps the challenge under a fresh code and redirects to the callback
// with state and code. The state goes back as it came, so the client can match the answer to its
// request. A missing code_challenge_method is refused like a wrong one.
FakeReply FakeAccountService::answerAuthorize(const FakeRequest& request) {
    auto callback = request.param("callback"), state = request.param("state");
    auto challenge = request.param("code_challenge");
    if (!callback || !state || !challenge || request.param("code_challenge_method") != "S256")
        return FakeReply::json(R"({"error":"a sign-in request needs callback, state and an S256 challenge"})", 400);
    std::lock_guard g(lock_);
    // The counter rises before use, so two sign-ins under way at once hold different codes and
    // neither overwrites the other's challenge.
    std::string code = "code-" + std::to_string(++codes_);
    challengeByCode_[code] = *challenge;
    returnLinks_.push_back(*callback + "?" + HttpClient::query({{"state", *state}, {"code", code}}));
    return FakeReply::withStatus(302, {{"Location", returnLinks_.back()}});
}

std::vector<std::string> FakeAccountService::returnLinks() const {
    std::lock_guard g(lock_);
    return returnLinks_;
}

// Second half of the sign-in: trades a code from answerAuthorize for tokens. The account is the
// one serveSignIn named last, read at this moment and not when the code was given out.
FakeReply FakeAccountService::answerToken(const FakeRequest& request) {
    // With exceptions off, a body that is not JSON parses to a discarded value; is_object() is
    // false for it, so it gets the 400 below.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("code") || !body["code"].is_string())
        return FakeReply::json(R"({"error":"no code"})", 400);
    std::lock_guard g(lock_);
    auto bound = challengeByCode_.find(body["code"].get<std::string>());
    if (bound == challengeByCode_.end() || !signIn_)
        return FakeReply::json(nlohmann::json{{"error", unknownCode}}.dump(), 400);
    std::string verifier = body.value("code_verifier", std::string());
    // The verifier proves itself by hashing to the challenge: SHA-256, then URL-style Base64,
    // compared as text. A missing verifier is hashed as an empty string.
    auto digest = Sha256::of(verifier);
    if (Base64::encodeURL(ByteView(digest.data(), digest.size())) != bound->second)
        return FakeReply::json(nlohmann::json{{"error", verifierMismatch}}.dump(), 400);
    // A code is spent only once its verifier has matched. After a mismatch it can still be
    // exchanged, but a second exchange after a success finds no code.
    challengeByCode_.erase(bound);
    // Stays empty when the signed-in email was never added as an account. With several tokens for
    // it, the last one the loop meets is sent.
    std::string sync;
    for (const auto& [token, email] : emailBySync_)
        if (email == signIn_->email) sync = token;
    // The token lasts 3600 seconds from the given time: a now of 1000 gives iat 1000 and exp 4600.
    std::string account = tokenFor(signIn_->email, signIn_->now + 3600, signIn_->now);
    return FakeReply::json(
        nlohmann::json{{"account_token", account}, {"email", signIn_->email}, {"sync_token", sync}}.dump());
}

void FakeAccountService::serveDocument(const std::string& name) {
    http_.route("/api/appsync/" + name,
                [this, name](const FakeRequest& request, std::size_t) { return answerDocument(name, request); });
    http_.route("/api/appsync/" + name + "/household", [this, name](const FakeRequest& request, std::size_t) {
        std::lock_guard g(lock_);
        // "Bearer " is 7 characters long, so substr(7) leaves the bare token. A missing header
        // becomes an empty string and ends in the 401.
        auto bearer = request.header("authorization").value_or("");
        auto account = bearer.starts_with("Bearer ") ? emailBySync_.find(bearer.substr(7)) : emailBySync_.end();
        if (account == emailBySync_.end()) return FakeReply::withStatus(401);
        if (request.method != "GET") return FakeReply::withStatus(405);
        auto held = households_.find({account->second, name});
        return FakeReply::json(held == households_.end() ? std::string(R"({"exists":false})") : held->second.dump());
    });
}

// The reply is sent to the client just as given here. Until one is set, the household route
// answers that nothing exists.
void FakeAccountService::setHousehold(const std::string& email, const std::string& name, nlohmann::json reply) {
    std::lock_guard g(lock_);
    households_[{email, name}] = std::move(reply);
}

// Returns a copy, and a default Document for an unknown pair without creating an entry.
FakeAccountService::Document FakeAccountService::document(const std::string& email, const std::string& name) const {
    std::lock_guard g(lock_);
    auto it = documents_.find({email, name});
    return it == documents_.end() ? Document{} : it->second;
}

// Replaces the whole record, the version and the count of writes included.
void FakeAccountService::setDocument(const std::string& email, const std::string& name, Document document) {
    std::lock_guard g(lock_);
    documents_[{email, name}] = std::move(document);
}

// Sets the number of writes still to be refused; it does not add to what is left from an earlier
// call.
void FakeAccountService::giveConflicts(const std::string& email, const std::string& name, int count) {
    std::lock_guard g(lock_);
    conflicts_[{email, name}] = count;
}

// Holds one document per account and name until the next PUT, as if another device had written
// just ahead of it. A second call before that PUT replaces the first.
void FakeAccountService::landBeforeNextWrite(const std::string& email, const std::string& name, Document document) {
    std::lock_guard g(lock_);
    landings_[{email, name}] = std::move(document);
}

// Serves one document of the token's account. A PUT passes its checks in a fixed order: pending
// landing, body, forced conflicts, version, payload encoding. Only after the last one does the
// document take the new content.
FakeReply FakeAccountService::answerDocument(const std::string& name, const FakeRequest& request) {
    std::lock_guard g(lock_);
    auto bearer = request.header("authorization").value_or("");
    auto account = bearer.starts_with("Bearer ") ? emailBySync_.find(bearer.substr(7)) : emailBySync_.end();
    if (account == emailBySync_.end()) return FakeReply::withStatus(401);
    Document& doc = documents_[{account->second, name}];
    if (request.method == "GET") {
        nlohmann::json reply = {{"exists", doc.exists}, {"version", doc.version}};
        if (doc.exists) reply["payload_json"] = Base64::encode(asBytes(doc.payload));
        if (doc.sharingGeneration) reply["sharing_generation"] = *doc.sharingGeneration;
        return FakeReply::json(reply.dump());
    }
    if (request.method != "PUT") return FakeReply::withStatus(405);
    // The landed document takes the next version and keeps the write count, whatever the test put
    // in those fields. At version 4 it lands as 5, so a PUT sent with if_version 4 then meets the
    // 409 below.
    if (auto landing = landings_.find({account->second, name}); landing != landings_.end()) {
        const std::int64_t version = doc.version + 1;
        const int writes = doc.writes;
        doc = std::move(landing->second);
        doc.exists = true;
        doc.version = version;
        doc.writes = writes;
        landings_.erase(landing);
    }
    // Counted before the body is looked at, so refused PUTs count as well; those stopped by 401 or
    // 405 do not.
    ++doc.writes;
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("payload_json")) return FakeReply::withStatus(400);
    // A forced conflict comes before the version check, so even a PUT with the right version is
    // refused. With a count of 2, two well-formed PUTs get 409 and the third goes on.
    if (int& conflicts = conflicts_[{account->second, name}]; conflicts > 0) {
        --conflicts;
        return FakeReply::withStatus(409);
    }
    // A PUT without if_version writes over whatever version is held.
    if (body.contains("if_version") && body["if_version"] != doc.version) return FakeReply::withStatus(409);
    auto payload = Base64::decode(body["payload_json"].get<std::string>());
    if (!payload) return FakeReply::withStatus(400);
    doc.payload.assign(payload->begin(), payload->end());
    // tombstones_json is a string that itself holds JSON. When absent it becomes null, so the meta
    // of an earlier write does not linger.
    doc.meta = nlohmann::json::parse(body.value("tombstones_json", std::string("null")), nullptr, false);
    doc.exists = true;
    ++doc.version;
    return FakeReply::json(nlohmann::json{{"version", doc.version}}.dump());
}

// Organisation settings and teams.

void FakeAccountService::addMembership(const std::string& email, Membership membership) {
    // Order matters: answerSettings sends the layer of the first membership that has one. The same
    // organisation added twice counts as two.
    std::lock_guard g(lock_);
    memberships_[email].push_back(std::move(membership));
}

void FakeAccountService::serveTeam(const std::string& app, const std::vector<std::string>& orgs) {
    // Paths carry the encoded names, while the handlers capture the plain ones, which are the keys
    // of the maps.
    const std::string a = HttpClient::percentEncode(app);
    http_.route("/api/settings/" + a, [this, app](const FakeRequest& r, std::size_t) { return answerSettings(app, r); });
    http_.route("/api/settings/" + a + "/org-optout", [this, app](const FakeRequest& r, std::size_t) {
        std::lock_guard g(lock_);
        auto account = accountOf(r);
        if (!account) return FakeReply::withStatus(401);
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        // A wrong method shares the 400 of a bad body here, unlike the 405 of the other routes.
        if (r.method != "POST" || !body.is_object() || !body.contains("optout") || !body["optout"].is_boolean())
            return FakeReply::json(R"({"error":"optout must be a boolean"})", 400);
        optOuts_[{*account, app}] = body["optout"].get<bool>();
        return FakeReply::json(R"({"ok":true})");
    });
    // Only the organisations listed here get store and publish routes; a membership alone does not
    // add them.
    for (const std::string& org : orgs) {
        const std::string base = "/api/org/" + HttpClient::percentEncode(org) + "/settings/" + a;
        http_.route(base, [this, org, app](const FakeRequest& r, std::size_t) { return answerStore(org, app, r); });
        http_.route(base + "/publish",
                    [this, org, app](const FakeRequest& r, std::size_t) { return answerPublish(org, app, r); });
    }
    http_.route("/api/team/" + a + "/apps", [this, app](const FakeRequest& r, std::size_t) { return answerTeamApps(app, r); });
    http_.route("/api/team/" + a + "/requests",
                [this, app](const FakeRequest& r, std::size_t) { return answerRequests(app, r); });
}

std::optional<FakeAccountService::Published> FakeAccountService::published(const std::string& org,
                                                                           const std::string& app) const {
    std::lock_guard g(lock_);
    auto it = published_.find({org, app});
    if (it == published_.end()) return std::nullopt;
    return it->second;
}

bool FakeAccountService::optedOut(const std::string& email, const std::string& app) const {
    std::lock_guard g(lock_);
    auto it = optOuts_.find({email, app});
    return it != optOuts_.end() && it->second;
}

// Takes no lock itself, so callers must already hold lock_.
std::optional<std::string> FakeAccountService::accountOf(const FakeRequest& request) const {
    auto bearer = request.header("authorization").value_or("");
    if (!bearer.starts_with("Bearer ")) return std::nullopt;
    auto it = emailBySync_.find(bearer.substr(7));
    if (it == emailBySync_.end()) return std::nullopt;
    return it->second;
}

FakeReply FakeAccountService::answerSettings(const std::string& app, const FakeRequest& request) {
    std::lock_guard g(lock_);
    auto account = accountOf(request);
    if (!account) return FakeReply::withStatus(401);
    if (request.method != "GET") return FakeReply::withStatus(405);
    std::vector<std::pair<std::string, Published>> layers;
    // Collects published layers only; a stored draft stays out of the reply until it is published.
    for (const auto& member : memberships_[*account])
        if (auto it = published_.find({member.org, app}); it != published_.end())
            layers.emplace_back(member.org, it->second);
    nlohmann::json reply = nlohmann::json::object();
    // An opt-out outranks the number of layers. Without it, one layer gives "sole-membership", two
    // give "ambiguous" and zero "none".
    if (optOuts_[{*account, app}]) reply["org_reason"] = "optout";
    else if (layers.size() == 1) reply["org_reason"] = "sole-membership";
    else if (layers.size() > 1) reply["org_reason"] = "ambiguous";
    else reply["org_reason"] = "none";
    // The first layer is sent whatever the reason, so an opted-out account receives it too and
    // org_reason alone tells the cases apart.
    if (!layers.empty()) {
        const auto& [org, layer] = layers.front();
        reply["org"] = {{"organization_id", org},
                        {"revision", layer.revision},
                        {"schema_version", layer.schemaVersion},
                        {"blob", layer.blob},
                        {"published_at", 1'800'000'000.5}};
    }
    return FakeReply::json(reply.dump());
}

namespace {

bool administers(const std::vector<FakeAccountService::Membership>& memberships, const std::string& org) {
    for (const auto& member : memberships)
        if (member.org == org && (member.role == "owner" || member.role == "admin")) return true;
    return false;
}

}  // namespace

FakeReply FakeAccountService::answerStore(const std::string& org, const std::string& app, const FakeRequest& request) {
    std::lock_guard g(lock_);
    auto account = accountOf(request);
    if (!account) return FakeReply::withStatus(401);
    if (request.method != "PUT") return FakeReply::withStatus(405);
    if (!administers(memberships_[*account], org)) return FakeReply::json(R"({"error":"not_admin"})", 403);
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("blob") || !body["blob"].is_string() || !body.contains("schema_version") ||
        !body["schema_version"].is_number_integer())
        return FakeReply::json(R"({"error":"blob and schema_version"})", 400);
    // Writes the draft only. The published layer and its revision stay as they are until
    // answerPublish copies the draft over.
    Published& layer = stored_[{org, app}];
    layer.blob = body["blob"].get<std::string>();
    layer.schemaVersion = body["schema_version"].get<std::int64_t>();
    return FakeReply::json(R"({"ok":true})");
}

FakeReply FakeAccountService::answerPublish(const std::string& org, const std::string& app,
                                            const FakeRequest& request) {
    std::lock_guard g(lock_);
    auto account = accountOf(request);
    if (!account) return FakeReply::withStatus(401);
    if (request.method != "POST") return FakeReply::withStatus(405);
    if (!administers(memberships_[*account], org)) return FakeReply::json(R"({"error":"not_admin"})", 403);
    auto draft = stored_.find({org, app});
    if (draft == stored_.end()) return FakeReply::json(R"({"error":"nothing_stored"})", 409);
    Published layer = draft->second;
    auto before = published_.find({org, app});
    // The draft's own revision is overwritten: 1 for the first publish, then one more than the
    // last. The draft stays stored, so publishing again without a new PUT raises the revision over
    // the same content.
    layer.revision = before == published_.end() ? 1 : before->second.revision + 1;
    published_[{org, app}] = layer;
    return FakeReply::json(nlohmann::json{{"revision", layer.revision}}.dump());
}

FakeReply FakeAccountService::answerTeamApps(const std::string& app, const FakeRequest& request) {
    std::lock_guard g(lock_);
    auto account = accountOf(request);
    if (!account) return FakeReply::withStatus(401);
    nlohmann::json orgs = nlohmann::json::array(), apps = nlohmann::json::array();
    for (const auto& member : memberships_[*account]) {
        nlohmann::json org = {{"id", member.org}, {"name", member.name}};
        // A membership without a role leaves the key out of the reply instead of sending an empty
        // string.
        if (!member.role.empty()) org["role"] = member.role;
        orgs.push_back(org);
        apps.push_back({{"app", app}, {"organization_id", member.org}, {"org_name", member.name}});
    }
    return FakeReply::json(nlohmann::json{{"orgs", orgs}, {"apps", apps}}.dump());
}

FakeReply FakeAccountService::answerRequests(const std::string& app, const FakeRequest& request) {
    std::lock_guard g(lock_);
    auto account = accountOf(request);
    if (!account) return FakeReply::withStatus(401);
    if (request.method == "GET")
        return FakeReply::json(nlohmann::json{{"requests", teamRequests_[*account]}}.dump());
    if (request.method != "POST") return FakeReply::withStatus(405);
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return FakeReply::json(R"({"error":"bad_request"})", 400);
    const auto& memberships = memberships_[*account];
    if (memberships.empty()) return FakeReply::json(R"({"error":"no_team"})", 404);
    // Stays empty unless the team is certain: an org_id must match a membership, and leaving it
    // out works only with a single one. A foreign org_id, or two teams and no org_id, leads to the
    // choose_team reply with the list to pick from.
    std::string org;
    if (auto named = body.find("org_id"); named != body.end() && named->is_string()) {
        for (const auto& member : memberships)
            if (member.org == named->get<std::string>()) org = member.org;
    } else if (memberships.size() == 1) {
        org = memberships.front().org;
    }
    if (org.empty()) {
        nlohmann::json orgs = nlohmann::json::array();
        for (const auto& member : memberships) orgs.push_back({{"id", member.org}, {"name", member.name}});
        return FakeReply::json(nlohmann::json{{"error", "choose_team"}, {"orgs", orgs}}.dump(), 400);
    }
    // Braced initialisers run left to right, so the id is raised before created_at reads it:
    // request 3 gets "req-3" and 1800000003, and later requests have later times.
    nlohmann::json recorded = {{"id", "req-" + std::to_string(++requestIds_)},
                               {"organization_id", org},
                               {"app", body.value("about_app", app)},
                               {"kind", body.value("kind", std::string("other"))},
                               {"body", body.value("body", std::string())},
                               {"status", "open"},
                               {"created_at", 1'800'000'000 + requestIds_}};
    teamRequests_[*account].push_back(recorded);
    return FakeReply::json(nlohmann::json{{"request", recorded}}.dump());
}

}  // namespace orlen::test
