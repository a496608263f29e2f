// The Dropbox sign-in through its WebKitGTK window under the display: a
// loopback web host whose authorize page checks the seven items and sends the
// browser on to "orlen://dropbox-auth", the token service of the tests' own,
// and the test session's keyring.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>

#include "Dropbox/DropboxAuth.hpp"
#include "Dropbox/DropboxKeyring.hpp"
#include "DropboxSignIn/DropboxSignInWindow.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SecretKeychain.hpp"
#include "support/FakeService.hpp"
#include "support/Keyring.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The authorize page: a 302 to the callback when the query holds exactly the
// seven items in order, else a page that says what is wrong. "/oauth2/wait"
// shows a page that never answers (for closing the window).
void serveAuthorize(test::FakeService& web) {
    web.route("/oauth2/authorize", [](const test::FakeRequest& request, std::size_t) {
        std::vector<std::string> names;
        for (auto& [n, v] : request.query) names.push_back(n);
        // Compared as an ordered list, so a missing, additional or moved item gives the 400 page
        // and the sign-in does not reach its callback.
        const std::vector<std::string> expected{"client_id",         "response_type",     "code_challenge",
                                                "code_challenge_method", "token_access_type", "redirect_uri",
                                                "state"};
        if (names != expected || request.param("redirect_uri") != "orlen://dropbox-auth" ||
            request.param("code_challenge_method") != "S256" || request.param("token_access_type") != "offline")
            return test::FakeReply{400, {{"Content-Type", "text/html"}}, "<p>wrong authorize items</p>"};
        // `state` can be dereferenced because the names were checked above. It is sent back as
        // received along with the code. The cookie has a Max-Age, which makes it one to be stored
        // rather than forgotten with the session; the test later looks for the cookie file.
        return test::FakeReply{302,
                               {{"Location", "orlen://dropbox-auth?code=c0de&state=" + *request.param("state")},
                                {"Set-Cookie", "seen=1; Max-Age=86400; Path=/"}},
                               {}};
    });
}

// Two loopback services play the two sides: `web` serves the page the window shows, `api` the
// token and account requests the program makes itself. `DropboxAuth` is built over them by `make`,
// with the real keyring and the real window.
class DropboxSignInWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gtk_init(); }
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        // A skip returns from `SetUp` here, so the routes are not set and the test body does not
        // run. `TearDown` still does.
        if (!reason.empty()) GTEST_SKIP() << reason;
        // Both items are cleared before and after each test, so the refresh token found in the
        // keyring at the end of a sign-in is the one that sign-in stored.
        test::clearItem(DropboxAuth::refreshItem);
        test::clearItem(DropboxAuth::appKeyItem);
        serveAuthorize(web);
        // The answer has no `expires_in`. The sign-in must still succeed, and the credentials must
        // still hand out "a1" afterwards.
        api.route("/oauth2/token", test::FakeReply::json(R"({"access_token":"a1","refresh_token":"r1"})"));
        api.route("/2/users/get_current_account",
                  test::FakeReply::json(R"({"account_id":"dbid:AAA","email":"a@example.org","name":{"display_name":"Ann"}})"));
        // Counts the change notifications: one after a completed sign-in, none after a closed
        // window.
        observer = center.observe(DropboxAuth::changedNotification, [this](const Notification&) { ++announced; });
    }
    void TearDown() override {
        test::clearItem(DropboxAuth::refreshItem);
        test::clearItem(DropboxAuth::appKeyItem);
    }

    // The result is built on the fixture's settings, centre and window. Tests keep it in a local
    // variable, so it is gone before those members are.
    std::unique_ptr<DropboxAuth> make(const std::string& webOrigin) {
        DropboxSession session{std::make_shared<HttpClient>(), *ServiceBase::parse(api.origin())};
        return std::make_unique<DropboxAuth>(
            DropboxAuthServices{std::make_shared<SecretKeychain>(), settings, center, window, session,
                                *ServiceBase::parse(webOrigin), Clock::system()},
            DropboxAuthStart{});
    }

    // Kept apart so that `web.count()` counts the browser's requests alone, without the token and
    // account requests.
    test::FakeService web, api;
    // Declared before `settings` and `window`, whose initialisers use it; members are initialised
    // in the order of declaration.
    fs::path folder = test::freshFolder("dropbox-signin");
    Defaults settings{"test", folder, Defaults::Mode::Memory};
    NotificationCenter center;
    NotificationCenter::Token observer;
    int announced = 0;
    DropboxSignInWindow window{folder / "session"};
};

TEST_F(DropboxSignInWindowTest, TheAuthorizePageRedirectIsCaughtNeverLoadedAndSignsIn) {
    auto auth = make(web.origin());
    auth->signIn();
    // The window must be there as soon as `signIn` returns, before the main loop has run.
    ASSERT_NE(window.window(), nullptr);
    EXPECT_TRUE(gtk_window_get_modal(window.window()));
    EXPECT_STREQ(gtk_window_get_title(window.window()), "Sign in to Dropbox");
    // Waits for either ending, so a failed sign-in shows its sentence in the next check instead of
    // running out the wait.
    ASSERT_TRUE(test::waitFor([&] { return auth->account.get().has_value() || auth->problem.get().has_value(); }));
    EXPECT_EQ(auth->problem.get(), std::nullopt);
    EXPECT_TRUE(auth->signedIn.get());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(window.window(), nullptr) << "the window closes with its answer";
    // The authorize page is the only thing asked of the web host. The redirect to the "orlen:"
    // address was taken as the answer and led to no further page.
    EXPECT_EQ(web.count(), 1u);
    EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem),
              (test::HeldItem{"Orlen Player: dropbox-refresh-token", "r1"}));
    EXPECT_EQ(auth->credentials()->token(std::nullopt, Clock::system()->wall()), "a1");
    // The window's own session keeps its cookies on disk.
    EXPECT_TRUE(fs::exists(folder / "session" / "cookies.sqlite"));
}

TEST_F(DropboxSignInWindowTest, ClosingTheWindowEndsTheSignInWithItsSentence) {
    // Takes the place of the redirecting route from `SetUp`: the page loads but leads nowhere, so
    // the sign-in stays open until the window is closed.
    web.route("/oauth2/authorize", test::FakeReply{200, {{"Content-Type", "text/html"}}, "<p>Sign in</p>"});
    auto auth = make(web.origin());
    auth->signIn();
    ASSERT_NE(window.window(), nullptr);
    // Closing waits for the page request, so the window is closed during a sign-in that is truly
    // under way. `gtk_window_close` then takes the same path as the user's close button.
    ASSERT_TRUE(test::waitFor([&] { return web.count() >= 1; }));
    gtk_window_close(window.window());
    ASSERT_TRUE(test::waitFor([&] { return auth->problem.get().has_value(); }));
    EXPECT_EQ(auth->problem.get(), "Sign-in did not complete: the window was closed");
    EXPECT_FALSE(auth->busy.get());
    EXPECT_FALSE(auth->signedIn.get());
    EXPECT_EQ(window.window(), nullptr);
    EXPECT_EQ(announced, 0);
}

// The picture row opens the window on the configured web host's authorize
// page and writes what it shows.
TEST(DropboxSignInSnapshot, TheRowDrawsTheConfiguredAuthorizePage) {
    test::FakeService web;
    web.route("/oauth2/authorize",
              test::FakeReply{200, {{"Content-Type", "text/html"}},
                              "<html><body style='background:#0061fe;color:white;font:28px sans-serif'>"
                              "<h1>Sign in to Dropbox</h1><p>Orlen Player would like to see your files.</p>"
                              "</body></html>"});
    const auto folder = test::freshFolder("dropbox-signin-picture");
    auto env = test::instanceEnv(test::freshFolder("dropbox-signin-instance"));
    // The player runs as a process of its own, so the loopback host is passed to it through the
    // environment.
    env["ORLEN_DROPBOX_WEB_BASE"] = web.origin();
    auto r = test::run({test::playerBinary().string(), "--snapshot-dropbox-signin", folder.string()}, env, 120);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto picture = folder / "dropbox-signin.png";
    // The program is expected to print the path of the picture it wrote.
    EXPECT_NE(r.out.find(picture.string()), std::string::npos) << r.out;
    ASSERT_TRUE(fs::exists(picture));
    EXPECT_GT(fs::file_size(picture), 1000u);
    // An ASSERT, because the next line reads the first request and there has to be one.
    ASSERT_EQ(web.count(), 1u);
    const auto request = web.requests().at(0);
    EXPECT_EQ(request.param("redirect_uri"), "orlen://dropbox-auth");
    EXPECT_EQ(request.param("client_id"), "q4rtbn8ezkw2hsd");
}

}  // namespace
}  // namespace orlen
