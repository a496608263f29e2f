// Token renewal against the fake service: one request per token, the answers
// after a sign-out, refusals as sign-outs, renewIfOlder and the automatic
// renewal; and the your-data page, which renews to learn of a deleted account.
#include <condition_variable>
#include <mutex>

#include "Platform/WindowTracker.hpp"
#include "SignInFixture.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivonePro;
using RenewResult = marivone::MarivoneRenewal::RenewResult;

// A kit signed in as ana with a token issued `age` seconds before kNow.
struct RenewRig {
    // Configures the product before signing in; its name is what the renewal request later sends
    // as "app". The token has 86,400 seconds left whatever its age, so a test can vary the age
    // without nearing expiry.
    explicit RenewRig(double age = 3600) {
        parts.kit.configure("orlen-player", "orlen");
        token = service.tokenFor(kEmail, kNow + 86400, kNow - age);
        parts.account.signIn(token, kEmail, "sync-ana");
    }
    // Picks out the renewal requests, so that other calls to the service don't disturb the counts.
    std::vector<test::FakeRequest> renewals() const {
        std::vector<test::FakeRequest> out;
        for (auto& r : service.requests())
            if (r.path == "/native/renew") out.push_back(r);
        return out;
    }
    test::FakeAccountService service;
    // Declared after service because it needs the service's origin. The leading true opens the
    // gate; AShutGateSendsNothing passes false.
    KitParts parts{true, nullptr, service.origin()};
    std::string token;
};

// Holds the service's answers until released.
struct Latch {
    std::mutex lock;
    // Serves two kinds of waiter, the handler waiting for open and the test waiting for arrived.
    // That is why notify_all is used: waking just one could pick the wrong kind and leave the
    // other asleep.
    std::condition_variable changed;
    int arrived = 0;
    // Stays true once released, so later requests go straight through pass().
    bool open = false;
    // Called from a route handler, which it keeps from replying. The arrival is counted before the
    // wait, or waitArrived could never see a request that is being held. The predicate also covers
    // a release that came first and wake-ups without cause.
    void pass() {
        std::unique_lock g(lock);
        ++arrived;
        changed.notify_all();
        changed.wait(g, [&] { return open; });
    }
    // Gives false after 30 seconds, so a request that never comes fails the test and doesn't hang
    // it.
    bool waitArrived(int n) {
        std::unique_lock g(lock);
        return changed.wait_for(g, std::chrono::seconds(30), [&] { return arrived >= n; });
    }
    void release() {
        std::lock_guard g(lock);
        open = true;
        changed.notify_all();
    }
};

TEST(Renewal, CallsForOneTokenShareOneRequestAndAreAnsweredInOrder) {
    RenewRig rig;
    Latch latch;
    const std::string fresh = rig.service.tokenFor(kEmail, kNow + 90000, kNow);
    // The reply has a new token and a new address but no sync token, to show that the first two
    // are replaced and the last is kept.
    rig.service.service().route("/native/renew", [&](const test::FakeRequest&, std::size_t) {
        latch.pass();
        return test::FakeReply::json(nlohmann::json{{"account_token", fresh}, {"email", "ana@new.example"}}.dump());
    });
    std::vector<std::pair<int, RenewResult>> answers;
    // Records whether any answer came off the main thread. The answers are appended without a
    // lock, which relies on them all coming there.
    bool offMain = false;
    for (int i = 0; i < 3; ++i)
        rig.parts.kit.renewal().renewToken([&, i](const RenewResult& r) {
            offMain = offMain || !MainQueue::isMainThread();
            answers.emplace_back(i, r);
        });
    // All three calls were made while the latch was shut, so no answer can have come before the
    // last of them joined. Releasing earlier would let the first request finish and the others
    // start their own.
    ASSERT_TRUE(latch.waitArrived(1));
    latch.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return answers.size() == 3; }, 30));
    // The index in each pair shows the order of the answers as well as their number.
    EXPECT_EQ(answers, (std::vector<std::pair<int, RenewResult>>{
                           {0, RenewResult::renewed()}, {1, RenewResult::renewed()}, {2, RenewResult::renewed()}}));
    EXPECT_FALSE(offMain);
    auto sent = rig.renewals();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + rig.token);
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(sent[0].body), (nlohmann::json{{"app", "orlen-player"}}));
    EXPECT_EQ(rig.parts.kit.token(), fresh);
    EXPECT_EQ(rig.parts.kit.email(), "ana@new.example");
    EXPECT_EQ(rig.parts.kit.syncToken(), "sync-ana");

    // The new token renews with a request of its own.
    rig.parts.kit.renewal().renewToken([&](const RenewResult& r) { answers.emplace_back(3, r); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answers.size() == 4; }, 30));
    ASSERT_EQ(rig.renewals().size(), 2u);
    EXPECT_EQ(rig.renewals()[1].header("authorization"), "Bearer " + fresh);
}

TEST(Renewal, ASignOutWhileTheRequestIsOutWinsOverItsAnswer) {
    struct Case {
        test::FakeReply reply;
        // The late answer is reported as failed in both cases, but with different sentences: one
        // for a new token that was thrown away, one for a refusal that no longer mattered.
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {test::FakeReply::json(R"({"account_token":"new.sig"})"), marivone::MarivoneRenewal::changedNothingSavedLine},
        {test::FakeReply::json(R"({"reason":"session_revoked"})", 401), marivone::MarivoneRenewal::changedLine},
    };
    for (const auto& c : cases) {
        RenewRig rig;
        Latch latch;
        rig.service.service().route("/native/renew", [&](const test::FakeRequest&, std::size_t) {
            latch.pass();
            return c.reply;
        });
        std::optional<RenewResult> result;
        rig.parts.kit.renewal().renewToken([&](const RenewResult& r) { result = r; });
        // The sign-out must fall between the request's arrival and its answer. Without this wait
        // it could come before the request was sent and test something else.
        ASSERT_TRUE(latch.waitArrived(1));
        rig.parts.account.signOut();
        int notices = 0;
        // Watching starts after the sign-out, so the count is of notices caused by the late
        // answer. The mark is removed for the same reason: if it is there at the end, the answer
        // put it there.
        auto watch = rig.parts.center.observe(MarivonePro::accountDidChange, [&](const Notification&) { ++notices; });
        rig.parts.defaults.remove("marivone.account.keyringHandoffDeclined");
        latch.release();
        ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, 30));
        // The result can arrive before other work queued on the main thread. Running that work
        // first gives a stray notice the chance to be counted.
        drainMain();
        EXPECT_EQ(result, RenewResult::failed(c.sentence));
        EXPECT_EQ(notices, 0) << c.sentence;
        // The first case brought a good token. Saving it would sign the user back in after they
        // had signed out.
        EXPECT_EQ(rig.parts.kit.kcLoad("token"), std::nullopt) << c.sentence;
        EXPECT_FALSE(rig.parts.defaults.has("marivone.account.keyringHandoffDeclined")) << c.sentence;
    }
}

TEST(Renewal, TheServicesAnswersAndWhatTheyLeave) {
    struct Case {
        const char* what;
        test::FakeReply reply;
        RenewResult result;
        bool signedOut;
        // No value means that the mark must be absent, which is not the same as false.
        std::optional<bool> declined;
    };
    // The named reasons sign the user out and set the mark, even with status 400. A 401 without
    // such a reason signs out too but leaves the mark unset; its result takes the error text, or
    // "refused" when the body is empty. An empty token and a 503 are failures that keep the user
    // signed in, with the service's error text if there is one and otherwise a sentence with the
    // status.
    const std::vector<Case> cases = {
        {"account deleted", test::FakeReply::json(R"({"reason":"account_deleted"})", 401),
         RenewResult::refused("account_deleted"), true, true},
        {"session revoked", test::FakeReply::json(R"({"reason":"session_revoked"})", 400),
         RenewResult::refused("session_revoked"), true, true},
        {"a 401 with only an error", test::FakeReply::json(R"({"error":"expired"})", 401),
         RenewResult::refused("expired"), true, std::nullopt},
        {"an empty 401", test::FakeReply::withStatus(401), RenewResult::refused("refused"), true, std::nullopt},
        {"a 200 with an empty token", test::FakeReply::json(R"({"account_token":""})"),
         RenewResult::failed("The account service answered 200"), false, std::nullopt},
        {"a 503 with an error", test::FakeReply::json(R"({"error":"down for upkeep"})", 503),
         RenewResult::failed("down for upkeep"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        RenewRig rig;
        rig.service.service().route("/native/renew", c.reply);
        int notices = 0;
        bool itemsGoneAtNotice = false;
        auto watch = rig.parts.center.observe(MarivonePro::accountDidChange, [&](const Notification&) {
            ++notices;
            // Read inside the notice, because a listener that looks at the kit there must already
            // find the token and the sync token gone. Checking after the run would miss a notice
            // sent too early.
            itemsGoneAtNotice = !rig.parts.kit.kcLoad("token") && !rig.parts.kit.kcLoad("sync");
        });
        std::optional<RenewResult> result;
        rig.parts.kit.renewal().renewToken([&](const RenewResult& r) { result = r; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, 30)) << c.what;
        drainMain();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(notices, c.signedOut ? 1 : 0) << c.what;
        // Without a sign-out no notice is expected, so the flag was never set and says nothing.
        if (c.signedOut) { EXPECT_TRUE(itemsGoneAtNotice) << c.what; }
        EXPECT_EQ(rig.parts.kit.signedIn(), !c.signedOut) << c.what;
        EXPECT_EQ(rig.parts.kit.email().empty(), c.signedOut) << c.what;
        EXPECT_EQ(rig.parts.defaults.boolean("marivone.account.keyringHandoffDeclined"), c.declined) << c.what;
    }
}

TEST(Renewal, RenewIfOlderAndTheAutomaticRenewalGoOnlyWhenTheTokenIsOldEnough) {
    {
        RenewRig young(3600);
        std::optional<RenewResult> result;
        // The token is 3,600 seconds old, under the 86,400 asked for, so the answer is "renewed"
        // with no request sent. It still comes through the main queue, so callers can rely on the
        // callback not running inside their own call.
        young.parts.kit.renewal().renewIfOlder(86400, [&](const RenewResult& r) { result = r; });
        EXPECT_FALSE(result) << "answered inside the call";
        ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, 30));
        EXPECT_EQ(result, RenewResult::renewed());
        young.parts.kit.renewal().keepSignInFresh();
        EXPECT_FALSE(young.parts.kit.renewal().autoRenewInFlight());
        EXPECT_EQ(young.service.service().count(), 0u);
    }
    {
        RenewRig expiring;
        // Replaces the saved token with one issued 100 seconds ago that has 30 seconds left. It is
        // young enough to be left alone, so the "not signed in" comes from its nearness to expiry.
        expiring.parts.kit.kcSave("token", expiring.service.tokenFor(kEmail, kNow + 30, kNow - 100));
        std::optional<RenewResult> result;
        expiring.parts.kit.renewal().renewIfOlder(86400, [&](const RenewResult& r) { result = r; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, 30));
        EXPECT_EQ(result, RenewResult::notSignedIn());
    }
    {
        // Exactly the default age, which shows that the limit itself already counts as old enough.
        RenewRig old(marivone::MarivoneRenewal::defaultAutoRenewAge);
        Latch latch;
        old.service.service().route("/native/renew", [&](const test::FakeRequest&, std::size_t) {
            latch.pass();
            return test::FakeReply::json(R"({"account_token":"renewed.sig"})");
        });
        auto& renewal = old.parts.kit.renewal();
        renewal.keepSignInFresh();
        EXPECT_TRUE(renewal.autoRenewInFlight());
        ASSERT_TRUE(latch.waitArrived(1));
        // The first request is still held at the latch, so this second call must find it in flight
        // and send nothing. The automatic renewal takes no callback here; autoRenewInFlight() is
        // how the test sees it end.
        renewal.keepSignInFresh();
        latch.release();
        ASSERT_TRUE(MainQueue::runUntil([&] { return !renewal.autoRenewInFlight(); }, 30));
        EXPECT_EQ(old.renewals().size(), 1u);
        EXPECT_EQ(old.parts.kit.kcLoad("token"), "renewed.sig");
    }
}

TEST(Renewal, AShutGateSendsNothing) {
    test::FakeAccountService service;
    // The service is running and reachable, so the zero count below is due to the shut gate and
    // not to a failed connection.
    KitParts parts(false, nullptr, service.origin());
    parts.kit.configure("orlen-player", "orlen");
    std::vector<RenewResult> results;
    parts.kit.renewal().renewToken([&](const RenewResult& r) { results.push_back(r); });
    // An age of 0 leaves no token too young to renew, so youth can't be the reason that nothing is
    // sent.
    parts.kit.renewal().renewIfOlder(0, [&](const RenewResult& r) { results.push_back(r); });
    parts.kit.renewal().keepSignInFresh();
    ASSERT_TRUE(MainQueue::runUntil([&] { return results.size() == 2; }, 30));
    EXPECT_EQ(results, (std::vector<RenewResult>{RenewResult::notSignedIn(), RenewResult::notSignedIn()}));
    EXPECT_FALSE(parts.kit.renewal().autoRenewInFlight());
    EXPECT_EQ(service.service().count(), 0u);
    RecordingOpener opener;
    EXPECT_FALSE(parts.kit.yourData().openDownloadMyData(opener));
    std::optional<bool> deleted;
    // The callback still has to come, with false, although no page opens. A caller waiting for it
    // would otherwise wait for good.
    parts.kit.yourData().openYourData(opener, [&](bool d) { deleted = d; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return deleted.has_value(); }, 30));
    EXPECT_EQ(deleted, false);
    EXPECT_TRUE(opener.opened.empty());
}

TEST(YourData, TheAddressesCarryTheProductOnlyWhereAsked) {
    KitParts parts(true, nullptr, "https://accounts.example");
    parts.kit.configure("orlen player", "orlen");
    // The space in the product's name becomes %20, and the query stands before the "#data"
    // fragment; placed after it, the query would be part of the fragment.
    EXPECT_EQ(parts.kit.yourData().yourDataURL(), "https://accounts.example/account?app=orlen%20player#data");
    EXPECT_EQ(parts.kit.yourData().yourDataBrowserURL(), "https://accounts.example/account#data");
    RecordingOpener opener;
    // The download uses the browser address, the one without the product.
    EXPECT_TRUE(parts.kit.yourData().openDownloadMyData(opener));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://accounts.example/account#data"});
}

TEST(YourData, OnePageAtATimeAndTheRenewalAfterItTellsOfADeletedAccount) {
    RenewRig rig;
    rig.service.service().route("/native/renew", test::FakeReply::json(R"({"reason":"account_deleted"})", 401));
    RecordingOpener opener;
    std::optional<bool> first, second;
    bool itemsGone = false;
    rig.parts.kit.yourData().openYourData(opener, [&](bool deleted) {
        // Taken inside the callback: a caller told of the deletion must already find the saved
        // token and email gone.
        itemsGone = !rig.parts.kit.kcLoad("token") && !rig.parts.kit.kcLoad("email");
        first = deleted;
    });
    EXPECT_TRUE(rig.parts.kit.yourData().live());
    // The first page is still live, so this call is answered false at once in its own right and
    // opens nothing. The single entry in opener.opened confirms it, and the first callback goes on
    // waiting.
    rig.parts.kit.yourData().openYourData(opener, [&](bool deleted) { second = deleted; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return second.has_value(); }, 30));
    EXPECT_EQ(second, false);
    EXPECT_FALSE(first) << "the first page is still on screen";
    EXPECT_EQ(opener.opened, std::vector<std::string>{rig.service.origin() + "/account?app=orlen-player#data"});

    // The user is back in one of our windows.
    rig.parts.center.post(WindowTracker::didBecomeActive);
    ASSERT_TRUE(MainQueue::runUntil([&] { return first.has_value(); }, 30));
    EXPECT_EQ(first, true);
    EXPECT_TRUE(itemsGone);
    EXPECT_FALSE(rig.parts.kit.yourData().live());
}

TEST(YourData, SignedOutOrRevokedIsNoDeletion) {
    {
        RenewRig rig;
        rig.parts.account.signOut();
        RecordingOpener opener;
        std::optional<bool> deleted;
        rig.parts.kit.yourData().openYourData(opener, [&](bool d) { deleted = d; });
        // With no session there is nothing to renew, so coming back gives false without a single
        // request.
        rig.parts.center.post(WindowTracker::didBecomeActive);
        ASSERT_TRUE(MainQueue::runUntil([&] { return deleted.has_value(); }, 30));
        EXPECT_EQ(deleted, false);
        EXPECT_EQ(rig.service.service().count(), 0u);
    }
    {
        RenewRig rig;
        // This refusal signs the user out just as a deletion does, so being signed out afterwards
        // can't be taken as proof of one. The reason decides the answer.
        rig.service.service().route("/native/renew", test::FakeReply::json(R"({"reason":"session_revoked"})", 401));
        RecordingOpener opener;
        std::optional<bool> deleted;
        rig.parts.kit.yourData().openYourData(opener, [&](bool d) { deleted = d; });
        rig.parts.center.post(WindowTracker::didBecomeActive);
        ASSERT_TRUE(MainQueue::runUntil([&] { return deleted.has_value(); }, 30));
        EXPECT_EQ(deleted, false);
        EXPECT_FALSE(rig.parts.kit.signedIn()) << "the refusal removed the session";
    }
    {
        RenewRig rig;
        RecordingOpener opener;
        // When the page can't be opened, no return to the window is waited for: live() is false
        // straight after the call, and the answer comes without didBecomeActive being posted.
        // Staying live would block the next attempt to open the page.
        opener.works = false;
        std::optional<bool> deleted;
        rig.parts.kit.yourData().openYourData(opener, [&](bool d) { deleted = d; });
        EXPECT_FALSE(rig.parts.kit.yourData().live());
        ASSERT_TRUE(MainQueue::runUntil([&] { return deleted.has_value(); }, 30));
        EXPECT_EQ(deleted, false);
    }
}

}  // namespace
}  // namespace orlen::accounttest
