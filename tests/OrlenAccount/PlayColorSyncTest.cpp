// The play colour against a loopback account service: which stamp wins a
// pull, what a push stamps and sends, and that nothing goes out without a
// sync token.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/Base64.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/PlayColorSync.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/FakeAccountService.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

constexpr const char* kAna = "ana@example.com";
constexpr const char* kDocument = "orlen-player-prefs";
constexpr const char* kKey = "orlen.mark.play";
// An upper bound for each wait. The waits end as soon as their condition holds, so a passing run
// does not spend this time.
constexpr double kCeiling = 30;

// "mauve" is left out on purpose by the table below, which uses it as the colour that is not
// known.
struct Colors final : PlayColorChoices {
    std::string key() const override { return kKey; }
    bool isKnown(std::string_view raw) const override { return raw == "gold" || raw == "ember" || raw == "teal"; }
};

// nlohmann's default object keeps its keys sorted, so the same members give the same text; the
// push test relies on this when it compares encoded payloads.
std::string payload(const nlohmann::json& inner) { return inner.dump(); }

// The order of the members matters: the sign-in needs the service's origin and the defaults, the
// sync needs the session, client, colours and clock, and each vector is declared before the
// observer that fills it.
class PlayColorSyncTest : public ::testing::Test {
protected:
    test::FakeAccountService service;
    NotificationCenter center;
    Defaults defaults{"play-colour-test", test::freshFolder("prefs"), Defaults::Mode::Memory};
    // The quarter second shows up in the stamp: 1,800,000,000.25 seconds become 1,800,000,000,250
    // milliseconds.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'800'000'000.25);
    test::TestAccount signedIn{defaults, center, {service.origin()}};
    AccountSession account{signedIn.kit};
    HttpClient http;
    Colors colors;
    PlayColorSync sync{{account, http, defaults, colors, clock}};

    void SetUp() override {
        service.addAccount(kAna, "sync-ana");
        service.serveDocument(kDocument);
        signedIn.signIn("token", kAna, "sync-ana");
    }
    void hold(const std::string& inner) {
        // Held at version 3, so an accepted write shows as version 4.
        service.setDocument(kAna, kDocument, {.exists = true, .payload = inner, .version = 3});
    }
    std::size_t requests() const { return service.requests().size(); }
    // The colours stored from now on, in order.
    std::vector<std::string> stored;
    Defaults::Token watch = defaults.observe(kKey, [this](const std::string&, const std::optional<Defaults::Value>& v) {
        if (v && v->is_string()) stored.push_back(v->get<std::string>());
    });
    std::vector<std::int64_t> stamps;
    Defaults::Token stampWatch = defaults.observe("orlen.mark.play.updatedAt",
                                                  [this](const std::string&, const std::optional<Defaults::Value>& v) {
                                                      if (v && v->is_number_integer()) stamps.push_back(v->get<std::int64_t>());
                                                  });
    // Pulls; then, once the service saw that read, pulls a far newer copy and
    // waits until it lands: the worker and the main loop keep their order, so
    // whatever the first pull did is done by then and shows in `stored`.
    void pull() {
        // The observers also see the values a test sets itself, such as "teal" in the table, so
        // those are dropped before the pull.
        stored.clear();
        stamps.clear();
        const std::size_t before = requests();
        sync.pull();
        // The held copy may change only after the first read has reached the service, or that read
        // could meet the newer copy. A failed assertion leaves this helper only, not the calling
        // test.
        ASSERT_TRUE(MainQueue::runUntil([&] { return requests() > before; }, kCeiling));
        // The stamp is above all others used here, so this copy always wins. Its "gold" marks the
        // end of the wait, so no test may expect the first pull to adopt "gold". Afterwards the
        // local stamp is the sentinel, and a test must set it again before the next pull.
        hold(payload({{"play", "gold"}, {"updatedAt", kSentinel}}));
        sync.pull();
        ASSERT_TRUE(MainQueue::runUntil([&] { return !stored.empty() && stored.back() == "gold"; }, kCeiling));
        // Takes away the marker's own entries, which leaves what the first pull stored.
        stored.pop_back();
        if (!stamps.empty()) stamps.pop_back();
    }
    static constexpr std::int64_t kSentinel = 9'000'000'000'000;
};

TEST_F(PlayColorSyncTest, AStrictlyNewerAccountStampWinsAndNothingElseDoes) {
    struct Case {
        const char* what;
        std::string inner;
        bool exists;
        std::int64_t local;
        std::vector<std::string> adopted;
    };
    // A missing or text stamp counts as 0 and is met by a local stamp of 0: since only a strictly
    // greater stamp wins, such a copy can never be adopted. Had "9999" been read as a number, its
    // row would have adopted "ember".
    const std::vector<Case> cases = {
        {"newer wins", payload({{"play", "ember"}, {"updatedAt", 2000}}), true, 1000, {"ember"}},
        {"equal keeps local", payload({{"play", "ember"}, {"updatedAt", 1000}}), true, 1000, {}},
        {"older keeps local", payload({{"play", "ember"}, {"updatedAt", 999}}), true, 1000, {}},
        {"unknown colour", payload({{"play", "mauve"}, {"updatedAt", 5000}}), true, 1000, {}},
        {"no updatedAt is 0", payload({{"play", "ember"}}), true, 0, {}},
        {"a text stamp is 0", payload({{"play", "ember"}, {"updatedAt", "9999"}}), true, 0, {}},
        {"exists false", payload({{"play", "ember"}, {"updatedAt", 5000}}), false, 1000, {}},
        {"not an object", "[\"ember\"]", true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults.set(kKey, "teal");
        // Also undoes the sentinel stamp that the previous row's pull left behind.
        defaults.set("orlen.mark.play.updatedAt", c.local);
        if (c.exists) hold(c.inner);
        else service.setDocument(kAna, kDocument, {});
        pull();
        EXPECT_EQ(stored, c.adopted);
        // An adopted colour brings the account's stamp with it, 2000 here, and not the time on the
        // local clock.
        EXPECT_EQ(stamps, c.adopted.empty() ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{2000});
    }
    auto get = service.requests().back();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/api/appsync/orlen-player-prefs");
    EXPECT_EQ(get.header("authorization"), "Bearer sync-ana");
    EXPECT_EQ(get.header("accept"), "application/json");
}

TEST_F(PlayColorSyncTest, APushStampsFirstSendsTwoMembersAndAPullOfTheOlderCopyKeepsIt) {
    hold(payload({{"play", "ember"}, {"updatedAt", 1'700'000'000'000}}));
    defaults.set(kKey, "teal");
    sync.push("teal");
    // Checked before the main loop runs, so the stamp must be stored within push itself and not
    // when the service answers.
    EXPECT_EQ(defaults.integer("orlen.mark.play.updatedAt"), 1'800'000'000'250);
    ASSERT_TRUE(MainQueue::runUntil([&] { return service.document(kAna, kDocument).version == 4; }, kCeiling));
    auto put = service.requests().back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.header("content-type"), "application/json");
    auto body = nlohmann::json::parse(put.body);
    // The whole body is compared, so there is no if_version: unlike the client's writes, this one
    // does not depend on the version held.
    EXPECT_EQ(body, (nlohmann::json{{"payload_json", Base64::encode(asBytes(payload({{"play", "teal"}, {"updatedAt", 1'800'000'000'250}})))},
                                    {"tombstones_json", "{\"kind\":\"prefs\"}"}}));
    EXPECT_EQ(service.document(kAna, kDocument).meta, (nlohmann::json{{"kind", "prefs"}}));

    // An older account copy met right after the pick keeps it; another
    // computer's later pick replaces it.
    hold(payload({{"play", "ember"}, {"updatedAt", 1'700'000'000'000}}));
    pull();
    EXPECT_TRUE(stored.empty());
    // The pull above left the sentinel as the local stamp; without this line the next copy would
    // look old.
    defaults.set("orlen.mark.play.updatedAt", std::int64_t{1'800'000'000'250});
    // One millisecond later than the local stamp is enough to win.
    hold(payload({{"play", "ember"}, {"updatedAt", 1'800'000'000'251}}));
    pull();
    EXPECT_EQ(stored, std::vector<std::string>{"ember"});
    // A colour that is not UTF-8 cannot be written as JSON, so there is no body at all.
    EXPECT_EQ(PlayColorSync::body("\xff", 1), std::nullopt);
}

TEST_F(PlayColorSyncTest, WithoutASyncTokenNothingGoesOutAndAPushOnlyStamps) {
    signedIn.signIn("token", kAna, std::nullopt);
    // No local stamp is set, so this copy would be adopted if the pull went out.
    hold(payload({{"play", "ember"}, {"updatedAt", 5000}}));
    const std::size_t before = requests();
    sync.pull();
    sync.push("teal");
    EXPECT_EQ(defaults.integer("orlen.mark.play.updatedAt"), 1'800'000'000'250);
    // A request would have been queued by now; a marker through the main loop shows none came.
    bool marker = false;
    MainQueue::post([&] { marker = true; });
    EXPECT_TRUE(MainQueue::runUntil([&] { return marker; }, kCeiling));
    EXPECT_EQ(requests(), before);
    // Neither call stored a colour: push writes only the stamp, and storing the pick is left to
    // its caller, as the test above does before it pushes.
    EXPECT_FALSE(defaults.has(kKey));
}

}  // namespace
}  // namespace orlen
