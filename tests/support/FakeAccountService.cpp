#include "support/FakeAccountService.hpp"

#include "Core/Base64.hpp"
#include "Core/Sha256.hpp"
#include "Core/Hex.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen::test {

void FakeAccountService::addAccount(const std::string& email, const std::string& syncToken) {
    std::lock_guard g(lock_);
    emailBySync_[syncToken] = email;
}

std::string FakeAccountService::token(const nlohmann::json& claims) {
    std::string payload = claims.dump();
    return Base64::encodeURL(asBytes(payload)) + ".c2lnbmF0dXJl";
}

std::string FakeAccountService::tokenFor(const std::string& email, double exp, double iat) const {
    // The account's id: the same for every token of the account.
    std::string cid = "acct_" + Hex::encode(ByteView(Sha256::of(email).data(), 8));
    return token({{"exp", exp}, {"iat", iat}, {"cid", cid}, {"login_email", email}});
}

void FakeAccountService::serveSignIn(const std::string& email, double now) {
    {
        std::lock_guard g(lock_);
        signIn_ = SignIn{email, now};
    }
    http_.route("/native/authorize", [this](const FakeRequest& request, std::size_t) { return answerAuthorize(request); });
    http_.route("/native/token", [this](const FakeRequest& request, std::size_t) { return answerToken(request); });
}

FakeReply FakeAccountService::answerAuthorize(const FakeRequest& request) {
    auto callback = request.param("callback"), state = request.param("state");
    auto challenge = request.param("code_challenge");
    if (!callback || !state || !challenge || request.param("code_challenge_method") != "S256")
        return FakeReply::json(R"({"error":"a sign-in request needs callback, state and an S256 challenge"})", 400);
    std::lock_guard g(lock_);
    std::string code = "code-" + std::to_string(++codes_);
    challengeByCode_[code] = *challenge;
    returnLinks_.push_back(*callback + "?" + HttpClient::query({{"state", *state}, {"code", code}}));
    return FakeReply::withStatus(302, {{"Location", returnLinks_.back()}});
}

std::vector<std::string> FakeAccountService::returnLinks() const {
    std::lock_guard g(lock_);
    return returnLinks_;
}

FakeReply FakeAccountService::answerToken(const FakeRequest& request) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("code") || !body["code"].is_string())
        return FakeReply::json(R"({"error":"no code"})", 400);
    std::lock_guard g(lock_);
    auto bound = challengeByCode_.find(body["code"].get<std::string>());
    if (bound == challengeByCode_.end() || !signIn_)
        return FakeReply::json(nlohmann::json{{"error", unknownCode}}.dump(), 400);
    std::string verifier = body.value("code_verifier", std::string());
    auto digest = Sha256::of(verifier);
    if (Base64::encodeURL(ByteView(digest.data(), digest.size())) != bound->second)
        return FakeReply::json(nlohmann::json{{"error", verifierMismatch}}.dump(), 400);
    challengeByCode_.erase(bound);
    std::string sync;
    for (const auto& [token, email] : emailBySync_)
        if (email == signIn_->email) sync = token;
    std::string account = tokenFor(signIn_->email, signIn_->now + 3600, signIn_->now);
    return FakeReply::json(
        nlohmann::json{{"account_token", account}, {"email", signIn_->email}, {"sync_token", sync}}.dump());
}

void FakeAccountService::serveDocument(const std::string& name) {
    http_.route("/api/appsync/" + name,
                [this, name](const FakeRequest& request, std::size_t) { return answerDocument(name, request); });
    http_.route("/api/appsync/" + name + "/household", [this, name](const FakeRequest& request, std::size_t) {
        std::lock_guard g(lock_);
        auto bearer = request.header("authorization").value_or("");
        auto account = bearer.starts_with("Bearer ") ? emailBySync_.find(bearer.substr(7)) : emailBySync_.end();
        if (account == emailBySync_.end()) return FakeReply::withStatus(401);
        if (request.method != "GET") return FakeReply::withStatus(405);
        auto held = households_.find({account->second, name});
        return FakeReply::json(held == households_.end() ? std::string(R"({"exists":false})") : held->second.dump());
    });
}

void FakeAccountService::setHousehold(const std::string& email, const std::string& name, nlohmann::json reply) {
    std::lock_guard g(lock_);
    households_[{email, name}] = std::move(reply);
}

FakeAccountService::Document FakeAccountService::document(const std::string& email, const std::string& name) const {
    std::lock_guard g(lock_);
    auto it = documents_.find({email, name});
    return it == documents_.end() ? Document{} : it->second;
}

void FakeAccountService::setDocument(const std::string& email, const std::string& name, Document document) {
    std::lock_guard g(lock_);
    documents_[{email, name}] = std::move(document);
}

void FakeAccountService::giveConflicts(const std::string& email, const std::string& name, int count) {
    std::lock_guard g(lock_);
    conflicts_[{email, name}] = count;
}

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
    ++doc.writes;
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("payload_json")) return FakeReply::withStatus(400);
    if (int& conflicts = conflicts_[{account->second, name}]; conflicts > 0) {
        --conflicts;
        return FakeReply::withStatus(409);
    }
    if (body.contains("if_version") && body["if_version"] != doc.version) return FakeReply::withStatus(409);
    auto payload = Base64::decode(body["payload_json"].get<std::string>());
    if (!payload) return FakeReply::withStatus(400);
    doc.payload.assign(payload->begin(), payload->end());
    doc.meta = nlohmann::json::parse(body.value("tombstones_json", std::string("null")), nullptr, false);
    doc.exists = true;
    ++doc.version;
    return FakeReply::json(nlohmann::json{{"version", doc.version}}.dump());
}

}  // namespace orlen::test
