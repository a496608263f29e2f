// The sync menu's flows and the automatic sends, on a time line of the
// test's own: the sends go to a recording transport, the cards answer as
// each test scripts them, the sign-in code lives in the memory keyring.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "ChannelSignIns/ChannelSignInsSettings.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "SignInData/SignInCodeStore.hpp"
#include "ChannelSignIns/KeptClipboard.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Shown = std::vector<std::pair<std::string, std::string>>;

// Runs the sync flows with every answer in the test's hands. A send is only queued in Sends and
// stays under way until the test calls its done, so the flows can be examined in between; a copy
// is answered at once from pullAnswer. Time moves by advance alone, which makes the delays of the
// automatic sends exact. The preferences and the code store belong to the fixture and not to the
// flows, so makeFlows can begin a second run over what the first one left behind.
struct ScriptedCards final : SignInSyncFlows::Cards {
    Shown notices;
    std::vector<std::string> codesShown;
    std::vector<std::string> asked;  // titles of every card with a choice or a field
    // False is the code card dismissed: the code was shown but not accepted.
    bool confirmCode = true;
    std::optional<std::string> typed;
    // Three answers: true locks with a code, false leaves the sign-ins to the account, and nullopt
    // is the question cancelled.
    std::optional<bool> lock;
    bool replace = false;
    void notice(const std::string& title, const std::string& message) override { notices.emplace_back(title, message); }
    bool showCode(const std::string& title, const std::string&, const std::string& verb,
                  const std::string& code) override {
        asked.push_back(title);
        EXPECT_EQ(verb, "Copy and Continue");
        codesShown.push_back(code);
        return confirmCode;
    }
    std::optional<std::string> askSecret(const std::string& title, const std::string&, const std::string&,
                                         const std::string&) override {
        asked.push_back(title);
        return typed;
    }
    std::optional<bool> choose(const std::string& title, const std::string&, const std::string&,
                               const std::string&) override {
        asked.push_back(title);
        return lock;
    }
    bool confirm(const std::string& title, const std::string&, const std::string&) override {
        asked.push_back(title);
        return replace;
    }
};

// Keeps events and failures as lists, so a test can compare the whole list and notice one count
// too many.
struct RecordedUsage final : UsageCounting {
    std::vector<UsageEvent> events;
    std::vector<FailureName> failures;
    void record(UsageEvent event) override { events.push_back(event); }
    void fail(FailureName name) override { failures.push_back(name); }
    void start(UsageEvent) override {}
    void stop(UsageEvent) override {}
};

// The sends as the flows start them; each answered by the test.
struct Sends {
    // A send as the flows handed it over. Until done is called the flows count it as running, and
    // they start no other automatic send.
    struct Push {
        SignInSealing::Sealing sealing;
        // How to treat a copy locked by another code: automatic sends pass refuse, the menu's
        // first try passes report, and replace comes after the user agreed to it.
        CloudSignIns::LockedCopy locked;
        std::function<void(CloudSignIns::PushResult)> done;
        double at;
    };
    // A deque, because push_back leaves its elements where they are: pushes[0].done can start the
    // replacing send, which appends pushes[1] while the first entry's function is still running. A
    // vector could move that function away in mid-call.
    std::deque<Push> pushes;
    // What the flows gave when the transport asked for the code; nullopt is a cancelled card.
    std::vector<std::optional<std::string>> pullCodes;
    std::function<CloudSignIns::PullResult()> pullAnswer = [] { return CloudSignIns::PullResult(3); };
};

struct SyncFlows : ::testing::Test {
    NotificationCenter center;
    Defaults defaults{"sync-flows-test", test::freshFolder("sync-flows"), Defaults::Mode::Memory};
    test::TestAccount account{defaults, center, {"https://accounts.example", true, Clock::system(), nullptr, {}}};
    AccountSession session{account.kit};
    MemoryKeychainItems items;
    SignInCodeStore codes{items, "sync-flows"};
    ScriptedCards cards;
    test::KeptClipboard clipboard;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    Sends sends;
    std::vector<std::string> log;
    RecordedUsage usage;
    std::unique_ptr<SignInSyncFlows> flows;
    Published<std::set<std::string>> signedIn;

    // The flows start with an account signed in; the test of the signed-out case empties the token
    // later.
    void SetUp() override {
        account.signIn("token.sig", "ana@example.com", "sync-ana");
        makeFlows();
    }
    // The flows of one run, over the fixture's preferences and keyring.
    void makeFlows() {
        flows = std::make_unique<SignInSyncFlows>(SignInSyncFlows::Parts{
            session, defaults, codes, cards, clipboard, time,
            [this](SignInSealing::Sealing s, CloudSignIns::LockedCopy l, std::function<void(CloudSignIns::PushResult)> d) {
                // Stamped with the manual time line, so a test can subtract its own start and get
                // exactly 30.
                sends.pushes.push_back({s, l, std::move(d), time->wall()});
            },
            [this](CloudSignIns::Passphrase ask, std::function<void(CloudSignIns::PullResult)> done) {
                // The transport asks for the code through the flows' own callback. A nullopt
                // answer becomes SyncError::cancelled, which the flows must end quietly and not
                // tell as a failure.
                ask([this, done](std::optional<std::string> code) {
                    sends.pullCodes.push_back(code);
                    if (!code) return done(std::unexpected(std::make_exception_ptr(SyncError::cancelled())));
                    done(sends.pullAnswer());
                });
            },
            [](const std::string& id) -> std::optional<std::string> {
                // Two ids have names. The others, such as peacock, give nullopt, and the notice
                // then shows the id itself.
                if (id == "netflix") return "Netflix";
                if (id == "hbomax") return "Max";
                return std::nullopt;
            },
            [this](const std::string& line) { log.push_back(line); }, [this] { return &usage; }});
    }
    // The size is fixed at 1234, the number the log line is compared with.
    static SignInSealing::ExportResult sent(int channels, std::vector<std::string> trimmed = {}) {
        return {channels, std::move(trimmed), 1234};
    }
    // Empty when the send is sealed for the account, so comparing with a code also fails on the
    // wrong kind of sealing.
    std::string code(const Sends::Push& push) {
        auto* p = std::get_if<SignInSealing::Passphrase>(&push.sealing);
        return p ? p->text : std::string();
    }
};

TEST_F(SyncFlows, AlreadySignedInAtStartSendsAtThirtySecondsAndSkipsTheLaunchSend) {
    defaults.set(ChannelSignInsSettings::lockWithCode.key(), false);
    // Set before the automatic sends start: a channel that is already signed in must count as a
    // gain, though no change is ever published.
    signedIn.set({"netflix"});
    const double start = time->wall();
    flows->startAutoPush(signedIn);
    time->advance(29);
    // 29 s and then one more pin the delay from both sides.
    EXPECT_TRUE(sends.pushes.empty());
    time->advance(1);
    ASSERT_EQ(sends.pushes.size(), 1u);
    EXPECT_DOUBLE_EQ(sends.pushes[0].at - start, 30);
    EXPECT_EQ(sends.pushes[0].locked, CloudSignIns::LockedCopy::refuse);
    EXPECT_TRUE(std::holds_alternative<SignInSealing::Account>(sends.pushes[0].sealing));
    sends.pushes[0].done(sent(2, {"netflix", "hbomax"}));
    // This is 70 s after the start, when the launch send would have come (the next test sees it by
    // 61 s), but only 40 s after the last send.
    time->advance(40);
    EXPECT_EQ(sends.pushes.size(), 1u) << "the launch send came within 300 s of the last";
    EXPECT_TRUE(usage.events.empty()) << "an automatic send was counted";
    EXPECT_EQ(log, std::vector<std::string>{"Orlen sign-ins: sent 2 channels (1234 bytes, a channel signed in); "
                                            "stored data left out for netflix,hbomax"});
    ASSERT_TRUE(ChannelCloudSync::lastEvent(defaults, ChannelSignInsSettings::lastPush.key()));
    EXPECT_EQ(ChannelCloudSync::lastEvent(defaults, ChannelSignInsSettings::lastPush.key())->second, 2);

    // A shrinking set starts nothing; a gain 20 s after another gives one send, 30 s after the later.
    time->advance(400);
    // By now 440 s have passed since the last send, so the silence that follows is due to the
    // shrinking set and not to the 300 s spacing.
    signedIn.set({});
    time->advance(60);
    EXPECT_EQ(sends.pushes.size(), 1u);
    signedIn.set({"youtube"});
    time->advance(20);
    // With the first gain at 0 and this one at 20, the 29 s that follow reach 49, past the first
    // gain's 30, with nothing sent. The later gain restarted the wait, and the send comes at 50.
    signedIn.set({"youtube", "netflix"});
    time->advance(29);
    EXPECT_EQ(sends.pushes.size(), 1u);
    time->advance(1);
    ASSERT_EQ(sends.pushes.size(), 2u);
    sends.pushes[1].done(std::unexpected(std::make_exception_ptr(SyncError::conflict())));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].starts_with("Orlen sign-ins: automatic send failed (a channel signed in): ")) << log[1];
    // The words after the colon come from the error; the test asks only that there are some.
    EXPECT_GT(log[1].size(), std::string("Orlen sign-ins: automatic send failed (a channel signed in): ").size());
}

TEST_F(SyncFlows, AutomaticSendsAreHeldByTheAccountUntilLockedAndNeverAskForACode) {
    flows->startAutoPush(signedIn);
    time->advance(61);
    ASSERT_EQ(sends.pushes.size(), 1u) << "no lock chosen: the account holds the sign-ins";
    EXPECT_TRUE(std::holds_alternative<SignInSealing::Account>(sends.pushes[0].sealing));
    // An absent preference means the user has not been asked. Writing false here would keep the
    // menu from ever putting the question.
    EXPECT_FALSE(defaults.boolean(ChannelSignInsSettings::lockWithCode.key()).has_value())
        << "the send chose for the user";
    sends.pushes[0].done(sent(1));
    defaults.set(ChannelSignInsSettings::lockWithCode.key(), true);
    // The lock needs a code and none is stored: an automatic send gives up without a card, since
    // the user did not start it.
    time->advance(SignInSyncFlows::period);
    EXPECT_EQ(sends.pushes.size(), 1u) << "the lock is on and no code is stored";
    EXPECT_TRUE(cards.asked.empty());
    codes.storePassphrase("ABCDE-FGHJK", false);
    time->advance(SignInSyncFlows::period);
    ASSERT_EQ(sends.pushes.size(), 2u);
    EXPECT_EQ(code(sends.pushes[1]), "ABCDE-FGHJK");
    EXPECT_TRUE(cards.asked.empty());
    // While it runs, another trigger does nothing.
    flows->autoPush("every three hours");
    // The second send is still unanswered, so neither the direct call nor a whole period may start
    // another beside it.
    time->advance(SignInSyncFlows::period);
    EXPECT_EQ(sends.pushes.size(), 2u);
    // Signed out: nothing.
    sends.pushes[1].done(sent(1));
    // The send was finished just above, so the silence now comes from the empty token and not from
    // a send still running.
    account.kit.kcSave("token", "");
    time->advance(SignInSyncFlows::period);
    EXPECT_EQ(sends.pushes.size(), 2u);
}

TEST_F(SyncFlows, TheMenuSendAsksOnceShowsTheCodeReadOnlyStoresItAndAsksBeforeReplacing) {
    cards.lock = true;
    flows->pushFlow();
    ASSERT_EQ(cards.codesShown.size(), 1u);
    const std::string shown = cards.codesShown[0];
    // The whole list is compared: the lock question first, then the code, and no third card.
    EXPECT_EQ(cards.asked, (std::vector<std::string>{SignInSyncFlows::lockTitle, SignInSyncFlows::codeTitle}));
    EXPECT_EQ(defaults.boolean(ChannelSignInsSettings::lockWithCode.key()), true);
    EXPECT_EQ(clipboard.offered, std::vector<std::string>{shown});
    // The card, the clipboard, the keyring and the send must all hold the same string; otherwise
    // the user would keep a code that does not open the copy.
    EXPECT_EQ(codes.storedPassphrase(), shown);
    ASSERT_EQ(sends.pushes.size(), 1u);
    EXPECT_EQ(code(sends.pushes[0]), shown);
    EXPECT_EQ(sends.pushes[0].locked, CloudSignIns::LockedCopy::report);
    EXPECT_TRUE(flows->pushing());

    // Another code holds the account's copy: Replace sends again, replacing it.
    cards.replace = true;
    // The replace card is asked inside this call, and its yes starts the second send at once,
    // without another trip to the menu.
    sends.pushes[0].done(std::unexpected(std::make_exception_ptr(SyncError::lockedByAnotherCode())));
    EXPECT_EQ(cards.asked.back(), SignInSyncFlows::replaceTitle);
    ASSERT_EQ(sends.pushes.size(), 2u);
    EXPECT_EQ(sends.pushes[1].locked, CloudSignIns::LockedCopy::replace);
    sends.pushes[1].done(sent(1, {"netflix", "peacock", "hbomax"}));
    EXPECT_FALSE(flows->pushing());
    ASSERT_EQ(cards.notices.size(), 1u);
    EXPECT_EQ(cards.notices[0].first, "Saved 1 channel sign-in");
    // Names where the lookup has one, the bare id for peacock, and a comma before the "and".
    EXPECT_NE(cards.notices[0].second.find("Other saved data for Netflix, peacock, and Max was left out"),
              std::string::npos)
        << cards.notices[0].second;

    // The next send uses the stored code and asks nothing; Cancel on the replace card ends it.
    cards.asked.clear();
    cards.replace = false;
    flows->pushFlow();
    ASSERT_EQ(sends.pushes.size(), 3u);
    EXPECT_EQ(code(sends.pushes[2]), shown);
    sends.pushes[2].done(std::unexpected(std::make_exception_ptr(SyncError::lockedByAnotherCode())));
    EXPECT_EQ(cards.asked, std::vector<std::string>{SignInSyncFlows::replaceTitle});
    // Still the three sends, and no new notice: declining to replace is a choice, not a failure to
    // report.
    EXPECT_EQ(sends.pushes.size(), 3u);
    EXPECT_EQ(cards.notices.size(), 1u);
}

// The keyring refuses to keep the code (locked, no collection): nothing is
// sent with it, the user is told, and the next send offers the same code
// again rather than a new one; only "Generate a code" makes another.
TEST_F(SyncFlows, ACodeTheKeyringRefusedIsNeverReplacedUnaskedAndNothingIsSentWithIt) {
    cards.lock = true;
    items.setLocked(true);
    flows->pushFlow();
    ASSERT_EQ(cards.codesShown.size(), 1u);
    const std::string shown = cards.codesShown[0];
    EXPECT_TRUE(sends.pushes.empty()) << "sent with a code kept nowhere";
    const Shown refusal{{SignInSyncFlows::codeRefusedTitle, SignInSyncFlows::codeRefusedMessage}};
    EXPECT_EQ(cards.notices, refusal);
    EXPECT_TRUE(flows->codeRefused());
    // The notice has to name the command that gets the user out of this state, in that command's
    // own words.
    EXPECT_NE(std::string(SignInSyncFlows::codeRefusedMessage).find("\"Generate a code\""), std::string::npos);

    // Still refused: the same code is offered again, no new one is shown.
    flows->pushFlow();
    // Still the one card from the first try, while the notices go from 1 to 2: the refusal is told
    // each time, the code is not made anew.
    EXPECT_EQ(cards.codesShown.size(), 1u);
    EXPECT_TRUE(sends.pushes.empty());
    EXPECT_EQ(cards.notices.size(), 2u);
    // The automatic sends never mint one either.
    flows->autoPush("every three hours");
    EXPECT_TRUE(sends.pushes.empty());

    // Unlocked: the code the user saw is stored and sent.
    items.setLocked(false);
    flows->pushFlow();
    EXPECT_EQ(cards.codesShown.size(), 1u);
    // A missing code becomes an empty one here, so the comparison fails cleanly instead of reading
    // an empty optional.
    EXPECT_EQ(codes.find(false).value_or(SignInCodeStore::Code{}).code, shown);
    ASSERT_EQ(sends.pushes.size(), 1u);
    EXPECT_EQ(code(sends.pushes[0]), shown);
    EXPECT_FALSE(flows->codeRefused());
    // The record is removed, not set to false, so the next run finds no trace of the refusal.
    EXPECT_FALSE(defaults.has(ChannelSignInsSettings::codeRefused.key()));
}

// A refusal outlives the run that holds the code only as its record: the
// next run sends nothing and makes no code until the user chooses one.
TEST_F(SyncFlows, AfterARefusalInAnEarlierRunOnlyGenerateACodeMakesANewOne) {
    cards.lock = true;
    items.setLocked(true);
    flows->pushFlow();
    ASSERT_TRUE(flows->codeRefused());
    // Unlocked before the next run, so what holds that run back is the recorded refusal and not
    // the keyring.
    items.setLocked(false);
    // Ended before the next is made: assigning alone would build the new flows while the old ones
    // were still alive.
    flows.reset();
    makeFlows();  // the next run
    cards.notices.clear();
    flows->pushFlow();
    // The one card is from the first run. The new run cannot offer that code again, because the
    // refusal was recorded without it.
    EXPECT_EQ(cards.codesShown.size(), 1u) << "a new code was made unasked";
    EXPECT_TRUE(sends.pushes.empty());
    EXPECT_EQ(cards.notices.size(), 1u);
    EXPECT_EQ(codes.find(false), std::nullopt);

    flows->generateCode();
    ASSERT_EQ(cards.codesShown.size(), 2u);
    const std::string chosen = cards.codesShown[1];
    EXPECT_NE(chosen, cards.codesShown[0]);
    EXPECT_EQ(clipboard.offered.back(), chosen);
    // Making a code and sending are separate steps: the code is stored and the refusal lifted
    // here, and the next pushFlow sends with it.
    EXPECT_TRUE(sends.pushes.empty()) << "generating a code sent the sign-ins";
    EXPECT_FALSE(flows->codeRefused());
    flows->pushFlow();
    ASSERT_EQ(sends.pushes.size(), 1u);
    EXPECT_EQ(code(sends.pushes[0]), chosen);
}

TEST_F(SyncFlows, TheCodeFollowsOnlyWhereTheKeyringCarriesIt) {
    EXPECT_FALSE(flows->passphraseCanFollowYou());
    items.setCarriesAcrossDevices(true);
    EXPECT_FALSE(flows->passphraseCanFollowYou()) << "asked again";
    // The keyring is asked when the flows are built, so the change shows in a new object and not
    // in the old one. Its callbacks can stay empty because the question sends nothing.
    SignInSyncFlows carried(SignInSyncFlows::Parts{session, defaults, codes, cards, clipboard, time, {}, {}, {}, {}, {}});
    EXPECT_TRUE(carried.passphraseCanFollowYou());
}

TEST_F(SyncFlows, ACancelledCodeOrChoiceSendsNothing) {
    cards.lock = std::nullopt;
    flows->pushFlow();
    // A cancelled question leaves the preference absent, so the next send from the menu asks
    // again.
    EXPECT_FALSE(defaults.boolean(ChannelSignInsSettings::lockWithCode.key()).has_value());
    cards.lock = true;
    cards.confirmCode = false;
    flows->pushFlow();
    EXPECT_TRUE(sends.pushes.empty());
    // A code the user did not accept may be neither stored nor offered; otherwise a later send
    // could lock the copy with a code nobody kept.
    EXPECT_EQ(codes.find(false), std::nullopt);
    EXPECT_TRUE(clipboard.offered.empty());
    EXPECT_TRUE(cards.notices.empty());
    // The account holds them: no code at all, and a failure is told.
    defaults.set(ChannelSignInsSettings::lockWithCode.key(), false);
    flows->pushFlow();
    ASSERT_EQ(sends.pushes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SignInSealing::Account>(sends.pushes[0].sealing));
    sends.pushes[0].done(std::unexpected(std::make_exception_ptr(SyncError::notSignedIn())));
    ASSERT_EQ(cards.notices.size(), 1u);
    EXPECT_EQ(cards.notices[0].first, "Couldn't send your sign-ins.");
    // One failure for three tries: the two cancelled ones are not counted.
    EXPECT_EQ(usage.failures, std::vector<FailureName>{FailureName::signInsSendFailed});
    EXPECT_FALSE(flows->pushing());
}

TEST_F(SyncFlows, TheCopyAsksForTheCodeStoresItAndTellsTheCount) {
    // Cancelled: nothing shown, nothing recorded.
    cards.typed = std::nullopt;
    flows->pullFlow();
    EXPECT_TRUE(cards.notices.empty());
    // A cancelled copy must not leave a "last copied" record, which would tell of sign-ins that
    // never came.
    EXPECT_FALSE(ChannelCloudSync::lastEvent(defaults, ChannelSignInsSettings::lastPull.key()));
    cards.typed = "abcde-fghjk";
    flows->pullFlow();
    EXPECT_EQ(sends.pullCodes.back(), "abcde-fghjk");
    // The code is stored as typed, lower case and dash included.
    EXPECT_EQ(codes.storedPassphrase(), "abcde-fghjk");
    ASSERT_EQ(cards.notices.size(), 1u);
    EXPECT_EQ(cards.notices[0], (std::pair<std::string, std::string>{"Copied 3 channel sign-ins",
                                                                    SignInSyncFlows::pulledMessage}));
    EXPECT_EQ(ChannelCloudSync::lastEvent(defaults, ChannelSignInsSettings::lastPull.key())->second, 3);
    // Stored now: not asked again; a failure is told.
    cards.asked.clear();
    sends.pullAnswer = [] { return CloudSignIns::PullResult(std::unexpected(std::make_exception_ptr(SyncError::http(500)))); };
    flows->pullFlow();
    // The first copy stored the code, so this one goes straight to the transport even though it
    // then fails.
    EXPECT_TRUE(cards.asked.empty());
    EXPECT_EQ(cards.notices.back().first, "Could not pull sign-ins.");
    // The cancelled copy counted nothing; the menu's copies count, automatic sends never do.
    EXPECT_EQ(usage.events, std::vector<UsageEvent>{UsageEvent::signInsBrought});
    EXPECT_EQ(usage.failures, std::vector<FailureName>{FailureName::signInsBringFailed});
}

TEST(ChannelCloudSyncCopy, NamesTitlesAndRecords) {
    auto nameOf = [](const std::string& id) -> std::optional<std::string> {
        if (id == "netflix") return "Netflix";
        if (id == "disneyplus") return "Disney+";
        return std::nullopt;
    };
    // One row for each shape of the list: none, one, two joined without a comma, three with one
    // before the "and". An id without a name stands for itself.
    const std::vector<std::pair<std::vector<std::string>, std::string>> names = {
        {{}, "some services"},
        {{"site-1"}, "site-1"},
        {{"netflix", "disneyplus"}, "Netflix and Disney+"},
        {{"disneyplus", "site-1", "netflix"}, "Disney+, site-1, and Netflix"},
    };
    for (const auto& [ids, text] : names) EXPECT_EQ(ChannelCloudSync::Copy::names(ids, nameOf), text);
    // The singular is for 1; the 0 on the next line takes the plural.
    EXPECT_EQ(ChannelCloudSync::Copy::pushedTitle(1), "Saved 1 channel sign-in");
    EXPECT_EQ(ChannelCloudSync::Copy::pulledTitle(0), "Copied 0 channel sign-ins");

    auto read = ChannelCloudSync::readRecord("2024-05-01T09:30:00Z|7");
    ASSERT_TRUE(read);
    // Midnight of that day in UTC is 1714521600, and 9 h 30 min add 34200.
    EXPECT_DOUBLE_EQ(read->first, 1714555800);
    EXPECT_EQ(read->second, 7);
    // Both halves must be present and whole: "7x" is refused and not read as 7, and a bar with
    // nothing on one side is no record.
    for (const char* bad : {"2024-05-01T09:30:00Z|", "2024-05-01T09:30:00Z", "|7", "2024-05-01T09:30:00Z|7x",
                            "yesterday|7", "2024-05-01T09:30:00Z|seven"})
        EXPECT_FALSE(ChannelCloudSync::readRecord(bad)) << bad;
    // The .9 is cut off, not rounded up to 09:30:01.
    EXPECT_EQ(ChannelCloudSync::recordText(7, 1714555800.9), "2024-05-01T09:30:00Z|7");
}

}  // namespace
}  // namespace orlen
