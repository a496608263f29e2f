// The Dropbox sign-in with the test session's keyring, a loopback token
// service and API of the tests' own, and a presenter that answers the
// authorize page as the sign-in window would (the window itself is tested in
// DropboxSignIn/).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Core/Base64.hpp"
#include "Core/Sha256.hpp"
#include "Dropbox/DropboxAuth.hpp"
#include "Dropbox/DropboxKeyring.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SecretKeychain.hpp"
#include "support/FakeService.hpp"
#include "support/Keyring.hpp"
#include "support/LoopWaits.hpp"
#include "support/SilentListener.hpp"
#include "support/TestEnv.hpp"
#include "support/ThreadCount.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Outcome = DropboxSignInPresenter::Outcome;
using Problems = DropboxAuth::Problems;

// The query items of an address, decoded, in order.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> out;
    // Turns each "%XX" into its byte and leaves everything else alone, '+' included. For "%2F" it
    // reads "2F" as hexadecimal 47, a slash, and moves two characters on, with the loop's own step
    // taking the third.
    auto decode = [](std::string_view s) {
        std::string o;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size()) {
                o += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                o += s[i];
            }
        }
        return o;
    };
    // Without a '?' find returns npos, and npos + 1 wraps to 0, so the whole text is then read as
    // the query.
    std::string_view q = std::string_view(url).substr(url.find('?') + 1);
    while (!q.empty()) {
        auto amp = q.find('&');
        auto pair = q.substr(0, amp);
        auto eq = pair.find('=');
        // A pair without '=' becomes a name with an empty value, since substr up to npos takes the
        // whole pair.
        out.emplace_back(decode(pair.substr(0, eq)), decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1)));
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    }
    return out;
}

// Returns the first item of that name. A missing item and an empty one both give an empty string,
// so a test that must tell them apart looks at queryItems instead.
std::string item(const std::string& url, const std::string& name) {
    for (auto& [n, v] : queryItems(url))
        if (n == name) return v;
    return {};
}

// Answers each authorize page on a later turn, as the window does.
class ScriptedPresenter final : public DropboxSignInPresenter {
public:
    explicit ScriptedPresenter(std::function<Outcome(const std::string& page)> answer) : answer_(std::move(answer)) {}
    void present(const std::string& page, std::function<void(Outcome)> done) override {
        pages.push_back(page);
        // The answer is worked out now, while the page is at hand; only its delivery waits for the
        // queue. The posted function owns all it needs and does not touch the presenter.
        MainQueue::post([done = std::move(done), outcome = answer_(page)] { done(outcome); });
    }
    // Holds each page shown, in order, so a test can look into the address or see that no page was
    // opened.
    std::vector<std::string> pages;

private:
    std::function<Outcome(const std::string&)> answer_;
};

// Answers as a successful sign-in would: a fixed code together with the state taken from the very
// page that was shown. Without that state the answer would not be accepted.
Outcome callbackFor(const std::string& page) {
    return {"orlen://dropbox-auth?code=c0de&state=" + item(page, "state"), std::nullopt};
}

void writeFile(const fs::path& path, const std::string& text, fs::perms mode) {
    // The temporary stream closes at the end of this statement, so the text is written before the
    // mode changes.
    std::ofstream(path) << text;
    // Replaces the whole mode, so the result does not depend on the umask the file was created
    // under.
    fs::permissions(path, mode);
}

// The mode in which the tests expect an import or token file to be accepted; adding group_read to
// it is enough for a refusal.
constexpr fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Gives each test its own token and account service, settings, notification center and clock. The
// keyring is the exception: its two items belong to the session and outlive a sign-in object, so
// they are cleared before and after each test. The tests call make for a sign-in object wired to
// all of these, and may call it again to see what a fresh start finds.
class DropboxAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        // GTEST_SKIP returns from SetUp, so nothing below runs and neither does the test's body;
        // TearDown still does.
        if (!reason.empty()) GTEST_SKIP() << reason;
        clearItems();
        // All sign-in objects of a test share this center, so the count covers every one of them
        // together.
        observer = center.observe(DropboxAuth::changedNotification, [this](const Notification&) { ++announced; });
        // The account is the same for all tests. The token route is left to each test that needs
        // one, since its answer is what they vary.
        dropbox.route("/2/users/get_current_account",
                      test::FakeReply::json(
                          R"({"account_id":"dbid:AAA","email":"ann@example.org","name":{"display_name":"Ann"}})"));
    }
    void TearDown() override { clearItems(); }
    static void clearItems() {
        test::clearItem(DropboxAuth::appKeyItem);
        test::clearItem(DropboxAuth::refreshItem);
    }

    // Reads apiOrigin and clientOptions at the time of the call, so a test sets them first;
    // objects made earlier keep what they were given. Each call builds a new HTTP client, while
    // settings, center and clock are shared between the objects. Tests declare the presenter
    // before the object, so the object is destroyed first.
    std::unique_ptr<DropboxAuth> make(DropboxSignInPresenter& presenter, DropboxAuthStart start = {},
                                      std::shared_ptr<Keychain> keychain = std::make_shared<SecretKeychain>()) {
        DropboxSession session{std::make_shared<HttpClient>(clientOptions),
                               *ServiceBase::parse(apiOrigin.empty() ? dropbox.origin() : apiOrigin)};
        return std::make_unique<DropboxAuth>(
            DropboxAuthServices{keychain, settings, center, presenter, session,
                                *ServiceBase::parse("https://www.dropbox.example"), clock},
            start);
    }
    // Counts over everything the service has received since the test began. Tests with several
    // rounds therefore take the count before a round and compare the difference.
    std::size_t tokenRequests() const {
        std::size_t n = 0;
        for (auto& r : dropbox.requests()) n += r.path == "/oauth2/token";
        return n;
    }
    // Points the keychain at a collection that should not exist, so that storing fails. The
    // process id in the path keeps it from meeting a real collection by chance.
    static std::shared_ptr<Keychain> refusingKeychain() {
        return std::make_shared<SecretKeychain>("/org/freedesktop/secrets/collection/orlen_missing_" +
                                                std::to_string(::getpid()));
    }

    test::FakeService dropbox;
    // Another API address for the next sign-in object made; none: `dropbox`'s.
    std::string apiOrigin;
    // The options of the next sign-in object's HTTP client.
    HttpClient::Options clientOptions;
    fs::path folder = test::freshFolder("dropbox-auth");
    Defaults settings{"test", folder, Defaults::Mode::Memory};
    NotificationCenter center;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Declared after the center, so it is destroyed before it.
    NotificationCenter::Token observer;
    int announced = 0;
};

// Follows a sign-in from start to end: the page is shown, its answer brings a code, the code is
// exchanged for tokens, and the account is loaded. The checks after the wait then look back at
// each step through the recorded page, the recorded requests, the keyring and the settings.
TEST_F(DropboxAuthTest, ASignInStoresALabelledTokenMakesNewCredentialsAndAnnouncesOnce) {
    dropbox.route("/oauth2/token", test::FakeReply::json(R"({"access_token":"a1","refresh_token":"r1"})"));
    ScriptedPresenter presenter(callbackFor);
    auto auth = make(presenter);
    EXPECT_FALSE(auth->signedIn.get());
    EXPECT_TRUE(auth->appKeyConfigured.get());
    auth->signIn();
    // The presenter answers on a later turn, so the attempt cannot have ended yet when signIn
    // returns.
    EXPECT_TRUE(auth->busy.get());
    // Waiting for a problem as well ends the wait early when the sign-in fails, and the next check
    // then prints the reason.
    ASSERT_TRUE(test::waitFor([&] { return auth->account.get().has_value() || auth->problem.get().has_value(); }));
    EXPECT_EQ(auth->problem.get(), std::nullopt);
    EXPECT_FALSE(auth->busy.get());
    EXPECT_TRUE(auth->signedIn.get());
    EXPECT_EQ(auth->account.get()->displayName, "Ann");
    // Storing the token and loading the account are two steps, but listeners must hear of one
    // change only.
    EXPECT_EQ(announced, 1);

    // The authorize page: seven items in order, a PKCE challenge of the verifier.
    ASSERT_EQ(presenter.pages.size(), 1u);
    const std::string& page = presenter.pages[0];
    EXPECT_TRUE(page.starts_with("https://www.dropbox.example/oauth2/authorize?")) << page;
    auto items = queryItems(page);
    std::vector<std::string> names;
    for (auto& [n, v] : items) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "response_type", "code_challenge", "code_challenge_method",
                                               "token_access_type", "redirect_uri", "state"}));
    // Neither the keyring nor the settings hold an app key here, so this is the one the program
    // falls back to.
    EXPECT_EQ(item(page, "client_id"), "q4rtbn8ezkw2hsd");
    EXPECT_EQ(item(page, "response_type"), "code");
    EXPECT_EQ(item(page, "code_challenge_method"), "S256");
    EXPECT_EQ(item(page, "token_access_type"), "offline");
    EXPECT_EQ(item(page, "redirect_uri"), "orlen://dropbox-auth");
    const std::string state = item(page, "state");
    // A state of 32 characters from the URL alphabet carries 6 bits in each, 24 bytes in all.
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(state.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);

    // The code exchange: every byte of a value but letters and digits escaped.
    ASSERT_EQ(tokenRequests(), 1u);
    // The exchange is the first request the service sees, because the account can only be asked
    // for with the token it returns.
    const std::string body = dropbox.requests().at(0).body;
    // The body has the form of a query without its '?', which is put in front so that item can
    // read it.
    const std::string verifier = item("?" + body, "code_verifier");
    // This is the length of 64 bytes in base64 without padding: 512 bits at 6 per character need
    // 86. PKCE allows 43 to 128 characters.
    EXPECT_EQ(verifier.size(), 86u);
    // The S256 challenge is the digest of the verifier's text as it was sent, not of the bytes
    // that text stands for.
    auto digest = Sha256::of(verifier);
    EXPECT_EQ(item(page, "code_challenge"), Base64::encodeURL(ByteView(digest.data(), digest.size())));
    // The verifier is random and may hold '-' or '_', which the form escapes too. So it goes
    // through formBody under the one-letter name "v", and substr(2) cuts the "v=" off again.
    EXPECT_EQ(body, "grant_type=authorization%5Fcode&code=c0de&code_verifier=" +
                        DropboxAuthorize::formBody({{"v", verifier}}).substr(2) +
                        "&client_id=q4rtbn8ezkw2hsd&redirect_uri=orlen%3A%2F%2Fdropbox%2Dauth");
    EXPECT_EQ(dropbox.requests().at(0).header("content-type"), "application/x-www-form-urlencoded");

    EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem),
              (test::HeldItem{"Orlen Player: dropbox-refresh-token", "r1"}));
    // No "expires_in": the token serves for 14,400 s (less the reuse margin).
    EXPECT_EQ(auth->credentials()->token(std::nullopt, clock->wall() + 14400 - 121), "a1");
    // Still one request: the token asked for 14,279 s ahead came from the sign-in's own answer and
    // needed no refresh.
    EXPECT_EQ(tokenRequests(), 1u);
    EXPECT_TRUE(settings.string("orlen.dropbox.owner").value_or("").starts_with("dbx-"));
}

TEST_F(DropboxAuthTest, AnAnswerThatIsNotAcceptedLeavesTheSignInAsItWasWithItsSentence) {
    struct Case {
        std::string name;
        std::function<Outcome(const std::string&)> answer;
        test::FakeReply token;
        std::string problem;
        // 0 where the window's outcome is turned down before any exchange, 1 where the exchange is
        // sent and its answer is at fault.
        std::size_t tokenRequests;
    };
    // Rows that must fail before the exchange get this usable reply, so a sign-in that went ahead
    // wrongly would succeed and be noticed.
    auto good = test::FakeReply::json(R"({"access_token":"a1","refresh_token":"r1"})");
    const std::vector<Case> cases = {
        {"state off by one character",
         [](const std::string& page) {
             // Changes the last character to one that surely differs: 'A' becomes 'B', and any
             // other becomes 'A'. Length and alphabet stay valid, so only a full comparison finds
             // it.
             std::string state = item(page, "state");
             state.back() = state.back() == 'A' ? 'B' : 'A';
             return Outcome{"orlen://dropbox-auth?code=c0de&state=" + state, std::nullopt};
         },
         good, Problems::notCompleted, 0},
        {"another host",
         [](const std::string& page) {
             // The state is right here, so the host alone must cause the refusal.
             return Outcome{"orlen://other?code=c0de&state=" + item(page, "state"), std::nullopt};
         },
         good, Problems::notCompleted, 0},
        {"no code",
         [](const std::string& page) {
             // A code that is present but empty counts as none, even with the right state.
             return Outcome{"orlen://dropbox-auth?code=&state=" + item(page, "state"), std::nullopt};
         },
         good, Problems::notCompleted, 0},
        {"window closed", [](const std::string&) { return Outcome{std::nullopt, "the window was closed"}; }, good,
         "Sign-in did not complete: the window was closed", 0},
        {"no refresh token", callbackFor, test::FakeReply::json(R"({"access_token":"a1"})"), Problems::noToken, 1},
        {"token refused", callbackFor, test::FakeReply::json(R"({"error":"invalid_grant"})", 400),
         "Sign-in did not complete: Dropbox refused the sign-in (it answered 400); try signing in again", 1},
        {"key refused", callbackFor, test::FakeReply::json(R"({"error":"invalid_client"})", 401),
         "Sign-in did not complete: Dropbox refused the sign-in (it answered 401); try signing in again", 1},
        {"service down", callbackFor, test::FakeReply::json("busy", 503),
         "Sign-in did not complete: Dropbox's service is not working (it answered 503); try again later", 1},
        {"an answer without a token", callbackFor, test::FakeReply::json("[]"),
         "Sign-in did not complete: Dropbox returned something unreadable", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets this row's reply in place of the one the row before used.
        dropbox.route("/oauth2/token", c.token);
        const std::size_t before = tokenRequests();
        ScriptedPresenter presenter(c.answer);
        // A new object for each row, so a problem left by an earlier row cannot satisfy the wait
        // below.
        auto auth = make(presenter);
        auth->signIn();
        ASSERT_TRUE(test::waitFor([&] { return auth->problem.get().has_value(); }));
        EXPECT_EQ(auth->problem.get(), c.problem);
        EXPECT_FALSE(auth->busy.get());
        EXPECT_FALSE(auth->signedIn.get());
        EXPECT_EQ(tokenRequests() - before, c.tokenRequests);
        // Holds for the rows that reached the service too: an access token without a refresh token
        // must not leave anything in the keyring.
        EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem), std::nullopt);
    }
    EXPECT_EQ(announced, 0);

    // Nothing listening at the API address: the one case that names the connection.
    {
        // The service is destroyed at the closing brace and only its address is kept, so the next
        // connection finds a port where nobody listens.
        test::FakeService gone;
        apiOrigin = gone.origin();
    }
    ScriptedPresenter presenter(callbackFor);
    auto auth = make(presenter);
    auth->signIn();
    ASSERT_TRUE(test::waitFor([&] { return auth->problem.get().has_value(); }));
    EXPECT_EQ(auth->problem.get(),
              "Sign-in did not complete: nothing answered at Dropbox's address; it may be down, try again later");
    EXPECT_FALSE(auth->signedIn.get());
}

// The sign-in goes while its token exchange waits on a Dropbox that never
// answers, on a client that would wait far longer: the exchange is let go at
// once and its thread joined, and nothing of it is stored or announced after.
TEST_F(DropboxAuthTest, ASignInGoneWhileItsTokenExchangeWaitsEndsTheExchangeAtOnce) {
    // In seconds, and far beyond the limits checked below, so the client's own timeouts cannot be
    // what ends the exchange.
    constexpr double longWait = 600;
    test::SilentListener silent;
    ASSERT_FALSE(silent.origin().empty());
    apiOrigin = silent.origin();
    clientOptions.connectTimeout = longWait;
    clientOptions.idleTimeout = longWait;
    ScriptedPresenter presenter(callbackFor);
    auto auth = make(presenter);
    // Taken after the object is made, so that only threads started by the sign-in count as left
    // over.
    const auto before = test::threadNames();
    auth->signIn();
    // The exchange must have reached the listener; otherwise the object would be destroyed before
    // there was anything to cut short.
    ASSERT_TRUE(test::pollFor([&] { return silent.pending(); }));
    ASSERT_TRUE(test::drainPosted());
    // Still busy after the queue has run, which shows that the attempt is waiting for its answer
    // and has not already failed.
    ASSERT_TRUE(auth->busy.get());

    const auto start = std::chrono::steady_clock::now();
    // Destroying the object is the act under test. Its time is measured because a destructor that
    // waited for the exchange would also end, only much later.
    auth.reset();
    // Well inside the exchange's own limit, which would end it otherwise.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              DropboxAuth::exchangeRequestLimit / 2);
    // The exchange's own waiter (named after it) returns right after. Looked
    // at before the silent end lets go of the connection, which would end it.
    EXPECT_TRUE(test::pollFor([&] { return test::threadsLeft(before, "orlen.dbx.auth").empty(); }, 5))
        << "threads of the sign-in still run: " << testing::PrintToString(test::threadsLeft(before, "orlen.dbx.auth"));
    EXPECT_TRUE(silent.firstLetGo()) << "the token exchange still waits for its answer";
    // Runs whatever the ended exchange may still have posted, so that a late announcement would be
    // counted by the next check.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem), std::nullopt);
}

// Keeps every presentation open until the test ends it.
class HoldingPresenter final : public DropboxSignInPresenter {
public:
    void present(const std::string& page, std::function<void(Outcome)> done) override {
        // Nothing is posted to the queue. The test calls done itself, so the outcome is handed
        // over inside that call and in the order the test chooses.
        held.push_back({page, std::move(done)});
    }
    struct Held {
        std::string page;
        std::function<void(Outcome)> done;
    };
    // One entry for each signIn that showed a page, so held[0] belongs to the first attempt and
    // held[1] to the second.
    std::vector<Held> held;
};

// A sign-in pressed again while the first still waits: only the newest
// attempt's outcome counts, whenever the older one ends.
TEST_F(DropboxAuthTest, AnOlderSignInAttemptThatEndsLastIsDropped) {
    dropbox.route("/oauth2/token", test::FakeReply::json(R"({"access_token":"a1","refresh_token":"r1"})"));
    std::vector<std::string> lines;
    // The sink is a plain function with a context pointer. The lambda captures nothing, so it can
    // serve as one, and gets the vector through that pointer.
    Log::setSink([](std::string_view line, void* c) { static_cast<std::vector<std::string>*>(c)->emplace_back(line); },
                 &lines);
    // Declared after the vector and so destroyed before it: the sink is taken back while the lines
    // still exist, also when an ASSERT leaves the test early.
    struct SinkBack {
        ~SinkBack() { Log::setSink(nullptr, nullptr); }
    } sinkBack;
    struct Case {
        std::string name;
        // Ends the first presentation: before the second sign-in begins
        // (its token exchange still running then) or after the second ended.
        bool firstEndsFirst;
        std::function<Outcome(const std::string& page)> firstOutcome;
        // The end of the expected log line, which tells whether the old attempt was dropped at its
        // window or at its token exchange.
        std::string dropped;
    };
    const std::vector<Case> cases = {
        {"the first window closed", false, [](const std::string&) { return Outcome{std::nullopt, "replaced"}; },
         "the window of sign-in attempt 1 ended after attempt 2 began; dropped"},
        {"the first window returned its code", false, callbackFor,
         "the window of sign-in attempt 1 ended after attempt 2 began; dropped"},
        {"the first token exchange answered late", true, callbackFor,
         "the token exchange of sign-in attempt 1 ended after attempt 2 began; dropped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearItems();
        // The first two rows expect the same line, so one left over from the first would end the
        // second row's wait too soon.
        lines.clear();
        const std::size_t before = tokenRequests();
        HoldingPresenter presenter;
        auto auth = make(presenter);
        auth->signIn();
        ASSERT_EQ(presenter.held.size(), 1u);
        // With a good code this sends the first attempt's exchange. The test does not wait for it
        // but begins the second attempt on the next line.
        if (c.firstEndsFirst) presenter.held[0].done(c.firstOutcome(presenter.held[0].page));
        auth->signIn();
        ASSERT_EQ(presenter.held.size(), 2u);
        // The second attempt fails: what the first brings must not overwrite it.
        presenter.held[1].done(Outcome{std::nullopt, "the window was closed"});
        // No wait is needed, because the presenter's done was called directly and has already
        // returned.
        EXPECT_EQ(auth->problem.get(), "Sign-in did not complete: the window was closed");
        EXPECT_FALSE(auth->busy.get());
        // Here the old window ends when the second attempt is already over, so being idle again
        // must not make an older outcome acceptable.
        if (!c.firstEndsFirst) presenter.held[0].done(c.firstOutcome(presenter.held[0].page));
        // A dropped outcome changes neither the problem nor the busy state, so the log line is the
        // sign that it was handled at all.
        ASSERT_TRUE(test::waitFor([&] {
            return std::find(lines.begin(), lines.end(), "ORLEN_DROPBOX auth: " + c.dropped) != lines.end();
        }));
        EXPECT_TRUE(test::drainPosted());
        EXPECT_EQ(auth->problem.get(), "Sign-in did not complete: the window was closed");
        EXPECT_FALSE(auth->busy.get());
        EXPECT_FALSE(auth->signedIn.get());
        EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem), std::nullopt);
        // An old window's code must not even be exchanged, so only the row whose exchange was
        // under way before the second attempt counts one request.
        EXPECT_EQ(tokenRequests() - before, c.firstEndsFirst ? 1u : 0u);
    }
    EXPECT_EQ(announced, 0);
}

TEST_F(DropboxAuthTest, TheAppKeyIsStrippedStoredLabelledAndAnEmptySettingMeansNone) {
    ScriptedPresenter presenter(callbackFor);
    auto auth = make(presenter);
    EXPECT_EQ(auth->clientID(), "q4rtbn8ezkw2hsd");
    // Pasted text often brings blanks and a line end along; the check below shows that they are
    // gone before the key is stored.
    EXPECT_TRUE(auth->setAppKey("  k3yfrompaste \r\n"));
    EXPECT_EQ(test::heldItem(DropboxAuth::appKeyItem), (test::HeldItem{"Orlen Player: dropbox-app-key", "k3yfrompaste"}));
    EXPECT_EQ(auth->clientID(), "k3yfrompaste");
    // After stripping nothing is left, so this counts as no key: the call fails and the user is
    // asked to paste one.
    EXPECT_FALSE(auth->setAppKey(" \t\n"));
    EXPECT_EQ(auth->problem.get(), Problems::pasteAppKey);

    // The keyring is at fault now and not the key, so the same call must fail with a different
    // sentence.
    auto refusing = make(presenter, {}, refusingKeychain());
    EXPECT_FALSE(refusing->setAppKey("k3y"));
    EXPECT_EQ(refusing->problem.get(),
              "The keyring would not store the app key. If an older Orlen Player item is still there, remove it "
              "in the desktop's Passwords and Keys app and try again.");

    // A key in the keyring would answer first, so it goes before the setting is tried.
    test::clearItem(DropboxAuth::appKeyItem);
    // An empty setting is not the same as a missing one: missing falls back to the program's own
    // key, as at the top of this test, while empty means that there is none.
    settings.set("orlen.dropbox.appKey", "");
    auto none = make(presenter);
    EXPECT_FALSE(none->appKeyConfigured.get());
    none->signIn();
    EXPECT_EQ(none->problem.get(), Problems::pasteAppKey);
    EXPECT_FALSE(none->busy.get());
    // Without a key signIn stops before it shows a page. The presenter is shared by all three
    // objects, so none of them opened one.
    EXPECT_TRUE(presenter.pages.empty());
}

TEST_F(DropboxAuthTest, AnImportFileIsStoredDeletedAndForgetsTheOwnerOnlyWhenTheKeyringTookIt) {
    ScriptedPresenter presenter(callbackFor);
    const fs::path file = folder / "import.txt";
    // Holds more than the two wanted items on purpose: blanks around a line, an empty line and an
    // unknown name must not disturb the reading.
    writeFile(file, "appKey=ak1\n  refresh=rt1 \n\nother=1\n", ownerOnly);
    settings.set("orlen.dropbox.owner", "dbx-0123 fp");

    // No keyring to take it: the file stays and the user is told.
    auto refused = make(presenter, {file, std::nullopt, false}, refusingKeychain());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(refused->problem.get(), Problems::importKept);
    EXPECT_FALSE(refused->signedIn.get());
    // The owner still describes the sign-in in force, because the new token was not stored.
    EXPECT_TRUE(settings.has("orlen.dropbox.owner"));

    // The same file, now with a working keyring, is read while the object is being made; the
    // checks follow without any wait.
    auto auth = make(presenter, {file, std::nullopt, false});
    EXPECT_EQ(test::heldItem(DropboxAuth::appKeyItem), (test::HeldItem{"Orlen Player: dropbox-app-key", "ak1"}));
    EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem), (test::HeldItem{"Orlen Player: dropbox-refresh-token", "rt1"}));
    // The file goes only once the keyring holds its secrets, since until then it is the only copy.
    EXPECT_FALSE(fs::exists(file));
    // The imported token may belong to another account, so the owner noted for the earlier one no
    // longer holds.
    EXPECT_FALSE(settings.has("orlen.dropbox.owner"));
    EXPECT_TRUE(auth->signedIn.get());
    EXPECT_EQ(auth->problem.get(), std::nullopt);
    EXPECT_EQ(auth->clientID(), "ak1");
}

TEST_F(DropboxAuthTest, AnImportOrTokenFileOthersCouldReadOrReplaceIsRefused) {
    ScriptedPresenter presenter(callbackFor);
    const fs::path shared = folder / "shared.txt";
    // One extra permission bit, reading by the group, is the whole difference from an acceptable
    // file.
    writeFile(shared, "refresh=rt1\n", ownerOnly | fs::perms::group_read);
    const fs::path own = folder / "own.txt", link = folder / "link.txt";
    writeFile(own, "refresh=rt1\n", ownerOnly);
    // The file behind the link has the right mode, so the refusal must come from the link itself,
    // which could be pointed elsewhere.
    fs::create_symlink(own, link);
    for (const auto& path : {shared, link}) {
        SCOPED_TRACE(path.filename().string());
        auto auth = make(presenter, {path, std::nullopt, false});
        EXPECT_EQ(auth->problem.get(), Problems::importRefused);
        // A refused file is left where it is; only an import that was taken deletes it.
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem), std::nullopt);
        EXPECT_FALSE(auth->signedIn.get());
    }
    // The same file as before, now given as the token file: it meets the same refusal but has a
    // sentence of its own, and no token comes from it.
    auto auth = make(presenter, {std::nullopt, shared, false});
    EXPECT_EQ(auth->problem.get(), Problems::tokenFileRefused);
    EXPECT_EQ(auth->credentials()->token(std::nullopt, clock->wall()), std::nullopt);
}

TEST_F(DropboxAuthTest, ATokenFileStartsSignedInIsReadOnEveryRequestAndNeverPersistsTheOwner) {
    ScriptedPresenter presenter(callbackFor);
    const fs::path file = folder / "token.txt";
    writeFile(file, "  tok-1\n", ownerOnly);
    auto auth = make(presenter, {std::nullopt, file, false});
    // The keyring is empty, so the file alone makes this a signed-in start.
    EXPECT_TRUE(auth->signedIn.get());
    EXPECT_EQ(auth->credentials()->token(std::nullopt, clock->wall()), "tok-1");
    // Changed without a new object or a recheck in between, so the next token shows that the file
    // is read again and not remembered.
    writeFile(file, "tok-2", ownerOnly);
    EXPECT_EQ(auth->credentials()->token(std::nullopt, clock->wall()), "tok-2");

    // A refresh token in the keyring changes nothing while the file rules.
    ASSERT_TRUE(SecretKeychain().set(DropboxAuth::keychainService, DropboxAuth::refreshItem, "r0"));
    // Noted before the recheck, so that a change of credentials would show as a different number.
    const auto generation = auth->credentials()->generation();
    auth->recheck();
    // Recheck should change nothing here and so gives no event to wait for; the account's arrival
    // gives the test one.
    auth->loadAccount();
    ASSERT_TRUE(test::waitFor([&] { return auth->account.get().has_value(); }));
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(auth->credentials()->generation(), generation);
    EXPECT_EQ(announced, 0);
    // The account was the last thing asked for, and its request carried the file's present token
    // and not one from the keyring.
    EXPECT_EQ(dropbox.requests().back().header("authorization"), "Bearer tok-2");
    EXPECT_FALSE(settings.has("orlen.dropbox.owner"));
}

TEST_F(DropboxAuthTest, RecheckFindsALateTokenAndSignOutForgetsItButKeepsTheAppKey) {
    ScriptedPresenter presenter(callbackFor);
    auto auth = make(presenter);
    EXPECT_FALSE(auth->signedIn.get());
    SecretKeychain keyring;
    // Stored behind the object's back after it was made, so it knows of the token only once
    // recheck has looked.
    ASSERT_TRUE(keyring.set(DropboxAuth::keychainService, DropboxAuth::refreshItem, "r9"));
    ASSERT_TRUE(keyring.set(DropboxAuth::keychainService, DropboxAuth::appKeyItem, "ak9"));
    auth->recheck();
    // The finding of recheck is waited for, while the effects of signOut below are checked as soon
    // as the call returns.
    ASSERT_TRUE(test::waitFor([&] { return auth->signedIn.get(); }));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(auth->credentials()->hasRefreshToken());

    auth->signOut();
    EXPECT_FALSE(auth->signedIn.get());
    // One announcement for the token found and one for the sign-out.
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(auth->credentials()->hasRefreshToken());
    EXPECT_EQ(test::heldItem(DropboxAuth::refreshItem), std::nullopt);
    // The app key belongs to the installation and not to the account, so it stays and serves the
    // next sign-in.
    EXPECT_EQ(keyring.get(DropboxAuth::keychainService, DropboxAuth::appKeyItem), "ak9");
    EXPECT_EQ(auth->clientID(), "ak9");
}

}  // namespace
}  // namespace orlen
