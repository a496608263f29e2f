// The feedback client against a loopback feedback service of the tests' own:
// the report and its outbox copy, the reduction of the service's answers,
// the rewards copy, the contact memory and the address rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Core/Json.hpp"
#include "Core/Uuid.hpp"
#include "OrlenDiagnostics/FeedbackClient.hpp"
#include "OrlenDiagnostics/FileMode.hpp"
#include "OrlenDiagnostics/FeedbackServer.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/RefusedAddress.hpp"
#include "support/PatternPNG.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Outcome = FeedbackClient::SendOutcome;
using Reply = test::FeedbackServer::Reply;

// Passed to setKeys as the second key and expected back unchanged in the x-fb-key header of a
// report.
constexpr const char* ingest = "0123456789abcdef0123456789abcdef01234567";

// A complete copy with one unknown member, "extra", which decoding has to tolerate. The rewards
// test also relies on the first "20" in this text being the value of base_usd.
const char* goodRewards =
    R"({"base_usd":20,"max_usd":80,"source":"hub","extra":true,"copy":{"settings_line":"s","sheet_line":"Earn $20.",)"
    R"("confirm_bug":"Bug cash lands at","confirm_idea":"Idea cash lands at"}})";

// Each test gets its own folder, in-memory defaults, a clock that stands still and its own
// loopback server. The client is declared after the defaults, the clock and the server, so it is
// destroyed before them.
class FeedbackClientTest : public ::testing::Test {
protected:
    // Fakes the machine facts that go into a report's bundle, so the expected os and thermal
    // values don't depend on the machine running the tests.
    void SetUp() override {
        folder = test::freshFolder("feedback");
        fs::create_directories(folder / "etc");
        std::ofstream(folder / "etc/os-release") << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
        // Zone 0 at 45000 is below its lowest trip, so it counts as 0. Zone 1 at 93000 is past
        // passive (92000) but short of critical (110000), so it counts as 2. The report is
        // expected to say 2: the worst zone decides, not the first.
        zone(folder / "thermal/thermal_zone0", 45000, {{"passive", 90000}, {"critical", 105000}});
        zone(folder / "thermal/thermal_zone1", 93000, {{"active", 60000}, {"passive", 92000}, {"critical", 110000}});
    }

    // Writes one zone the way the kernel lays it out under sysfs: a temp file, then a type file
    // and a temp file for each trip point, numbered from 0, with temperatures in thousandths of a
    // degree.
    static void zone(const fs::path& dir, long temp, std::vector<FeedbackEnvironment::Trip> trips) {
        fs::create_directories(dir);
        std::ofstream(dir / "temp") << temp << "\n";
        for (std::size_t i = 0; i < trips.size(); ++i) {
            std::ofstream(dir / ("trip_point_" + std::to_string(i) + "_type")) << trips[i].type << "\n";
            std::ofstream(dir / ("trip_point_" + std::to_string(i) + "_temp")) << trips[i].milliCelsius << "\n";
        }
    }

    // Replaces the fixture's client, so a reference returned by an earlier call dangles after the
    // next one. The defaults, the clock and the support folder stay the same, so cached and stored
    // values carry over from one client to the next within a test.
    FeedbackClient& make(std::string base, FeedbackClient::Timeouts timeouts = {}) {
        FeedbackClient::Config config;
        config.baseURL = std::move(base);
        config.productName = "Orlen Player";
        config.version = "4.2";
        config.build = "1207";
        config.supportFolder = folder / "support";
        config.timeouts = timeouts;
        config.environment.osRelease = folder / "etc/os-release";
        config.environment.osReleaseFallback = folder / "etc/none";
        config.environment.thermalZones = folder / "thermal";
        config.environment.kernelRelease = "6.1.0-18-amd64";
        // Records the wait instead of sleeping. The tests can then check how long a retry would
        // have waited without spending that time.
        config.pause = [this](double seconds) { pauses.push_back(seconds); };
        client = std::make_unique<FeedbackClient>(config, standard, kvs, clock);
        client->setKeys("orlen-player", ingest);
        return *client;
    }

    // The error code turns a folder that doesn't exist into an empty list instead of an exception.
    // Tests that expect no copies need this, since the outbox may never have been created.
    std::vector<fs::path> outboxFiles() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder / "support/FeedbackOutbox", ec)) out.push_back(entry.path());
        return out;
    }

    // A bug report without a screenshot error, so its bundle has no screenshot_upload member
    // unless the test sets one.
    static FeedbackClient::Report report(std::string message = "The rail skips a channel") {
        return {FeedbackIntent::bug, std::move(message), "me@example.org", "", std::nullopt};
    }

    fs::path folder;
    // Both stores live in memory, so nothing a test writes reaches another test or the user's own
    // preferences.
    Defaults standard{"prefs", test::root() / "feedback-prefs", Defaults::Mode::Memory};
    Defaults kvs{"com.marivone.orlen.kvs", test::root() / "feedback-prefs", Defaults::Mode::Memory};
    // This start time is 2023-11-14T22:13:20Z, the ts expected in the bundle. It moves only when a
    // test sets it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000.0);
    test::FeedbackServer server;
    std::unique_ptr<FeedbackClient> client;
    // The upload's pauses before a retry, as asked (the blocking calls run here).
    std::vector<double> pauses;
};


// Sends two reports that the service answers with 500, then compares what went over the wire with
// what stayed on disk. The first carries a screenshot error and the second doesn't, which shows
// that the bundle member is optional.
TEST_F(FeedbackClientTest, AFailedReportStaysInTheOutboxAsTheBytesPosted) {
    server.route("/report", Reply{500, "{}"});
    // The base ends in a slash on purpose: the target must still come out as /report, not
    // //report.
    auto& feedback = make(server.base() + "/");
    auto withError = report();
    withError.screenshotError = "HTTP 404";
    EXPECT_EQ(feedback.sendOutcome(withError), Outcome::failed(Outcome::Failure::service, 500));
    EXPECT_EQ(feedback.sendOutcome(report()), Outcome::failed(Outcome::Failure::service, 500));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& posted = requests[0];
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.target, "/report");
    // The whole set of names is compared, so a header that the HTTP library adds by itself, such
    // as a user agent, fails the test.
    std::set<std::string> names;
    for (const auto& [name, _] : posted.headers) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"host", "content-type", "x-fb-key", "content-length"}));
    EXPECT_EQ(posted.header("content-type"), "application/json");
    EXPECT_EQ(posted.header("x-fb-key"), ingest);

    const auto doc = json::parse(posted.body);
    ASSERT_TRUE(doc && doc->is_object());
    // Compared as a set too: a member added to the report has to be added here, and one that goes
    // missing is noticed.
    std::set<std::string> members;
    for (const auto& [key, _] : doc->items()) members.insert(key);
    EXPECT_EQ(members, (std::set<std::string>{"app_key", "version", "platform", "product", "intent", "message", "contact",
                                              "screenshot_url", "bundle", "client_report_id"}));
    EXPECT_EQ((*doc)["app_key"], "orlen-player");
    EXPECT_EQ((*doc)["version"], "4.2");
    EXPECT_EQ((*doc)["platform"], "linux");
    EXPECT_EQ((*doc)["product"], "Orlen Player");
    EXPECT_EQ((*doc)["intent"], "bug");
    EXPECT_EQ((*doc)["message"], "The rail skips a channel");
    EXPECT_EQ((*doc)["contact"], "me@example.org");
    EXPECT_EQ((*doc)["screenshot_url"], "");
    // Parsing the id and writing it out again must give the same text, which shows that it is in
    // the canonical form and not merely parseable.
    const std::string id = (*doc)["client_report_id"];
    ASSERT_TRUE(Uuid::parse(id));
    EXPECT_EQ(Uuid::parse(id)->text(), id);  // upper case
    // Everything here is derived: app_version joins version and build, ts comes from the manual
    // clock, os joins PRETTY_NAME with the configured kernel release, and the screenshot error
    // gets the prefix "failed: ".
    EXPECT_EQ((*doc)["bundle"], json::Value::parse(R"j({"app_version":"4.2 (1207)","ts":"2023-11-14T22:13:20Z",)j"
                                                   R"j("screenshot_upload":"failed: HTTP 404",)j"
                                                   R"j("os":"Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)",)j"
                                                   R"j("thermal":2,"channel":"unknown"})j"));
    // Without a screenshot error the member is left out altogether, not sent empty. Each send also
    // draws a new client_report_id, even when the words are the same.
    const auto second = json::parse(requests[1].body);
    EXPECT_FALSE(second->at("bundle").contains("screenshot_upload"));
    EXPECT_NE(second->at("client_report_id"), (*doc)["client_report_id"]);

    // Two copies, each the posted bytes, private, named by a UUID of their own.
    const auto files = outboxFiles();
    ASSERT_EQ(files.size(), 2u);
    // The folder is open to its owner alone, as are the files in it: they hold the user's words
    // and contact address.
    EXPECT_EQ(test::fileMode(folder / "support/FeedbackOutbox"), 0700u);
    std::set<std::string> kept;
    for (const auto& file : files) {
        EXPECT_EQ(test::fileMode(file), 0600u);
        EXPECT_EQ(file.extension(), ".json");
        EXPECT_TRUE(Uuid::parse(file.stem().string()));
        // The file name is a different UUID from the report's client_report_id, so a copy can't be
        // found by that id.
        EXPECT_NE(file.stem().string(), id);
        kept.insert(*AtomicFile::read(file));
    }
    // Sets are compared because a directory lists its files in no fixed order. The two bodies
    // differ in their ids, so neither swallows the other.
    EXPECT_EQ(kept, (std::set<std::string>{requests[0].body, requests[1].body}));
}

// Once a report is accepted its outbox copy is gone, the submission time is taken from the
// client's clock and the dismissal count reads 0.
TEST_F(FeedbackClientTest, AnAcceptedReportLeavesNoCopyAndRecordsTheSubmission) {
    server.route("/report", Reply{201, R"({"code":"AB12"})"});
    auto& feedback = make(server.base());
    EXPECT_EQ(feedback.sendOutcome(report()), Outcome::accepted("AB12"));
    EXPECT_TRUE(outboxFiles().empty());
    EXPECT_EQ(standard.number("marivone.fbnudge.lastSubmitAt"), 1'700'000'000.0);
    EXPECT_EQ(standard.number("marivone.fbnudge.dismissals"), 0.0);
}

// Walks the mapping from status and body to outcome. With 200 or 201 the body needs a string
// member "code", which may be empty. A 403 counts as a refusal when "refusal" isn't empty and
// "message", or else "error", has text after trimming. A failure carries the status, except when a
// 200 had an unusable body.
TEST_F(FeedbackClientTest, TheServiceAnswerBecomesOneOutcome) {
    // Longer than the 300 characters a refusal may keep, so the expected text is exactly 300 of
    // these letters.
    const std::string long500(500, 'x');
    struct Case {
        Reply reply;
        Outcome expected;
    } cases[] = {
        {{201, R"({"code":"AB12"})"}, Outcome::accepted("AB12")},
        {{200, R"({"code":12})"}, Outcome::failed(Outcome::Failure::service)},
        {{200, R"({"id":"AB12"})"}, Outcome::failed(Outcome::Failure::service)},
        {{200, R"({"code":""})"}, Outcome::accepted("")},
        {{200, "not json"}, Outcome::failed(Outcome::Failure::service)},
        {{403, R"({"refusal":"rate","message":"  Too many reports \n"})"}, Outcome::refused("Too many reports")},
        {{403, R"({"refusal":"rule","message":"","error":"blocked"})"}, Outcome::refused("blocked")},
        {{403, R"({"refusal":"rule","message":" ","error":""})"}, Outcome::failed(Outcome::Failure::service, 403)},
        {{403, R"({"refusal":"","message":"Too many reports"})"}, Outcome::failed(Outcome::Failure::service, 403)},
        {{403, R"({"refusal":"rule","message":")" + long500 + R"("})"}, Outcome::refused(std::string(300, 'x'))},
        {{500, R"({"code":"AB12"})"}, Outcome::failed(Outcome::Failure::service, 500)},
        {{302, R"({"code":"AB12"})"}, Outcome::failed(Outcome::Failure::service, 302)},
    };
    // The server hands out these replies in order, one to each request. That pairs case and reply
    // only as long as postOutcome makes a single request per call; a retry would shift all later
    // cases.
    std::vector<Reply> script;
    for (const auto& c : cases) script.push_back(c.reply);
    server.script("/report", script);
    auto& feedback = make(server.base());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reply.status) + " " + c.reply.body.substr(0, 60));
        EXPECT_EQ(feedback.postOutcome(R"({"message":"x"})"), c.expected);
    }
    // A refusal is cut by characters, not bytes.
    EXPECT_EQ(FeedbackClient::reduce(403, R"({"refusal":"r","message":")" + std::string(400, 'e') + "\xCC\x81" + R"("})")
                  .text.size(),
              300u);
}

// Two ways a service can misbehave: a valid 201 whose body is far too long, and a connection that
// gets no answer. The first counts as a service failure although its beginning looks like an
// acceptance, the second as unreachable.
TEST_F(FeedbackClientTest, AReplyPastTheCapAndAServiceThatNeverAnswersFail) {
    server.script("/report", {Reply{201, R"({"code":")" + std::string(20 << 20, 'A') + R"("})"}, Reply{0, "", true}});
    // Short timeouts, so that the silent reply ends the second send soon.
    auto& feedback = make(server.base(), {.report = 1, .screenshot = 1, .rewards = 1});
    EXPECT_EQ(feedback.sendOutcome(report()), Outcome::failed(Outcome::Failure::service)) << "past the cap";
    // The client stopped reading soon after the cap: what it took is far
    // from the 20 MB offered (the sockets' buffers hold the rest).
    ASSERT_TRUE(server.waitForSent(1));
    // The limit of 8 MiB leaves room for what the sockets buffer beyond the client's own cap, and
    // is still well below the 20 MiB offered.
    EXPECT_LT(server.sent()[0], std::size_t{8} << 20);
    EXPECT_EQ(feedback.sendOutcome(report()), Outcome::failed(Outcome::Failure::unreachable)) << "no answer in time";
    // Both kinds of failure keep their copy in the outbox.
    EXPECT_EQ(outboxFiles().size(), 2u);
}

// A missing key or a refused address has to stop a report before the outbox is touched, not just
// before the network. Plain http is accepted for the loopback address, as the other tests show,
// but not for another host or a private network address. The ftp scheme is refused even on
// loopback, and https is accepted for a remote host.
TEST_F(FeedbackClientTest, WithoutKeysOrAnAllowedAddressNothingIsSentOrKept) {
    server.route("/report", Reply{201, R"({"code":"AB12"})"});
    auto& noKey = make(server.base());
    // Overrides the keys that make set. The address is fine here, so the empty ingest key alone
    // gives notConfigured.
    noKey.setKeys("orlen-player", "");
    EXPECT_EQ(noKey.sendOutcome(report()), Outcome::failed(Outcome::Failure::notConfigured));

    for (const char* base : {"http://example.test", "ftp://127.0.0.1", "http://10.0.0.1:8080"}) {
        SCOPED_TRACE(base);
        auto& elsewhere = make(base);
        EXPECT_FALSE(elsewhere.baseAllowed());
        EXPECT_EQ(elsewhere.sendOutcome(report()), Outcome::failed(Outcome::Failure::notConfigured));
        EXPECT_FALSE(elsewhere.postScreenshot("jpeg", "image/jpeg"));
        // Returns nothing to check. The call is here to show that a refused address makes it do
        // nothing instead of failing.
        elsewhere.fetchRewards();
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(outboxFiles().empty());
    EXPECT_TRUE(make("https://feedback.marivone.com").baseAllowed());
    EXPECT_EQ(client->endpoint(), "https://feedback.marivone.com/report");
    EXPECT_EQ(client->rewardsEndpoint(), "https://feedback.marivone.com/rewards");
}

// Each way a report fails names its cause: nothing listening at the
// service's address, no service in this build, and words that cannot be
// written as a report; only a failed connection is the connection's fault.
TEST_F(FeedbackClientTest, AFailureNamesItsCause) {
    // An address on which connections are refused; if none could be had, the test stops here
    // instead of blaming the client.
    const std::string refused = test::refusedURL();
    ASSERT_FALSE(refused.empty());
    auto& closed = make(refused);
    EXPECT_EQ(closed.sendOutcome(report()), Outcome::failed(Outcome::Failure::unreachable));
    EXPECT_EQ(outboxFiles().size(), 1u) << "the words are kept for the next try";

    // An empty base means no service is configured, which is told apart from a service that can't
    // be reached.
    auto& none = make("");
    EXPECT_EQ(none.sendOutcome(report()), Outcome::failed(Outcome::Failure::notConfigured));

    server.route("/report", Reply{201, R"({"code":"AB12"})"});
    auto& feedback = make(server.base());
    // The byte C3 opens a two-byte UTF-8 sequence that never ends, so the message can't be written
    // as JSON text. The send fails before any request is made, although the server stands ready to
    // accept.
    EXPECT_EQ(feedback.sendOutcome(report("caf\xC3")), Outcome::failed(Outcome::Failure::unsendable));
    EXPECT_TRUE(server.requests().empty());
}

// Tests both limits of the outbox, age and number, on one send that fails and so adds a copy of
// its own.
TEST_F(FeedbackClientTest, TheOutboxKeepsTheNewestTwentyAndNothingOlderThanThirtyDays) {
    server.route("/report", Reply{503, ""});
    auto& feedback = make(server.base());
    // A second outbox over the same support folder as the client's, used to lay out the old copies
    // and to list the result.
    FeedbackOutbox outbox(folder / "support");
    // Twenty-four older copies: two of them past thirty days.
    fs::create_directories(outbox.directory());
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> old;
    for (int i = 0; i < 24; ++i) {
        const fs::path copy = outbox.directory() / (Uuid::random().text() + ".json");
        std::ofstream(copy) << "{}";
        // The first two copies are about 40 days old. The others are one day plus i hours old, so
        // age grows with i: number 2 is the newest and number 23 the oldest of them.
        fs::last_write_time(copy, now - std::chrono::hours(24 * (i < 2 ? 40 : 1) + i));
        old.push_back(copy);
    }
    // It lacks the .json extension, so pruning must neither count nor delete it.
    const fs::path stranger = outbox.directory() / "notes.txt";
    std::ofstream(stranger) << "mine";
    // The file times above are based on the real present, so the manual clock has to be moved
    // there before the send. At its start in 2023 these copies would lie in the future and none
    // would be past thirty days.
    clock->setWall(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    EXPECT_EQ(feedback.sendOutcome(report()), Outcome::failed(Outcome::Failure::service, 503));

    // Listed newest first, so the front is the report just sent. With it, 19 of the older copies
    // fit into the twenty: numbers 2 to 20 stay, while 21 to 23 go although they aren't too old.
    const auto copies = outbox.copies();
    ASSERT_EQ(copies.size(), 20u);
    EXPECT_EQ(*AtomicFile::read(copies.front()), server.requests().back().body);
    // The newest nineteen of the older ones stay, by age.
    for (int i = 2; i < 24; ++i) EXPECT_EQ(fs::exists(old[i]), i < 21) << i;
    EXPECT_FALSE(fs::exists(old[0]));
    EXPECT_TRUE(fs::exists(stranger));
}

// The overload with a callback must deliver its result on the main thread, where interface code
// can use it directly.
TEST_F(FeedbackClientTest, TheResultOfAnAsynchronousSendArrivesOnTheMainLoop) {
    server.route("/report", Reply{201, R"({"code":"Q7"})"});
    auto& feedback = make(server.base());
    std::optional<Outcome> got;
    bool onMain = false;
    feedback.sendOutcome(report(), [&](Outcome outcome) {
        onMain = MainQueue::isMainThread();
        got = outcome;
    });
    // Runs the main queue until the callback has been called. Without this nothing on this thread
    // would deliver the result, and a plain wait would block.
    ASSERT_TRUE(MainQueue::runUntil([&] { return got.has_value(); }, 30));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(*got, Outcome::accepted("Q7"));
}

// A fetched copy replaces the cached one only if it decodes completely; otherwise the cache stays
// as it was. Reading never fails: if the cache is missing or doesn't decode, the built-in copy is
// returned.
TEST_F(FeedbackClientTest, TheRewardsCopyIsKeptWholeOrNotAtAll) {
    auto& feedback = make(server.base());
    EXPECT_EQ(feedback.rewards(), FeedbackRewards::builtin());
    EXPECT_EQ(feedback.rewards().copy.confirmIdea, "We read every idea. If we build it, $10 or more in Marivone Cash lands at");

    // One missing line, settings_line, rejects the whole answer, so fetched and built-in texts are
    // never mixed.
    const std::string noSettingsLine =
        R"({"base_usd":20,"max_usd":80,"source":"hub","copy":{"sheet_line":"a","confirm_bug":"b","confirm_idea":"c"}})";
    // Turns base_usd from 20 into 10.5. Amounts are whole numbers, and the answer is rejected
    // instead of rounded.
    const std::string fractional = std::string(goodRewards).replace(std::string(goodRewards).find("20"), 2, "10.5");
    // One reply per fetch: the first is kept, and the five after it must leave the cache
    // untouched.
    server.script("/rewards", {Reply{200, goodRewards}, Reply{200, noSettingsLine}, Reply{200, fractional},
                               Reply{201, goodRewards}, Reply{304, goodRewards}, Reply{200, "nonsense"}});
    feedback.fetchRewards();
    // The application key is part of the defaults key, so each application has a cache of its own.
    const std::string key = "marivone.fb.rewards.orlen-player";
    // The text is stored as received, including the member the decoder doesn't know.
    EXPECT_EQ(standard.string(key), goodRewards);
    const auto kept = feedback.rewards();
    EXPECT_EQ(kept.baseUSD, 20);
    EXPECT_EQ(kept.source, "hub");
    EXPECT_EQ(kept.copy.sheetLine, "Earn $20.");
    for (int i = 0; i < 5; ++i) feedback.fetchRewards();
    EXPECT_EQ(standard.string(key), goodRewards);

    const auto requests = server.requests();
    // Six fetches make six requests: a cached copy doesn't stop the client from asking again.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/rewards?app=orlen-player");
    // The ingest key goes with reports and isn't given out with this plain GET.
    EXPECT_FALSE(requests[0].header("x-fb-key"));

    // Another application's key sees nothing; a cache that does not decode
    // gives the built-in copy.
    feedback.setKeys("other-app", ingest);
    EXPECT_EQ(feedback.rewards(), FeedbackRewards::builtin());
    feedback.setKeys("orlen-player", ingest);
    standard.set(key, "{\"base_usd\":");
    EXPECT_EQ(feedback.rewards(), FeedbackRewards::builtin());
    // A value of another type, a number instead of a text, is treated like a cache that doesn't
    // decode.
    standard.set(key, 42);
    EXPECT_EQ(feedback.rewards(), FeedbackRewards::builtin());

    // Without an application key nothing is asked; refreshRewards works on
    // the worker.
    feedback.setKeys("", ingest);
    feedback.fetchRewards();
    EXPECT_EQ(server.requests().size(), 6u);
    feedback.setKeys("orlen-player", ingest);
    server.route("/rewards", Reply{200, goodRewards});
    feedback.refreshRewards();
    // The cache still holds 42 at this point, so the condition turns true only when the worker has
    // stored the new copy.
    ASSERT_TRUE(MainQueue::runUntil([&] { return standard.string(key) == goodRewards; }, 30));
}

// Two rules differ here: resolution skips an address with nothing before the @, while
// rememberContact accepts one. Both trim surrounding space and want a dot after the @.
TEST_F(FeedbackClientTest, ContactAddressesAreResolvedAndRemembered) {
    auto& feedback = make(server.base());
    EXPECT_EQ(feedback.resolveContactEmail(standard), "");
    // The first four values are all unusable: nothing before the @, no dot in the domain, a space
    // inside, and a number instead of a text. Resolution passes over each and goes on to the next
    // key instead of giving up.
    standard.set("feedback.contact.email", "@example.org");
    standard.set("marivone.account.email", "no-dot@example");
    standard.set("marivoneAccountEmail", "two words@example.org");
    standard.set("account.email", 7);
    standard.set("signedInEmail", "  signed@example.org\n");
    EXPECT_EQ(feedback.resolveContactEmail(standard), "signed@example.org");
    // A list given by the caller replaces the usual account keys, so signedInEmail isn't consulted
    // and nothing usable is left.
    EXPECT_EQ(feedback.resolveContactEmail(standard, std::vector<std::string>{"marivone.account.email"}), "");
    // The address in the shared store is taken before signedInEmail, and is trimmed as well.
    kvs.set("feedback.contact.email", " shared@example.org ");
    EXPECT_EQ(feedback.resolveContactEmail(standard), "shared@example.org");

    // An invalid address changes nothing, neither the assigned contact nor the stored value.
    feedback.rememberContact("lacks-a-dot@example");
    EXPECT_FALSE(feedback.assignedContactEmail());
    EXPECT_EQ(standard.string("feedback.contact.email"), "@example.org");
    feedback.rememberContact("  @kept.org ");
    EXPECT_EQ(feedback.assignedContactEmail(), "@kept.org");
    EXPECT_EQ(standard.string("feedback.contact.email"), "@kept.org");
    // This overwrites the shared address set above, which is why the next resolution falls back to
    // signedInEmail.
    EXPECT_EQ(kvs.string("feedback.contact.email"), "@kept.org");
    // Resolution does not offer it again after a restart.
    EXPECT_EQ(feedback.resolveContactEmail(standard), "signed@example.org");
}

// Checks the single upload, without the retry of uploadScreenshotResult: each call takes exactly
// one of the scripted replies.
TEST_F(FeedbackClientTest, AScreenshotUploadGivesItsAddressOrOneError) {
    using Error = ScreenshotUploadError;
    server.script("/screenshot", {Reply{200, R"({"id":"k3f9"})"}, Reply{200, R"({"id":""})"}, Reply{201, R"({"name":"k"})"},
                                  Reply{200, "<html>"}, Reply{413, ""}});
    auto& feedback = make(server.base() + "/");
    // The length is given because the bytes contain a NUL, at which the string would otherwise
    // end: 3 + 9 + 1 + 6 bytes and the literal's own terminator make 20.
    const std::string bytes("\xFF\xD8\xFF picture \0 bytes", 20);
    EXPECT_EQ(feedback.postScreenshot(bytes, "image/png"), server.base() + "/screenshot/k3f9");
    // An empty id, another member in its place and a body that isn't JSON all give the same error,
    // despite the status of 200 or 201.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feedback.postScreenshot(bytes, "image/jpeg"), std::unexpected(Error::missingID()));
    const auto tooLarge = feedback.postScreenshot(bytes, "image/jpeg");
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().summary(), "HTTP 413");

    const auto first = server.requests().at(0);
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/screenshot");
    EXPECT_EQ(first.body, bytes);
    std::set<std::string> names;
    for (const auto& [name, _] : first.headers) names.insert(name);
    // An exact set again: a screenshot goes without x-fb-key, so the ingest key isn't sent along.
    EXPECT_EQ(names, (std::set<std::string>{"host", "content-type", "content-length", "x-app", "x-purpose", "x-app-version"}));
    EXPECT_EQ(first.header("content-type"), "image/png");
    EXPECT_EQ(first.header("x-app"), "orlen-player");
    EXPECT_EQ(first.header("x-purpose"), "debug");
    EXPECT_EQ(first.header("x-app-version"), "4.2 (1207)");

    // Nothing listens on port 1 of this machine.
    const auto refused = make("http://127.0.0.1:1").postScreenshot(bytes, "image/jpeg");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().summary(), "network error (could not connect to the server)");
    EXPECT_EQ(Error::appKeyMissing().summary(), "Feedback.appKey is not set");
    EXPECT_EQ(Error::missingID().summary(), "the hub answered without a screenshot id");

    std::optional<FeedbackClient::UploadResult> later;
    server.route("/screenshot", Reply{200, R"({"id":"z1"})"});
    make(server.base()).postScreenshot(bytes, "image/jpeg", [&](FeedbackClient::UploadResult result) { later = result; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return later.has_value(); }, 30));
    EXPECT_EQ(*later, server.base() + "/screenshot/z1");
}

// Covers the retry around the upload. A failure that may pass gets one more try after 0.7 seconds,
// an answer such as 401 or 404 none, and a 413 a second try with a smaller picture.
TEST_F(FeedbackClientTest, AFailedUploadIsTriedOnceMoreWhenItMayPass) {
    using Error = ScreenshotUploadError;
    const std::string notAPicture = "not a picture at all";
    const std::string ok = R"({"id":"k3f9"})";
    struct Case {
        const char* name;
        // A script with a single reply gives it to both requests, which is how the "twice" cases
        // work.
        std::vector<Reply> replies;
        std::size_t requests;
        std::vector<double> pauses;
        // On success this holds just the id. The full address depends on the server started inside
        // the loop and is put together there.
        FeedbackClient::UploadResult result;
    };
    const std::string address = "k3f9";  // the id the service gives
    // For 404 and 401 a good second reply lies ready, so a wrong retry would show up as a success
    // and as a second request.
    const std::vector<Case> cases{
        {"503 then 201", {Reply{503, ""}, Reply{201, ok}}, 2, {0.7}, address},
        {"503 twice", {Reply{503, ""}}, 2, {0.7}, std::unexpected(Error::http(503))},
        {"408 then 201", {Reply{408, ""}, Reply{201, ok}}, 2, {0.7}, address},
        {"429 then 201", {Reply{429, ""}, Reply{201, ok}}, 2, {0.7}, address},
        {"no id twice", {Reply{201, "{}"}}, 2, {0.7}, std::unexpected(Error::missingID())},
        {"404", {Reply{404, ""}, Reply{201, ok}}, 1, {}, std::unexpected(Error::http(404))},
        {"401", {Reply{401, ""}, Reply{201, ok}}, 1, {}, std::unexpected(Error::http(401))},
        // Bytes that cannot be made smaller go again as they were, after the pause.
        {"413 twice, no picture", {Reply{413, ""}}, 2, {0.7}, std::unexpected(Error::http(413))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that the request count starts at zero.
        test::FeedbackServer each;
        each.script("/screenshot", c.replies);
        pauses.clear();
        auto& client = make(each.base());
        const auto result = client.uploadScreenshotResult(notAPicture, "image/jpeg");
        EXPECT_EQ(pauses, c.pauses);
        const auto requests = each.requests();
        ASSERT_EQ(requests.size(), c.requests);
        for (const auto& request : requests) {
            // Bytes that don't decode as a picture are uploaded unchanged under the caller's type,
            // on the first try and on the second.
            EXPECT_EQ(request.body, notAPicture);
            EXPECT_EQ(request.header("content-type"), "image/jpeg");
        }
        if (c.result)
            EXPECT_EQ(result, each.base() + "/screenshot/" + *c.result);
        else
            EXPECT_EQ(result, c.result);
    }

    // After 413 the caller's picture is made smaller and goes at once.
    const std::string png = test::patternPNG(2000, 1500);
    test::FeedbackServer large;
    large.script("/screenshot", {Reply{413, ""}, Reply{201, ok}});
    pauses.clear();
    EXPECT_EQ(make(large.base()).uploadScreenshotResult(png, "image/png"), large.base() + "/screenshot/k3f9");
    EXPECT_TRUE(pauses.empty());
    const auto sent = large.requests();
    ASSERT_EQ(sent.size(), 2u);
    const auto first = FeedbackScreenshot::probe(sent[0].body);
    const auto second = FeedbackScreenshot::probe(sent[1].body);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->format, "jpeg");
    // The 2000 pixel edge is already reduced to 1600 before the first try. The second try is
    // bounded to 800 pixels and 500,000 bytes. Both go out as image/jpeg although the caller
    // handed in a PNG, so the header follows the bytes actually sent.
    EXPECT_EQ(std::max(first->width, first->height), 1600);
    EXPECT_EQ(second->format, "jpeg");
    EXPECT_LE(std::max(second->width, second->height), 800);
    EXPECT_LE(sent[1].body.size(), 500'000u);
    EXPECT_EQ(sent[0].header("content-type"), "image/jpeg");
    EXPECT_EQ(sent[1].header("content-type"), "image/jpeg");

    // No app key: the failure at once, no request.
    test::FeedbackServer none;
    auto& keyless = make(none.base());
    keyless.setKeys("", ingest);
    EXPECT_EQ(keyless.uploadScreenshotResult(png, "image/png"), std::unexpected(Error::appKeyMissing()));
    EXPECT_TRUE(none.requests().empty());

    // A refused connection is a network failure: tried again after the pause.
    pauses.clear();
    EXPECT_EQ(make("http://127.0.0.1:1").uploadScreenshotResult(notAPicture, "image/jpeg"),
              std::unexpected(Error::network("could not connect to the server")));
    // Exactly one pause means exactly one more try; the error returned is that of the connection.
    EXPECT_EQ(pauses, std::vector<double>{0.7});
}

// Rules that need neither a server nor a client object.
TEST(FeedbackRules, InkIntentsAndMachineFacts) {
    using Color = FeedbackClient::Color;
    EXPECT_EQ(FeedbackClient::accentInk({1, 1, 1, 1}), FeedbackClient::darkInk);
    EXPECT_EQ(FeedbackClient::accentInk(FeedbackClient::accentColor), FeedbackClient::darkInk);
    EXPECT_EQ(FeedbackClient::accentInk({0, 0, 0, 1}), (Color{1, 1, 1, 1}));
    // Even this middle grey still takes white ink, so among greys the change to dark ink comes
    // somewhere above 0.55.
    EXPECT_EQ(FeedbackClient::accentInk({0.55, 0.55, 0.55, 1}), (Color{1, 1, 1, 1}));

    for (FeedbackIntent intent : FeedbackIntents::all)
        EXPECT_EQ(FeedbackIntents::from(FeedbackIntents::rawValue(intent)), intent);
    // Raw values are matched with their case, so a capital letter makes the intent unknown.
    EXPECT_FALSE(FeedbackIntents::from("Idea"));

    // The value follows shell quoting. Within single quotes the double quotes are ordinary
    // characters; within double quotes a backslash before a quote or a dollar sign is removed.
    // Without PRETTY_NAME the system is called Linux.
    EXPECT_EQ(FeedbackEnvironment::osText("ID=x\nPRETTY_NAME='Fedora \"41\"'\n", "6.11"), "Fedora \"41\" (kernel 6.11)");
    EXPECT_EQ(FeedbackEnvironment::osText("PRETTY_NAME=\"A \\\"B\\\" \\$C\"", "6.1"), "A \"B\" $C (kernel 6.1)");
    EXPECT_EQ(FeedbackEnvironment::osText("", "6.1"), "Linux (kernel 6.1)");
    const std::vector<FeedbackEnvironment::Trip> trips{{"active", 50000}, {"passive", 80000}, {"hot", 95000},
                                                       {"critical", 100000}};
    EXPECT_EQ(FeedbackEnvironment::thermalState(40000, trips), 0);
    // A trip point counts as reached when the temperature equals it: 50000 against active at 50000
    // gives 1. Passive gives 2, and hot gives 3 before critical is reached.
    EXPECT_EQ(FeedbackEnvironment::thermalState(50000, trips), 1);
    EXPECT_EQ(FeedbackEnvironment::thermalState(85000, trips), 2);
    EXPECT_EQ(FeedbackEnvironment::thermalState(96000, trips), 3);
    EXPECT_EQ(FeedbackEnvironment::thermal({.thermalZones = test::root() / "no-such-folder"}), 0);
    // The fraction is cut off, not rounded: 0.9 seconds past 09:30:00 is still 09:30:00.
    EXPECT_EQ(FeedbackClient::internetTime(1'740'821'400.9), "2025-03-01T09:30:00Z");
}

}  // namespace
}  // namespace orlen
