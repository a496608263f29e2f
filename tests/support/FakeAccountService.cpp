#include "support/FakeAccountService.hpp"

#include "Core/Base64.hpp"
#include "Core/Sha256.hpp"
#include "Core/Hex.hpp"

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

void FakeAccountService::serveDocument(const std::string& name) {
    http_.route("/api/appsync/" + name,
                [this, name](const FakeRequest& request, std::size_t) { return answerDocument(name, request); });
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
