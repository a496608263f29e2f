#pragma once
// What the sign-in, renewal and your-data tests share: an opener that
// records what it was asked to open, a sign-in answer recorder, and a kit
// over the fake account service (over TLS when asked) signing in as one
// account.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KitFixture.hpp"
#include "MarivoneAccount/MarivoneOpener.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::accounttest {

// Opens nothing: keeps every address and answers `works`.
struct RecordingOpener final : marivone::MarivoneOpener {
    std::vector<std::string> opened;
    bool works = true;
    bool openInBrowser(const std::string& url) override {
        opened.push_back(url);
        return works;
    }
};

// A sign-in's hold on an opener the test keeps itself.
inline std::shared_ptr<marivone::MarivoneOpener> held(marivone::MarivoneOpener& opener) {
    return std::shared_ptr<marivone::MarivoneOpener>(std::shared_ptr<void>(), &opener);
}

// The answers a sign-in completion got, and whether it ran on the main thread.
struct SignInAnswer {
    int calls = 0;
    bool onMain = true;
    std::optional<std::string> token, error;
    marivone::SignInCompletion completion() {
        return [this](std::optional<std::string> t, std::optional<std::string> e) {
            ++calls;
            onMain = onMain && MainQueue::isMainThread();
            token = std::move(t);
            error = std::move(e);
        };
    }
    bool wait() {
        return test::waitFor([this] { return calls > 0; });
    }
};

// Lets every job already on the main loop run.
inline void drainMain() { EXPECT_TRUE(test::drainPosted()); }

constexpr const char* kEmail = "ana@example.com";

// Ends the browser sign-in `opener` was last sent to, as the browser would:
// the service's page answers with its return link, which the kit takes.
inline void finishBrowserSignIn(test::FakeAccountService& service, const RecordingOpener& opener,
                                marivone::MarivonePro& kit) {
    HttpClient fetcher;
    HttpClient::Request visit;
    visit.url = opener.opened.back();
    visit.followRedirects = false;
    ASSERT_EQ(fetcher.get(visit).status, 302);
    kit.signIns().handleBrowserCallback(service.returnLinks().back());
}

struct SignInRig {
    explicit SignInRig(const test::TestCA* ca = nullptr, KeychainItems* items = nullptr)
        : service(ca),
          parts(true, items, service.origin(),
                ca ? std::optional<std::filesystem::path>(ca->certificate()) : std::nullopt),
          fetcher(HttpClient::Options{.extraCAFile = ca ? std::optional<std::filesystem::path>(ca->certificate())
                                                        : std::nullopt}) {
        service.addAccount(kEmail, "sync-ana");
        service.serveSignIn(kEmail, kNow);
        parts.kit.configure("orlen-player", "orlen");
        parts.kit.signIns().setBrowserReturnWired(true);
    }

    // Starts a sign-in on the browser road and answers the page it opened.
    std::string start(SignInAnswer& answer) {
        size_t before = opener.opened.size();
        parts.kit.signIns().signIn(held(opener), std::nullopt, answer.completion());
        EXPECT_EQ(opener.opened.size(), before + 1) << "the browser was not opened";
        return opener.opened.empty() ? std::string() : opener.opened.back();
    }
    // What a browser that does not follow redirects gets from the page: the
    // return link the service sends back.
    std::string visit(const std::string& page) {
        HttpClient::Request request;
        request.url = page;
        request.followRedirects = false;
        auto response = fetcher.get(request);
        EXPECT_EQ(response.status, 302) << response.body << response.error.value_or("");
        auto links = service.returnLinks();
        return links.empty() ? std::string() : links.back();
    }

    test::FakeAccountService service;
    KitParts parts;
    HttpClient fetcher;
    RecordingOpener opener;
};

}  // namespace orlen::accounttest
