// The browser sign-in that comes back to a listener on 127.0.0.1, driven
// through the kit against the tests' own service: the preflight, the opening
// of the browser, the code's exchange and store, the page the tab gets, the
// fall-back, and a newer sign-in ending an older one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "MarivoneAccount/MarivoneLink.hpp"
#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"
#include "SignInFixture.hpp"
#include "support/LoopWaits.hpp"
#include "support/SilentListener.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivoneLink;
using marivone::MarivoneSignIns;

std::string param(const std::string& url, std::string_view name) {
    auto link = MarivoneLink::parse(url);
    if (!link || !link->first(name) || !link->first(name)->value) return {};
    return *link->first(name)->value;
}

int authorizeRequests(const test::FakeAccountService& service) {
    int n = 0;
    for (const auto& r : service.requests())
        if (r.path == "/native/authorize") ++n;
    return n;
}

// Whether something accepts connections on the return address's port.
bool listening(const std::string& returnAddress) {
    const auto parts = HttpClient::urlParts(returnAddress);
    if (!parts || !parts->port) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(*parts->port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A browser's GET of the listener, answered while the main loop runs (the
// page waits for the exchange, which answers on the main loop).
HttpClient::Response browse(const std::string& url) {
    auto pending = std::async(std::launch::async, [url] {
        HttpClient http;
        HttpClient::Request request;
        request.url = url;
        request.direct = true;
        request.totalLimit = 30;
        return http.get(request);
    });
    EXPECT_TRUE(MainQueue::runUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 40));
    return pending.get();
}

struct LoopbackRig : SignInRig {
    LoopbackRig() { parts.kit.signIns().setLoopbackReturn(true); }
    // Starts a sign-in and waits until the browser is asked to open a page.
    std::string begin(SignInAnswer& answer) {
        const std::size_t before = opener.opened.size();
        parts.kit.signIns().signIn(held(opener), std::nullopt, answer.completion());
        EXPECT_TRUE(MainQueue::runUntil([&] { return opener.opened.size() > before; }, 30))
            << "the browser was never opened";
        return opener.opened.size() > before ? opener.opened.back() : std::string();
    }
};

TEST(LoopbackSignIn, TheCodeComesBackToTheListenerAndIsStoredAndOnePreflightIsEnough) {
    LoopbackRig rig;
    SignInAnswer first;
    const std::string page = rig.begin(first);
    const std::string callback = param(page, "callback");
    EXPECT_TRUE(callback.starts_with("http://127.0.0.1:") && callback.ends_with("/marivone-auth")) << callback;
    EXPECT_EQ(param(page, "app"), "orlen-player");
    EXPECT_EQ(param(page, "code_challenge_method"), "S256");
    EXPECT_EQ(param(page, "code_challenge").size(), 43u);
    EXPECT_EQ(authorizeRequests(rig.service), 1) << "one preflight before the browser";
    EXPECT_TRUE(listening(callback));

    // The browser: the service sends it straight back to the listener.
    const std::string back = rig.visit(page);
    ASSERT_TRUE(back.starts_with(callback + "?")) << back;
    const auto tab = browse(back);
    EXPECT_EQ(tab.status, 200) << tab.body << tab.error.value_or("");
    EXPECT_NE(tab.body.find("<title>You\u2019re signed in to the app</title>"), std::string::npos) << tab.body;
    ASSERT_TRUE(first.wait());
    EXPECT_TRUE(first.token.has_value()) << first.error.value_or("");
    EXPECT_TRUE(first.onMain);
    EXPECT_EQ(rig.parts.kit.token(), first.token);
    EXPECT_EQ(rig.parts.kit.email(), kEmail);
    EXPECT_TRUE(test::pollFor([&] { return !listening(callback); })) << "the listener outlived its sign-in";

    // The same service and product again: no second preflight.
    SignInAnswer second;
    const std::string again = rig.begin(second);
    EXPECT_EQ(authorizeRequests(rig.service), 2) << "only the first browser visit, no new preflight";
    EXPECT_NE(param(again, "state"), param(page, "state"));
    EXPECT_NE(param(again, "callback"), callback);
    drainMain();
    EXPECT_EQ(first.calls, 1);
}

TEST(LoopbackSignIn, ANewerSignInEndsTheWaitingOneAndOnlyItsListenerAnswers) {
    LoopbackRig rig;
    SignInAnswer first, second;
    const std::string one = rig.begin(first);
    const std::string two = rig.begin(second);
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(first.token, std::nullopt);
    EXPECT_EQ(first.error, std::nullopt);
    EXPECT_TRUE(test::pollFor([&] { return !listening(param(one, "callback")); }));
    EXPECT_EQ(second.calls, 0);

    // The service's own error ends the second with its sentence.
    const auto tab = browse(param(two, "callback") + "?state=" + param(two, "state") + "&error=access_denied");
    EXPECT_EQ(tab.status, 400);
    EXPECT_NE(tab.body.find("Sign-in didn\u2019t finish"), std::string::npos);
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(second.error, "access_denied");
    EXPECT_EQ(second.token, std::nullopt);
    EXPECT_EQ(rig.parts.kit.token(), std::nullopt);
    drainMain();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

TEST(LoopbackSignIn, EndingsWithoutACode) {
    struct Case {
        const char* what;
        bool gateOpen;
        bool browserOpens;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"the gate is shut", false, true, marivone::MarivoneAccountGate::closedMessage},
        {"no browser takes the page", true, false, MarivoneSignIns::browserFailedLine},
    };
    for (const auto& c : cases) {
        LoopbackRig rig;
        rig.opener.works = c.browserOpens;
        SignInAnswer answer;
        int otherwise = 0;
        rig.parts.kit.signIns().signInViaLoopback(
            held(rig.opener), std::nullopt, answer.completion(), [&] { ++otherwise; },
            [&] { return c.gateOpen; });
        EXPECT_EQ(answer.calls, 0) << c.what << ": answered inside the call";
        ASSERT_TRUE(answer.wait()) << c.what;
        EXPECT_EQ(answer.error, c.error) << c.what;
        EXPECT_EQ(answer.token, std::nullopt) << c.what;
        EXPECT_EQ(rig.opener.opened.size(), c.gateOpen ? 1u : 0u) << c.what;
        if (!rig.opener.opened.empty()) {
            EXPECT_TRUE(test::pollFor([&] { return !listening(param(rig.opener.opened[0], "callback")); })) << c.what;
        }
        drainMain();
        EXPECT_EQ(answer.calls, 1) << c.what;
        EXPECT_EQ(otherwise, 0) << c.what;
    }
}

// A service that takes the connection and never answers: after the 4 s of
// the preflight the sign-in falls back once, its listener closed, and
// answers nothing itself.
TEST(LoopbackSignIn, AServiceThatNeverAnswersFallsBackOnceAfterFourSeconds) {
    test::SilentListener silent;
    ASSERT_FALSE(silent.origin().empty());

    KitParts parts(true, nullptr, silent.origin());
    parts.kit.configure("orlen-player", "orlen");
    RecordingOpener opener;
    SignInAnswer answer;
    int otherwise = 0;
    const auto began = std::chrono::steady_clock::now();
    parts.kit.signIns().signInViaLoopback(held(opener), std::nullopt, answer.completion(), [&] { ++otherwise; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return otherwise > 0; }, 30));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(waited, 3.5);

    // What the preflight asked for names the listener, now closed.
    const std::string request = silent.firstRequest();
    ASSERT_FALSE(request.empty());
    const std::string target = request.substr(4, request.find(' ', 4) - 4);
    EXPECT_TRUE(target.starts_with("/native/authorize?")) << request;
    const std::string callback = param("http://127.0.0.1" + target, "callback");
    EXPECT_TRUE(callback.starts_with("http://127.0.0.1:")) << request;
    EXPECT_EQ(request.find("Cookie:"), std::string::npos);
    EXPECT_TRUE(test::pollFor([&] { return !listening(callback); })) << "the listener outlived the fall-back";

    drainMain();
    EXPECT_EQ(otherwise, 1);
    EXPECT_EQ(answer.calls, 0);
    EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace orlen::accounttest
