#pragma once
// A loopback Dropbox for the core's tests: API routes under "/2/" that accept
// only the bearer token the token service handed out last (anything else is
// answered 401 "expired_access_token"), and "/oauth2/token", which exchanges
// the refresh token for a new access token and counts the exchanges. The
// exchange function is the one a sign-in would give the credentials: a form
// POST through the real HTTP client.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "Core/Json.hpp"
#include "DropboxCore/DropboxCredentials.hpp"
#include "DropboxCore/DropboxSession.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "support/FakeService.hpp"

namespace orlen::test {

class FakeDropbox {
public:
    static constexpr double lifetime = 14400;

    FakeDropbox() {
        service.route("/oauth2/token", [this](const FakeRequest& request, std::size_t n) {
            holdExchange();
            if (request.body.find("grant_type=refresh_token") == std::string::npos ||
                request.body.find("refresh_token=" + expectedRefresh()) == std::string::npos)
                return FakeReply::json(R"({"error":"invalid_grant"})", 400);
            std::string token = "access-" + std::to_string(n);
            {
                std::lock_guard g(lock_);
                current_ = token;
            }
            exchanges.fetch_add(1);
            return FakeReply::json(json::Value{{"access_token", token}, {"expires_in", lifetime}}.dump());
        });
    }

    ~FakeDropbox() {
        releaseExchanges();
        service.stop();
    }
    FakeDropbox(const FakeDropbox&) = delete;
    FakeDropbox& operator=(const FakeDropbox&) = delete;

    // An API route whose handler runs only for the current token.
    void api(const std::string& endpoint, FakeService::Handler handler) {
        service.route("/2/" + endpoint, [this, handler = std::move(handler)](const FakeRequest& request, std::size_t n) {
            if (request.header("authorization") != "Bearer " + currentToken())
                return FakeReply::json(R"({"error_summary":"expired_access_token/","error":{".tag":"expired_access_token"}})",
                                       401);
            return handler(request, n);
        });
    }

    void api(const std::string& endpoint, FakeReply reply) {
        api(endpoint, [reply = std::move(reply)](const FakeRequest&, std::size_t) { return reply; });
    }

    DropboxSession session() const {
        return {std::make_shared<HttpClient>(), *ServiceBase::parse(service.origin())};
    }

    // What a sign-in gives the credentials: POST the refresh token, read the answer.
    DropboxCredentials::Exchange exchange(std::shared_ptr<const Clock> clock) const {
        auto http = std::make_shared<HttpClient>();
        std::string url = service.origin() + "/oauth2/token";
        return [http, url, clock](const std::string& refresh) -> std::optional<DropboxCredentials::AccessToken> {
            HttpClient::Request request{url, {{"Content-Type", "application/x-www-form-urlencoded"}}, 30};
            auto response =
                http->post(request, HttpClient::query({{"grant_type", "refresh_token"}, {"refresh_token", refresh}}));
            auto answer = json::parse(response.body);
            if (response.status != 200 || !answer) return std::nullopt;
            auto token = json::stringMember(*answer, "access_token");
            auto expiresIn = answer->find("expires_in");
            if (!token || expiresIn == answer->end() || !expiresIn->is_number()) return std::nullopt;
            return DropboxCredentials::AccessToken{*token, clock->wall() + expiresIn->get<double>()};
        };
    }

    void setCurrentToken(std::string token) {
        std::lock_guard g(lock_);
        current_ = std::move(token);
    }
    std::string currentToken() const {
        std::lock_guard g(lock_);
        return current_;
    }
    void setExpectedRefresh(std::string refresh) {
        std::lock_guard g(lock_);
        refresh_ = std::move(refresh);
    }
    std::string expectedRefresh() const {
        std::lock_guard g(lock_);
        return refresh_;
    }

    // Releases the held exchanges when it goes out of scope.
    struct Release {
        FakeDropbox& fake;
        ~Release() { fake.releaseExchanges(); }
    };

    // Exchanges wait at the token service until released.
    void holdExchanges() {
        std::lock_guard g(lock_);
        held_ = true;
    }
    void releaseExchanges() {
        {
            std::lock_guard g(lock_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::size_t exchangesArrived() const {
        std::size_t n = 0;
        for (const auto& request : service.requests())
            if (request.path == "/oauth2/token") ++n;
        return n;
    }

    FakeService service;
    std::atomic<int> exchanges{0};

private:
    void holdExchange() {
        std::unique_lock l(lock_);
        released_.wait(l, [&] { return !held_; });
    }

    mutable std::mutex lock_;
    std::condition_variable released_;
    bool held_ = false;
    std::string current_ = "access-0";
    std::string refresh_ = "refresh-1";
};

}  // namespace orlen::test
