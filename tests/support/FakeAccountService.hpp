#pragma once
// The account service of the tests' own, over FakeService: accounts with
// their sync tokens, account tokens that carry the claims the kit reads
// ("exp", "iat", "cid", "login_email"), and the app-sync documents
// ("/api/appsync/<name>": GET and PUT with versions, 409 on a stale
// "if_version" and as many extra 409s as a test asks for), each request in
// the server's log. Later routes go on through service().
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
        std::string payload;
        std::int64_t version = 0;
        int writes = 0;              // PUTs received, refused ones included
        nlohmann::json meta;         // the last stored "tombstones_json", parsed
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

    // Serves the document `name` of every account, starting absent.
    void serveDocument(const std::string& name);
    Document document(const std::string& email, const std::string& name) const;
    void setDocument(const std::string& email, const std::string& name, Document document);
    // The next `count` writes of the document answer 409 whatever they name.
    void giveConflicts(const std::string& email, const std::string& name, int count);

private:
    FakeReply answerDocument(const std::string& name, const FakeRequest& request);

    FakeService http_;
    mutable std::mutex lock_;
    std::map<std::string, std::string> emailBySync_;
    std::map<std::pair<std::string, std::string>, Document> documents_;
    std::map<std::pair<std::string, std::string>, int> conflicts_;
};

}  // namespace orlen::test
